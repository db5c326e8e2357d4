// The keys in the running program: the arrows in the measurement tree make the item they reach
// the one Start measures; Esc ends a run from the window that holds the focus while it runs by
// the run's own end (the Stop button, or Abort and its question where the run offers Abort), and
// in a window that is not the run's it is that window's own.
#include "CDAQCard.h"
#include "EndToEnd.h"
#include "FAniGFactorWizard.h"
#include "FTRESWizard.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "TresScreenshot.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QDir>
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
     [](EndToEnd& t) {
         t.LightTheSample();
         t.prompt.QueueModal([](QDialog& d) {
             auto& w = DialogAs<FAniGFactorWizard>(d);
             w.cwNumCycles->setValue(3);
             w.cwRunTime->setValue(3);
             w.StartClick();
             return int(QDialog::Accepted);
         });
         t.Click(QStringLiteral("GFactors"));
     },
     {QStringLiteral("Measurement aborted.")}},
};

class EscUnderAnAbortRun : public KeysInRuns, public ::testing::WithParamInterface<AbortRun> {};

} // namespace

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
