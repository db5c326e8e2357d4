// The keys in the running program: the arrows in the measurement tree make the item they reach
// the one Start measures; Esc ends a run from the window that holds the focus while it runs by
// the run's own end (the Stop button, or Abort and its question where the run offers Abort), and
// in a window that is not the run's it is that window's own; after a run and its box the keys are
// in the tree again.
#include "CDAQCard.h"
#include "DesktopKeys.h"
#include "EndToEnd.h"
#include "ErrorBoundary.h"
#include "FAniGFactorWizard.h"
#include "FTRESWizard.h"
#include "FTurretControl.h"
#include "FocusReturn.h"
#include "HardwareTreeView.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "TresScreenshot.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTreeWidgetItemIterator>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

namespace {

namespace K = MeasurementCaptions;

class KeysInRuns : public EndToEnd {
protected:
    // The key of the item the last start measured.
    QString StartedFor() const {
        const QStringList lines = LogLinesWith(QStringLiteral("starting acquire for: "));
        return lines.isEmpty() ? QString() : lines.last().section(QStringLiteral("starting acquire for: "), 1).trimmed();
    }
    // Each mode's run of the end-to-end program (EndToEndModes) started from the measurement
    // tree with the focus there, then the focus and a Down after it.
    void ExpectTheFocusInTheTreeAfterEachRun(const QString& configuration, const QStringList& captions);
    static QWidget* VisibleWindow(const char* objectName) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(objectName)) return w;
        return nullptr;
    }
    // Esc pressed where the focus is in a window, as a user presses it there.
    static void Escape(QWidget& window) {
        window.activateWindow();
        QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Escape);
    }
    int AcquisitionsStarted() const { return static_cast<int>(LogLinesWith(QStringLiteral("* DAQCard - acquire started")).size()); }
};

// Every box and wizard of the prompt takes the keyboard as it comes up, and once it has gone
// the window that had it before is active again, as the window manager hands it back: by an
// event the program reads after it went on from the answer.
class QuestionsTakeTheKeyboard {
public:
    QuestionsTakeTheKeyboard() {
        m_question.setWindowTitle(QStringLiteral("A question"));
        Ui::Prompt::SetStepAside(
            [this] {
                m_before = QApplication::activeWindow();
                m_question.show();
                m_question.activateWindow();
                (void)QTest::qWaitForWindowActive(&m_question);
            },
            [this] {
                m_question.hide();
                // The window manager's word comes after the program went on from the answer.
                if (m_before) QTimer::singleShot(0, m_before, [w = m_before] { w->activateWindow(); });
            });
    }
    ~QuestionsTakeTheKeyboard() { Ui::Prompt::SetStepAside({}, {}); }

private:
    QDialog m_question;
    QPointer<QWidget> m_before;
};

QTreeWidgetItem* HardwareItem(QTreeWidget& tree, const QString& key) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (HardwareTreeView::KeyOf(*it) == key) return *it;
    return nullptr;
}

// A run that offers Abort instead of Stop.
struct AbortRun {
    const char* Name;
    const char* Configuration;
    QString Caption;
    std::function<void(EndToEnd&)> SetUp;   // the answers to the mode's set-up
    std::function<void(EndToEnd&)> Start;
    QStringList BoxesAfterTheYes;           // what the aborted run says, in order
};

const AbortRun kAbortRuns[] = {
    {"TurretScan", "SimulatedSampleTurret.reg", K::TurretScan,
     [](EndToEnd& t) {
         FindEndToEndMode(K::TurretScan)->SetUp(t);
         MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TurretScan2"), QStringLiteral("rTimeDwell"), 8);
     },
     [](EndToEnd& t) {
         t.LightTheSample();
         t.window->DispatchTool(QStringLiteral("Start"));
     },
     {QStringLiteral("Measurement aborted!"), QStringLiteral("Sample turret scan complete.")}},
    {"AnisotropyGFactorCycles", "SimulatedAnisotropy.reg", K::Anisotropy, {},
     [](EndToEnd& t) { StartGFactorCycles(t); },
     {QStringLiteral("Measurement aborted.")}},
};

class EscUnderAnAbortRun : public KeysInRuns, public ::testing::WithParamInterface<AbortRun> {};

} // namespace

