// The keys in the running program: the arrows in the measurement tree make the item they reach
// the one Start measures, and Esc stops a scan from the window that holds the focus while it
// runs, as the Stop button does.
#include "EndToEnd.h"
#include "FTRESWizard.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "TresScreenshot.h"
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
};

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
