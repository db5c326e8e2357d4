// The shipped configuration with the MCA-3 card, loaded through the window's host: the card
// opens on its simulated library, a Lifetime measurement runs from Start to its run-time
// preset and the result is saved; the window's MCA-3 procedures reach the card, and so does
// the MCA-3 MCS parameter node.
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FMCA3MCSParams.h"
#include "FullMeasurementFile.h"
#include "FullMeasurementFileReader.h"
#include "IGraph.h"
#include "FNewMeasurement.h"
#include "HardwareTreeModel.h"
#include "MMCA3.h"
#include "MRegistryUtil.h"
#include "MGlobalsSettings.h"
#include "Registry.h"
#include "SimMca3Lib.h"
#include "StatusPanelBar.h"
#include "MainWindowFixture.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "TestMain.h"
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <numeric>
#include <sys/stat.h>

namespace {

class Mca3HostTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Clock::Install(&clock);
    }
    void TearDown() override {
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
        MGlobals::SetReportUnsavedSettings(false);
        MainWindowTest::TearDown();
        Clock::Install(nullptr);
    }
    // Loads the shipped configuration and the window, choosing a Lifetime measurement.
    void LoadConfiguration() {
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedMCA3.reg")));
        hub.brevita = true;   // the configuration's hub has the LED source, here as fast as its sample's
        hub.ledRate = 10000000;
        LoadWithLifetime();
    }
    // Makes and loads the window, choosing a Lifetime measurement.
    void LoadWithLifetime() {
        Make();
        prompt.QueueModal([](QDialog& dialog) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
            const qsizetype row = chooser.Captions().indexOf(MeasurementCaptions::Lifetime);
            if (row < 0) return int(QDialog::Rejected);
            chooser.List()->setCurrentRow(static_cast<int>(row));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        host->Load();
    }
    // Erases the decay, holding data, as the MCA-3 MCS mode does on a card that is not
    // simulated; True when the log says the card's erase succeeded.
    bool EraseAsMca3Mcs() {
        const qint32 h = host->Tree().HandleByKey(QStringLiteral("Plot-2"));
        window->tvMain_ItemClick(h, false);
        auto item = host->TreeItemStore().ItemData(h);
        if (!item) return false;
        item->SetDataValid(true);
        item->SetCanErase(true);
        presentMode.emplace(*window, MGlobals::EMode::MCA3MCS);
        window->fMCA3MCSSimulated = false;
        bool ask = false;
        window->ErasePlot(ask);
        EXPECT_FALSE(item->DataValid());
        return Logged(QStringLiteral("AFMain.ErasePlot: erasing card: MMCA.EraseCard returned True"));
    }

    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0))};
};

} // namespace

TEST_F(Mca3HostTest, SimulatedMca3ConfigurationRunsALifetimeToItsPresetAndSavesIt) {
    Save("Settings\\TCSPC", "RTPreset", 1);
    LoadConfiguration();
    LightTheSample();
    CDAQCard* card = host->DAQCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->ActiveCardType(), DAQCardType::MCA3);
    ASSERT_TRUE(card->Initialised());
    ASSERT_EQ(PresentMode(*window), MGlobals::EMode::TCSPC);
    EXPECT_EQ(card->DataSize(), 1024);
    EXPECT_EQ(card->rtpreset(), 1);
    auto* mca = dynamic_cast<MMCA3*>(card->MCA3Driver());
    ASSERT_NE(mca, nullptr);

    // The decay of the new measurement's pair.
    const qint32 h = host->Tree().HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_NE(h, 0);
    window->tvMain_ItemClick(h, false);
    ASSERT_EQ(window->hCurrentItem, h);
    prompt.QueueMsgBox(Ui::OK);   // the preset's box
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    int ticks = 0;
    while (card->DAQTimerInterval() != 0 && ticks < 5000) {
        clock.AdvanceMs(1);
        card->DAQTimer_ThatTime();
        ++ticks;
    }
    EXPECT_EQ(ticks, 1000);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Run time preset reached, acquisition has stopped"));

    auto item = host->TreeItemStore().ItemData(h);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->DataValid());
    const VbArray<float> data = item->Data();
    EXPECT_EQ(data.Count(), 1024);
    // About 1e5 counts a second of the configured sample, with its decay after the response.
    const double total = std::accumulate(data.begin(), data.end(), 0.0);
    EXPECT_GT(total, 50000.0);
    EXPECT_NEAR(item->RealTime(), 1.0f, 1e-6);

    const QString path = QDir(home.Path()).filePath(QStringLiteral("mca3.evq"));
    prompt.QueueSaveFile(path);
    window->DispatchTool(QStringLiteral("Save"));
    EXPECT_TRUE(QFileInfo::exists(path)) << prompt.LastAsk().Text.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 4096);
}

