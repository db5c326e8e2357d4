// What the host gives the loaded window: the command dispatcher behind the bar and the keys,
// the card and graph the bar's states follow, and the window's rate-meter flag that the host
// answers the card from.
#include "CommandDispatcher.h"
#include "MainWindowFixture.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include <QTest>

namespace {

using WindowWiring = MainWindowTest;

TEST_F(WindowWiring, KeysGoToTheCommandDispatcherWhileTheHostLives) {
    SimulatedInstrument();
    Loaded();
    ASSERT_EQ(window->Commands, &host->Commands());
    QList<qint32> shown;
    host->Commands().Procs.ShowItemProperties = [&](qint32 item) { shown << item; };
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(shown.size(), 1);
    // A key without a command runs none.
    QTest::keyClick(window.get(), Qt::Key_A);
    EXPECT_EQ(shown.size(), 1);

    host.reset();
    EXPECT_EQ(window->Commands, nullptr);
}

TEST_F(WindowWiring, BarFollowsTheLoadedCardAndGraph) {
    SimulatedInstrument();
    Loaded();
    ASSERT_NE(window->DAQCard, nullptr);
    StatusPanel* panel1 = window->sbarMain->Panel(1);
    window->abarMain_MouseExit();
    EXPECT_EQ(panel1->Text(), QStringLiteral("Ready"));
    // The card's debugging switch stands in for a run here.
    Save("KVHub\\MRV", "DebugNoMsgBox", QStringLiteral("True"));
    window->DAQCard->setIsRunning(true);
    window->abarMain_MouseExit();
    EXPECT_EQ(panel1->Text(), QStringLiteral("Acquiring data..."));
    window->DAQCard->setIsRunning(false);

    // A run takes the host's graph out of a zoom back to the cursor.
    graph.SetTrackMode(6);
    window->UpdateToolsStart(1);
    EXPECT_EQ(graph.TrackMode(), 2);
    EXPECT_TRUE(window->abarMain->FindTool(QStringLiteral("Cursor"))->Checked());

    // The shutdown frees the card; the bar then finds none (the window outlives it).
    host->Unload();
    EXPECT_EQ(window->DAQCard, nullptr);
    window->abarMain_MouseExit();
    EXPECT_EQ(panel1->Text(), QStringLiteral("Ready"));
}

TEST_F(WindowWiring, CardReadsTheWindowsRateMeterFlagThroughTheHost) {
    SimulatedInstrument();
    Loaded();
    EXPECT_FALSE(host->RatemetersOn());
    window->fRatemetersOn = true;
    EXPECT_TRUE(host->RatemetersOn());
}

} // namespace