// After a run started from the measurement tree and the box it ends with, the keys are in that
// tree in the main window again, however the run took them through its wizards, waits and
// progress windows: the next arrow moves there.
void KeysInRuns::ExpectTheFocusInTheTreeAfterEachRun(const QString& configuration, const QStringList& captions) {
    Ui::UseDesktopKeys();
    Ui::FocusComesBackWhenEnabled();
    Launch(configuration);
    if (HasFatalFailure()) return;
    const QuestionsTakeTheKeyboard questions;
    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        const EndToEndMode* mode = FindEndToEndMode(caption);
        ASSERT_NE(mode, nullptr);
        ChooseMode(caption, mode->SetUp);
        if (HasFatalFailure()) return;
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->tvMain->setFocus(Qt::TabFocusReason);
        // The run as one action of the user's, as the tree's Return or a tool's key makes it.
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_ItemClick"), [&] { mode->Run(*this); });
        if (HasFatalFailure()) return;
        ASSERT_TRUE(RunUntil([] { return !MGlobals::fSystemBusy; }));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window.get())
            << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
        EXPECT_EQ(QApplication::focusWidget(), window->tvMain)
            << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // The keys go on to the tree: Home and End move in it.
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(keys, Qt::Key_Home);
        const qint32 first = window->TreeModel->Selected();
        QTest::keyClick(keys, Qt::Key_End);
        EXPECT_NE(window->TreeModel->Selected(), first) << "Home and End did not move in the measurement tree";
        prompt.Clear();
    }
}

TEST_F(KeysInRuns, AfterARunAndItsBoxTheFocusIsInTheTreeTheRunBeganIn) {
    ExpectTheFocusInTheTreeAfterEachRun(QStringLiteral("SimulatedInstrument.reg"),
                                        {K::TempScan, K::TRES, K::TurretScan, K::SteadyState});
}

TEST_F(KeysInRuns, AfterASeriesAndItsBoxTheFocusIsInTheTreeTheSeriesBeganIn) {
    ExpectTheFocusInTheTreeAfterEachRun(QStringLiteral("SimulatedCounterBoard.reg"), {K::SequentialTCSPC});
}

// An instrument window opened from the hardware tree by Return: once it has closed (the turret
// moved, with its please-wait and the window greyed meanwhile), the keys are on its node.
TEST_F(KeysInRuns, AfterAnInstrumentWindowTheFocusIsOnItsNodeInTheHardwareTree) {
    Ui::UseDesktopKeys();
    Ui::FocusComesBackWhenEnabled();
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    const QuestionsTakeTheKeyboard questions;
    QTreeWidget& tree = *window->tvHardware;
    QTreeWidgetItem* turret = HardwareItem(tree, QStringLiteral("TURRET"));
    ASSERT_NE(turret, nullptr) << "the configuration has no sample turret";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    tree.setFocus(Qt::TabFocusReason);
    tree.setCurrentItem(turret);
    for (const qint32 position : {2, 1}) {
        SCOPED_TRACE(position);
        prompt.QueueModal([position](QDialog& d) {
            auto& control = DialogAs<FTurretControl>(d);
            control.SelectPosition(position);
            control.OK();
            return control.result();
        });
        QTest::keyClick(&tree, Qt::Key_Return);
        EXPECT_EQ(prompt.Pending(), 0u) << "the turret's window did not open";
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window.get());
        EXPECT_EQ(QApplication::focusWidget(), &tree)
            << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        ASSERT_NE(tree.currentItem(), nullptr);
        EXPECT_EQ(HardwareTreeView::KeyOf(tree.currentItem()), QStringLiteral("TURRET"));
    }
}

// Lifetime: the arrows in the tree, then Start, measure the item the arrows left highlighted.
TEST_F(KeysInRuns, StartAfterTheArrowsMeasuresTheHighlightedItem) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::Lifetime);
    if (HasFatalFailure()) return;
    QTreeWidget& tree = *window->tvMain;
    tree.setFocus();
    QStringList measured;
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::keyClick(&tree, key);
        const qint32 highlighted = window->TreeModel->Selected();
        const QString itemKey = window->TreeModel->Key(highlighted);
        if (!itemKey.startsWith(QStringLiteral("Plot-"))) continue;
        EXPECT_EQ(window->hCurrentItem, highlighted);
        window->DispatchTool(QStringLiteral("Start"));
        ASSERT_TRUE(window->DAQCard->IsRunning());
        EXPECT_EQ(StartedFor(), itemKey) << "Start measured another item than the one highlighted";
        measured << itemKey;
        window->DispatchTool(QStringLiteral("Stop"));
        ASSERT_FALSE(window->DAQCard->IsRunning());
    }
    // The prompt and the decay in turn.
    EXPECT_EQ(measured.size(), 3);
    EXPECT_EQ(QSet<QString>(measured.begin(), measured.end()).size(), 2) << measured.join(QLatin1Char(' ')).toStdString();
}