// The card counts on between its last poll and the user's Stop, and the decay keeps those
// counts too. After the Stop the window shows the decay as it holds it, which is what a save
// writes: its curve on the live plot and its peak in the peak panel.
TEST_F(Mca3HostTest, AfterStopTheWindowShowsWhatTheDecayHoldsAndASaveWrites) {
    Save("Settings\\TCSPC", "RTPreset", 0);
    LoadConfiguration();
    LightTheSample();
    CDAQCard* card = host->DAQCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->ActiveCardType(), DAQCardType::MCA3);
    const qint32 h = host->Tree().HandleByKey(QStringLiteral("Plot-2"));
    window->tvMain_ItemClick(h, false);
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    for (int i = 0; i < 500; ++i) {
        clock.AdvanceMs(1);
        card->DAQTimer_ThatTime();
    }
    IGraphPlot& active = window->cwgGraph->Plot(QStringLiteral("Active"));
    const std::vector<double> lastPoll = active.YData();
    // The Stop comes 20 ms after the last poll.
    clock.AdvanceMs(20);
    window->DispatchTool(QStringLiteral("Stop"));
    ASSERT_FALSE(card->IsRunning());

    auto item = host->TreeItemStore().ItemData(h);
    ASSERT_TRUE(item && item->DataValid());
    const VbArray<float> held = item->Data();
    const std::vector<double> heldY(held.begin(), held.end());
    ASSERT_NE(heldY, lastPoll);   // the card counted on after its last poll
    EXPECT_EQ(active.YData(), heldY);
    const auto peak = std::max_element(held.begin(), held.end());
    EXPECT_EQ(window->sbarInfo->Panel(QStringLiteral("PEAK"))->Text(),
              QStringLiteral("Peak: ") + QString::number(held.LBound() + (peak - held.begin())) + QStringLiteral(";") +
                  Vb::CStr(*peak) + QStringLiteral("  "));

    const QString path = QDir(home.Path()).filePath(QStringLiteral("mca3.kvm"));
    prompt.QueueSaveFile(path);
    window->DispatchTool(QStringLiteral("SaveMeasurement"));
    const FullMeasurementFile::Model saved = FullMeasurementFile::ReadFile(path, FullMeasurementFile::StandardADCSizes());
    ASSERT_EQ(saved.Curves.size(), 1u);
    EXPECT_EQ(saved.Curves[0].Data, held);
}

// The time expander's node sets the card's discriminators: 5 % and 95 % of the card's 1024
// channels when on, the stored ones when off.
TEST_F(Mca3HostTest, TheWindowsMca3ProceduresReachTheCard) {
    LoadConfiguration();
    CDAQCard* card = host->DAQCard();
    ASSERT_NE(card, nullptr);
    IMCA3Driver* mca = card->MCA3Driver();
    ASSERT_NE(mca, nullptr);
    ASSERT_EQ(card->ADCSize(), 1024);
    window->HardwareTree().Add(QString(), QStringLiteral("BIASAMP"), QStringLiteral("Time Expander (OFF)"));
    window->BiasAmpON();
    EXPECT_EQ(mca->LLD(), 51);
    EXPECT_EQ(mca->ULD(), 973);
    Save("DAQCard\\MCA3", "LLD", 20);
    Save("DAQCard\\MCA3", "ULD", 2000);
    window->BiasAmpOFF();
    EXPECT_EQ(mca->LLD(), 20);
    EXPECT_EQ(mca->ULD(), 2000);
    auto* sim = dynamic_cast<SimMca3Lib*>(dynamic_cast<MMCA3&>(*mca).Library());
    ASSERT_NE(sim, nullptr);
    sim->ClearCalls();
    EXPECT_TRUE(EraseAsMca3Mcs());
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("EraseMca3(0)")));
}

