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
    // Alt+Enter opens the properties of the selected item.
    QStringList shown;
    prompt.QueueModal([&](QDialog& d) {
        shown << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(shown, QStringList{QStringLiteral("FItemProperties")});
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

// The card tells the window while the SAFE balancer runs it.
TEST_F(WindowWiring, TheWindowKnowsWhileTheBalancerRunsTheCard) {
    SimulatedInstrument();
    Loaded();
    ASSERT_NE(window->DAQCard, nullptr);
    EXPECT_FALSE(window->fSAFEBalancerOpen);
    window->DAQCard->SetSAFEBalancerRunning(true);
    EXPECT_TRUE(window->fSAFEBalancerOpen);
    window->DAQCard->SetSAFEBalancerRunning(false);
    EXPECT_FALSE(window->fSAFEBalancerOpen);
}

} // namespace

// After a real load every procedure of the window, its host and its command dispatcher is
// connected: one that lands unconnected fails here by name.
TEST_F(WindowWiring, EveryProcedureIsConnectedAfterARealLoad) {
    SimulatedInstrument();
    // The host's own procedures go back to what the program gives them (the fixture records them).
    Make();
    host->Hooks.DisconnectAll();
    prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });
    host->Load();
    // One name a line, so a difference reads as one.
    EXPECT_EQ(host->HooksOnDefault().join(QLatin1Char('\n')).toStdString(), std::string());
}