// A TRES scan stopped by Esc with the focus in "TRES Progress" ends as one stopped by the
// Stop button at the same moment: the decays measured are kept, the stop wavelength adjusted.
TEST_F(KeysInRuns, EscInTheProgressWindowStopsATresScanAsStopDoes) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    struct Way {
        const char* what;
        std::function<void(KeysInRuns&)> stop;
    };
    const std::vector<Way> ways = {
        {"the Stop button", [](KeysInRuns& t) { t.window->DispatchTool(QStringLiteral("Stop")); }},
        {"Esc in TRES Progress",
         [](KeysInRuns& t) {
             QWidget* progress = VisibleWindow("FTRES3D");
             ASSERT_NE(progress, nullptr) << "no TRES Progress window";
             progress->activateWindow();
             QWidget* focus = progress->focusWidget() ? progress->focusWidget() : progress;
             QTest::keyClick(focus, Qt::Key_Escape);
         }},
    };
    QStringList endings;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ChooseMode(K::TRES, [](EndToEnd& t) { t.prompt.QueueModal(int(QDialog::Accepted)); });   // the instructions
        if (HasFatalFailure()) return;
        LightTheSample();
        runFile = QDir(home.Path()).filePath(QStringLiteral("tres-%1.evq").arg(endings.size()));
        prompt.QueueModal([](QDialog& d) { return TresScreenshot::AnswerScanWizard(DialogAs<FTRESWizard>(d), 400, 560, 5); });
        prompt.QueueSaveFile(runFile);
        prompt.QueueMsgBox(Ui::OK);   // how it ended
        // Once the second decay of 33 is under way, with the progress window up.
        std::function<void()> stopOnceUnderWay = [this, &way, &stopOnceUnderWay] {
            if (Node(QStringLiteral("DECAY2")) != 0 && VisibleWindow("FTRES3D")) way.stop(*this);
            else After(200, stopOnceUnderWay);
        };
        After(1000, stopOnceUnderWay);
        const size_t boxes = static_cast<size_t>(prompt.MsgBoxTexts().size());
        Click(QStringLiteral("WIZARD"));
        EXPECT_FALSE(MGlobals::fSystemBusy);
        const QStringList said = BoxesSince(boxes);
        ASSERT_EQ(said.size(), 1) << said.join(QStringLiteral(" | ")).toStdString();
        endings << said.first();
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("TRES measurement stopped early"))) << said.first().toStdString();
        EXPECT_NE(Node(QStringLiteral("DECAY1")), 0);
        EXPECT_EQ(Node(QStringLiteral("DECAY33")), 0) << "the scan ran to its end";
    }
    ASSERT_EQ(endings.size(), 2);
    EXPECT_EQ(endings[0], endings[1]);
}

// Esc in the main window while a turret scan or the anisotropy cycles run (Stop greyed, Abort
// and Finish shown) presses Abort: its question, and once it is answered yes the run ends as
// aborted, with no acquisition after the key.
TEST_P(EscUnderAnAbortRun, PressesAbortWithItsQuestion) {
    const AbortRun& run = GetParam();
    Launch(QString::fromLatin1(run.Configuration));
    if (HasFatalFailure()) return;
    ChooseMode(run.Caption, run.SetUp);
    if (HasFatalFailure()) return;
    const int before = AcquisitionsStarted();
    size_t boxes = 0;
    int startedAtTheKey = -1;
    std::function<void()> escOnceCounting = [&] {
        if (AcquisitionsStarted() == before) {
            After(200, escOnceCounting);
            return;
        }
        prompt.QueueMsgBox(Ui::Yes);
        for (int i = 0; i < run.BoxesAfterTheYes.size(); ++i) prompt.QueueMsgBox(Ui::OK);
        boxes = static_cast<size_t>(prompt.MsgBoxTexts().size());
        startedAtTheKey = AcquisitionsStarted();
        Escape(*window);
    };
    After(1000, escOnceCounting);
    run.Start(*this);
    ASSERT_TRUE(RunUntil([&] { return startedAtTheKey >= 0 && !MGlobals::fSystemBusy; })) << "the run never ended";
    const QStringList said = BoxesSince(boxes);
    EXPECT_EQ(said, QStringList{QStringLiteral("Abort the current acquisition?\n\nAre you sure?")} + run.BoxesAfterTheYes)
        << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(AcquisitionsStarted(), startedAtTheKey) << "an acquisition began after the Abort";
}

INSTANTIATE_TEST_SUITE_P(Runs, EscUnderAnAbortRun, ::testing::ValuesIn(kAbortRuns),
                         [](const ::testing::TestParamInfo<AbortRun>& info) { return std::string(info.param.Name); });

