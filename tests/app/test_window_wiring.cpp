// What the host gives the loaded window: the command dispatcher behind the bar, the keys and
// the settings dialog's panels, the card and graph the bar's states follow, and the window's
// rate-meter flag that the host answers the card from.
#include "AFMain_McsParams.h"
#include "CommandDispatcher.h"
#include "FSettings.h"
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

// The status bar's ALPHA and TEMP panels and the hardware tree's MCS options node open the
// host's settings dialog at their page; not while the card runs, and ALPHA not in the modes
// without an alpha value.
TEST_F(WindowWiring, PanelsAndTheMcsOptionsNodeOpenTheSettingsAtTheirPage) {
    SimulatedInstrument();
    // The counter board, whose MCS settings are the dialog's second card page.
    Save("Settings", "6602Present", "True");
    Save("Settings", "AutoStartRate", "False");
    Loaded();
    QList<int> pages;
    const auto click = [&](const char* panel) {
        prompt.QueueModal([&](QDialog& d) {
            pages << dynamic_cast<FSettings&>(d).CurrentPage();
            return int(QDialog::Rejected);
        });
        window->sbarMain_PanelClick(window->sbarMain->Panel(QString::fromLatin1(panel)));
    };
    presentMode.emplace(*window, 1);
    click("ALPHA");
    click("TEMP");
    prompt.QueueModal([&](QDialog& d) {
        pages << dynamic_cast<FSettings&>(d).CurrentPage();
        return int(QDialog::Rejected);
    });
    McsParams::MCSItemClick(*window, QStringLiteral("MCS_OPTIONS"));
    EXPECT_EQ(pages, (QList<int>{FSettings::PageRates, FSettings::PageTemp, FSettings::PageDaq2}));
    EXPECT_EQ(prompt.Pending(), 0u);

    for (qint16 mode : {6, 10, 12, 15}) {
        presentMode.emplace(*window, mode);
        window->sbarMain_PanelClick(window->sbarMain->Panel(QStringLiteral("ALPHA")));
    }
    presentMode.emplace(*window, 1);
    Save("KVHub\\MRV", "DebugNoMsgBox", QStringLiteral("True"));
    window->DAQCard->setIsRunning(true);
    window->sbarMain_PanelClick(window->sbarMain->Panel(QStringLiteral("ALPHA")));
    window->sbarMain_PanelClick(window->sbarMain->Panel(QStringLiteral("TEMP")));
    window->DAQCard->setIsRunning(false);
    EXPECT_EQ(pages.size(), 3);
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
