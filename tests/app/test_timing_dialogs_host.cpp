// The time-range and synchronisation windows as the loaded program reaches them: the hardware
// tree's range node shows the time-range window over the host's hub, and the laser's connect
// command sets the laser's rate through it without showing it.
#include "CDAQCard.h"
#include "CommandDispatcher.h"
#include "ITDCCardRole.h"
#include "FSyncMode.h"
#include "FTACRange.h"
#include "HardwareTreeModel.h"
#include "MainWindowFixture.h"
#include "StatusPanelBar.h"
#include "TCalTableScope.h"
#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

using TimingDialogsHost = MainWindowTest;

// The user picks a list entry by its text and clicks OK.
Ui::ScriptedPrompt::ModalHandler Choose(QString text, bool tdc) {
    return [text, tdc](QDialog& d) {
        auto& range = dynamic_cast<FTACRange&>(d);
        range.show();
        QComboBox* list = tdc ? range.TDCList() : range.TACList();
        list->setCurrentIndex(list->findText(text));
        QTest::mouseClick(range.OKButton(), Qt::LeftButton);
        return range.result();
    };
}

TEST_F(TimingDialogsHost, TheRangeNodeShowsTheTimeRangeWindowAndTheChosenTACRangeReachesTheHub) {
    SimulatedInstrument();
    Save("KVHub", "Present", "True");
    hub = HubConfig{true, false, true, false};
    hub.tacRangeStr = QStringLiteral("200ns");
    Save("Settings", "Uncal", "True");   // no calibration file to read at the start
    Loaded();
    TCalTableScope tcal({0.0125f, 0.025f, 0.05f, 0.125f, 0.25f}, 3);
    window->InitHardwareTree(1);
    ASSERT_TRUE(window->HardwareTree().Exists(QStringLiteral("TACRANGE")));
    trace.clear();

    prompt.QueueModal(Choose(QStringLiteral("1us    (0.25ns/ch)"), false));
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("TACRANGE"));

    EXPECT_EQ(Only({"KVHub.SetTACRange"}), Trace{"KVHub.SetTACRange(2,2)"});
    EXPECT_EQ(Get("Settings", "LastTAC"), QStringLiteral("5"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 5);
    EXPECT_EQ(window->sbarMain->Panel(QStringLiteral("TCAL"))->Text(), QStringLiteral("TCal: 0.25ns/ch"));
}

TEST_F(TimingDialogsHost, WithTheTDCCardTheChosenRangeGoesToTheHubAndTheConnectedLaserFollowsIt) {
    Save("DAQCard", "Type", 4);
    Save("KVHub", "Present", "True");
    hub = HubConfig{true, true, true, false};
    hub.tacRange = 200.0;
    tavorinConnects = true;   // a head that runs up to 50 MHz
    Loaded();
    window->InitHardwareTree(1);
    ASSERT_TRUE(window->HardwareTree().Exists(QStringLiteral("TACRANGE")));
    trace.clear();

    prompt.QueueModal(Choose(QStringLiteral("20ns (50MHz)"), true));
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("TACRANGE"));
    EXPECT_EQ(Only({"KVHub.SetTACRange", "Tavorin.", "CLightSource"}),
              (Trace{"KVHub.SetTACRange(1,200)", "CLightSource.Initialise(Chromivo)", "Tavorin.SetRepetitionRate(16)",
                     "Tavorin.SetClockDiv(16)", "Tavorin.SetEffectiveRange(20)"}));
}

TEST_F(TimingDialogsHost, ConnectingTheLaserSetsItsRateForThePresentRangeWithoutShowingTheWindow) {
    Save("DAQCard", "Type", 4);
    Save("KVHub", "Present", "True");
    hub = HubConfig{true, true, true, false};
    hub.tacRange = 1600.0;
    tavorinConnects = false;
    Loaded();
    // The card counts over the range the hub was last told, 1.6 us: the window asks the card.
    ASSERT_NE(window->DAQCard->TDCCard(), nullptr);
    window->DAQCard->TDCCard()->SetTimeRange(4);
    static_cast<FakeTavorin*>(host->Tavorin())->Connects = true;
    trace.clear();
    const size_t asked = prompt.Asks().size();

    window->DispatchTool(QStringLiteral("ConnectTavorin"));
    EXPECT_EQ(Only({"Tavorin."}), (Trace{"Tavorin.Connect", "Tavorin.SetRepetitionRate(6)", "Tavorin.SetClockDiv(1)",
                                         "Tavorin.SetEffectiveRange(1600)"}));
    EXPECT_EQ(prompt.Asks().size(), asked);
}

TEST_F(TimingDialogsHost, TheRangeNodeClosesAnOpenSynchronisationWindow) {
    Save("DAQCard", "Type", 4);
    Save("KVHub", "Present", "True");
    hub = HubConfig{true, true, true, false};
    Loaded();
    window->InitHardwareTree(1);
    FSyncMode sync;
    sync.show();
    prompt.QueueModal(int(QDialog::Rejected));
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("TACRANGE"));
    EXPECT_FALSE(sync.isVisible());
}

} // namespace