// The Raman video window open beside a Lifetime run: Esc there closes it and the run goes on.
TEST_F(KeysInRuns, EscInAWindowThatIsNotTheRunsIsThatWindowsOwn) {
    Launch(QStringLiteral("SimulatedRaman.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::Lifetime);
    if (HasFatalFailure()) return;
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("SPECTRUM"));
    QWidget* video = VisibleWindow("FOstrine_video");
    ASSERT_NE(video, nullptr) << "no video window";
    Click(QStringLiteral("Plot-2"));
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(window->DAQCard->IsRunning());
    const qsizetype stops = LogLinesWith(QStringLiteral("ToolClick: Stop")).size();
    Escape(*video);
    EXPECT_FALSE(video->isVisible()) << "the video window kept the key from itself";
    EXPECT_TRUE(window->DAQCard->IsRunning()) << "the run stopped";
    EXPECT_EQ(LogLinesWith(QStringLiteral("ToolClick: Stop")).size(), stops);
    window->DispatchTool(QStringLiteral("Stop"));
}

// A map measured, the keys in the measurement tree: the photo, "2D map" and "3D map" opened by
// Return leave the node they were opened from the tree's current item, once their window is
// up and once Escape has closed it again, so the arrows go on from there ("2D map" Down is
// "3D map", not the tree's first node).
TEST_F(KeysInRuns, AMapOrPhotoWindowOpenedFromTheTreeLeavesItsNodeCurrent) {
    Ui::UseDesktopKeys();
    Ui::FocusComesBackWhenEnabled();
    Launch(QStringLiteral("SimulatedMicroscope.reg"));
    if (HasFatalFailure()) return;
    const EndToEndMode* mapping = FindEndToEndMode(K::TCSPCMapping);
    ASSERT_NE(mapping, nullptr);
    ChooseMode(K::TCSPCMapping, mapping->SetUp);
    if (HasFatalFailure()) return;
    mapping->Run(*this);
    if (HasFatalFailure()) return;
    QTreeWidget& tree = *window->tvMain;
    const auto current = [this] {
        const qint32 h = window->TreeModel->Selected();
        return h != 0 ? window->TreeModel->Key(h) : QStringLiteral("(none)");
    };
    for (const QString& node : {QStringLiteral("PHOTO"), QStringLiteral("2DMAPS"), QStringLiteral("3DMAPS")}) {
        SCOPED_TRACE(node.toStdString());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        tree.setFocus(Qt::TabFocusReason);
        // Down from the top to the node, a closed folder opened by Right on the way (an arrow
        // passing a node that opens a window opens none).
        QTest::keyClick(&tree, Qt::Key_Home);
        for (int i = 0; i < 40 && current() != node; ++i) {
            const QTreeWidgetItem* at = tree.currentItem();
            QTest::keyClick(&tree, at && at->childCount() > 0 && !at->isExpanded() ? Qt::Key_Right : Qt::Key_Down);
        }
        ASSERT_EQ(current(), node);
        const QSet<QWidget*> before = [] {
            QSet<QWidget*> shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown.insert(w);
            return shown;
        }();
        QTest::keyClick(&tree, Qt::Key_Return);
        QWidget* opened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && w != window.get()) opened = w;
        ASSERT_NE(opened, nullptr) << "Return opened no window";
        EXPECT_EQ(current(), node) << "the tree's current item once the window is up";
        EXPECT_EQ(window->hCurrentItem, window->TreeModel->HandleByKey(node));
        opened->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
        QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened, Qt::Key_Escape);
        EXPECT_FALSE(opened->isVisible()) << "Escape left " << opened->windowTitle().toStdString() << " open";
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_EQ(current(), node) << "the tree's current item once the window closed";
        if (node == QStringLiteral("2DMAPS")) {
            QTest::keyClick(&tree, Qt::Key_Down);
            EXPECT_EQ(current(), QStringLiteral("3DMAPS"));
        }
    }
}

// File > Open of a TRES set shows it in "TRES Progress", which takes the keyboard as it comes
// up: once the Open is over the main window is active again with the keys in the measurement
// tree, as after a scan, and the set stays shown beside it.
TEST_F(KeysInRuns, AfterOpeningATresSetTheKeysAreInTheMeasurementTree) {
    Ui::UseDesktopKeys();
    Ui::FocusComesBackWhenEnabled();
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    const EndToEndMode* tres = FindEndToEndMode(K::TRES);
    ASSERT_NE(tres, nullptr);
    ChooseMode(K::TRES, tres->SetUp);
    if (HasFatalFailure()) return;
    tres->Run(*this);   // a set measured into its file
    if (HasFatalFailure()) return;
    const QString file = runFile;
    prompt.Clear();
    if (QWidget* progress = VisibleWindow("FTRES3D")) progress->close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->tvMain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->tvMain, Qt::Key_Home);   // the user works in the tree
    prompt.QueueOpenFile(file);
    // The Open as one action of the user's, as its menu entry makes it.
    ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [&] { window->DispatchTool(QStringLiteral("Open")); });
    EXPECT_EQ(prompt.Pending(), 0u);
    ASSERT_NE(Node(QStringLiteral("DECAY3")), 0) << "the set was not opened";
    ASSERT_NE(VisibleWindow("FTRES3D"), nullptr) << "the set is not shown in TRES Progress";
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), window.get())
        << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    EXPECT_EQ(QApplication::focusWidget(), window->tvMain)
        << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}