TEST_F(Mca3HostTest, WithoutTheMca3TheProceduresDoNothing) {
    SimulatedInstrument();
    LoadWithLifetime();
    Save("DAQCard\\MCA3", "LLD", 7);
    // The time expander going off with the MCA-3 configured finds no MCA-3 card to set.
    window->HardwareTree().Add(QString(), QStringLiteral("BIASAMP"), QStringLiteral("Time Expander (ON)"));
    Save("DAQCard", "Type", DAQCardType::MCA3);
    window->BiasAmpOFF();
    Save("DAQCard", "Type", 99);
    EXPECT_EQ(Get("DAQCard\\MCA3", "LLD"), QStringLiteral("7"));
    EXPECT_FALSE(EraseAsMca3Mcs());
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.ErasePlot: erasing card: MMCA.EraseCard returned False")));
    EXPECT_EQ(host->DAQCard()->MCA3Driver(), nullptr);
}

TEST_F(Mca3HostTest, TheMcsParameterNodeSetsTheCardsInputsAndRange) {
    LoadConfiguration();
    CDAQCard* card = host->DAQCard();
    ASSERT_NE(card, nullptr);
    auto* mca = dynamic_cast<MMCA3*>(card->MCA3Driver());
    ASSERT_NE(mca, nullptr);
    auto* sim = dynamic_cast<SimMca3Lib*>(mca->Library());
    ASSERT_NE(sim, nullptr);
    const qint32 h = host->Tree().HandleByKey(QStringLiteral("Plot-2"));
    window->tvMain_ItemClick(h, false);
    auto item = host->TreeItemStore().ItemData(h);
    ASSERT_TRUE(item);
    item->MCA3MCS_lDwellIndex = 40;
    item->MCA3MCS_iRange = 2048;
    item->MCA3MCS_lSweeps = 10;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        f.StartTTL()->setChecked(true);
        f.StopNIM()->setChecked(true);
        f.OKClick();
        return int(QDialog::Accepted);
    });
    sim->ClearCalls();
    // The dwell node of the MCA-3 MCS group, clicked in that mode.
    presentMode.emplace(*window, MGlobals::EMode::MCA3MCS);
    window->HardwareTree().Add(QString(), QStringLiteral("MCS_DWELL"), QStringLiteral("Time per Channel"));
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("MCS_DWELL"));
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("SetMca3(0,0,0,0,rec,0)")));
    EXPECT_EQ(sim->Dac().InputType, 47);   // start TTL, stop NIM
    EXPECT_EQ(+sim->Settings().Range, 2048);
    EXPECT_EQ(card->ADCSize(), 2048);
    EXPECT_EQ(mca->LLD(), 16);
    EXPECT_EQ(mca->ULD(), 2047);
}

// A new measurement gives the card the range its settings hold (Lifetime) or its decay holds
// (the MCA-3 MCS mode, when the decay is selected), and the range records follow: the
// program's own records, not a change the user made. On settings the user may not write they
// go to the log alone; no box stops the new measurement.
TEST_F(Mca3HostTest, ANewMeasurementOnSettingsThatCannotBeWrittenGivesTheCardItsRangeWithoutABox) {
    // The MCA-3 MCS mode takes the range the Lifetime set up before it, held for the run.
    const QString cases[] = {MeasurementCaptions::Lifetime, MeasurementCaptions::MCA3MCS};
    LoadConfiguration();
    // Each new measurement's range differs from a stored one, so that it is written again.
    Save("DAQCard\\MCA3", "Range", 2048);
    MGlobals::SetReportUnsavedSettings(true);
    ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0555), 0);
    for (const QString& caption : cases) {
        SCOPED_TRACE(caption.toStdString());
        prompt.Clear();
        const qsizetype logged = LogLines().size();
        prompt.QueueModal([&caption](QDialog& dialog) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
            chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(caption)));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        window->DispatchTool(QStringLiteral("New"));
        EXPECT_EQ(host->DAQCard()->ADCSize(), 2048);
        EXPECT_EQ(prompt.MsgBoxTexts().filter(QStringLiteral("could not be saved")), QStringList())
            << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_FALSE(LogLines()
                         .mid(logged)
                         .filter(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\MCA3MCS\\Range could not be saved"))
                         .isEmpty());
    }
}
