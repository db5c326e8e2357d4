// Card types: no card, a missing setting, unknown codes, types whose driver is not in the
// build, and the dispatch to a registered driver (presets, start, poll, preset stop, erase).
#include "AbsentTDCDriver.h"
#include "CardFixture.h"
#include "MMCA3.h"
#include "MPCA3.h"
#include "MTDC.h"
#include "MTrump.h"
#include "ICardDriver.h"
#include "SimCardDriver.h"
#include <algorithm>

using Trace = std::vector<std::string>;

namespace {

// A driver that records what the card object asked of it. It has the hub TDC card's role, so
// that a card of another type shows whether it hands that role out.
class FakeDriver : public AbsentTDCDriver {
public:
    // Keeps a reference to the caller's trace, so that trace must outlive the driver. In
    // DriverCardTest it is the fixture's own driverLog.
    explicit FakeDriver(Trace& log) : m_log(log) {}
    // Records the call and answers with initialiseResult, which a configure hook can set to false
    // before the card object first sees the driver.
    bool Initialise() override { m_log.push_back("Initialise"); return initialiseResult; }
    void Release() override { m_log.push_back("Release"); }
    // The preset setters and getters store and return plain fields, so a test can see whether the
    // card object passed a preset through, as driver->peak == 100 does.
    void SetRunTimePreset(qint32 s) override { rt = s; }
    qint32 RunTimePreset() override { return rt; }
    void SetPeakPreset(qint32 c) override { peak = c; }
    qint32 PeakPreset() override { return peak; }
    void SetSweepsPreset(qint32 s) override { sweeps = s; }
    qint32 SweepsPreset() override { return sweeps; }
    qint16 DataSize() override { return dataSize; }
    qint16 ADCSize() override { return 4096; }
    // Logs the size it was given, so the Trump test can see that an ADC size of -1 reached the
    // driver as 8192, the MaxChans value.
    void SetADCSize(qint16 size) override { m_log.push_back("SetADCSize(" + std::to_string(size) + ")"); }
    qint16 MaxChans() override { return 8192; }
    void SetRunTime(float) override {}
    // A fixed 12.34 s lets a test tell a card that formats the run time itself (the hub TDC shows
    // "12.3s elapsed  ") from one that passes RunTimeStr through ("driver text").
    float RunTime() override { return 12.34f; }
    void SetLiveTime(float) override {}
    float LiveTime() override { return 11.0f; }
    QString RunTimeStr() override { return QStringLiteral("driver text"); }
    // Hands out a copy of cardCounts, which tests fill through configure.
    VbArray<float> Data() override { return cardCounts; }
    void ResetMaxFlag() override { m_log.push_back("ResetMaxFlag"); }
    bool EraseCard() override { m_log.push_back("EraseCard"); return true; }
    // Keeps the item's curve so StoppedData can add the card's counts onto it, and so a test can
    // check what the card object preloaded.
    void LoadItemData(const VbArray<float>& curve) override { m_log.push_back("LoadItemData"); preload = curve; }
    // running follows startResult, so a refused start leaves IsRunning false without any other
    // step.
    bool StartAcquire() override { m_log.push_back("StartAcquire"); running = startResult; return startResult; }
    bool StopAcquire() override {
        m_log.push_back("StopAcquire");
        running = false;
        return true;
    }
    // An empty cardCounts returns false and leaves curve untouched, which is how the PCA3 test
    // sees the item keep its own data. Otherwise the stored curve is preload plus counts, channel
    // by channel: 10 + 5 gives 15 in channel 2.
    bool StoppedData(VbArray<float>& curve) override {
        if (cardCounts.Count() == 0) return false;
        curve = MGlobals::AddArrays(preload, cardCounts);
        return true;
    }
    // stopAtPoll counts polls down to a stop: 3 clears running on the third poll. The && test
    // keeps 0 meaning "never stop" instead of counting below zero.
    void Poll() override {
        m_log.push_back("Poll");
        if (stopAtPoll && --stopAtPoll == 0) running = false;
    }
    bool IsRunning() override { return running; }
    bool PeakReached() override { return peakReached; }
    bool ServerPresent() override { return true; }
    // 1000 + n shows the call reached the driver and with which argument: channel 2 reads 1002.
    // Cards that do not hand out the role return 0.
    qint32 GetRatemeter(qint16 n) override { return 1000 + n; }
    void DMAstoreHistogram() override { m_log.push_back("DMAstoreHistogram"); }
    void SetIntegrationTime(qint32 t) override { m_log.push_back("SetIntegrationTime(" + std::to_string(t) + ")"); }
    double GetTrigger_voltage(qint16) override { return -0.25; }
    void SetTrigger_voltage(qint16, double) override {}
    bool GetTrigger_risingedge(qint16) override { return true; }
    void SetTrigger_risingedge(qint16, bool) override {}
    bool GetStopDisStop() override { return true; }
    void SetStopDisStop(bool) override {}
    void SetTimeRange(qint16 r) override { m_log.push_back("SetTimeRange(" + std::to_string(r) + ")"); }
    void SendPICstring(quint8, const QVariant&) override {}
    // Echoes its argument, so a test can check the argument went through unchanged.
    QVariant ReadPICreply(qint32 n) override { return QVariant(n); }
    void SetCorrectionCurve(bool) override {}
    bool GetCorrectionCurve() override { return false; }
    void ConfigureMCSmode(double) override {}
    void Calibrate() override {}
    void Reset(qint32) override {}
    void TDC_Initialise() override {}

    // Public so the configure hook, or a test through driver, can set them. The defaults give a
    // driver that starts, never stops by itself, reports the run-time preset and has 2048
    // channels.
    bool initialiseResult = true, startResult = true, running = false, peakReached = false;
    int stopAtPoll = 0;
    qint32 rt = 0, peak = 0, sweeps = 0;
    qint16 dataSize = 2048;
    VbArray<float> preload, cardCounts;

private:
    Trace& m_log;
};

// Replaces the factories for card types 0, 1, 3 and 4 with ones that build a FakeDriver, and
// records its calls in driverLog.
class DriverCardTest : public CardTest {
protected:
    // The base SetUp runs first. Each factory captures this, points driver at the newest
    // FakeDriver and runs configure before returning it, so the hook's settings are already in
    // place when the card object gets the driver.
    void SetUp() override {
        CardTest::SetUp();
        for (qint32 type : {0, 1, 3, 4})
            CardDriverRegistry::Register(type, [this](ICardHost&) {
                auto d = std::make_unique<FakeDriver>(driverLog);
                driver = d.get();
                if (configure) configure(*d);
                return d;
            });
    }
    // Clearing a factory with nullptr leaves its type without a driver. The four Register calls
    // that follow put the built-in drivers back, so later tests see the usual registry.
    void TearDown() override {
        CardTest::TearDown();
        for (qint32 type : {0, 1, 3, 4}) CardDriverRegistry::Register(type, nullptr);
        RegisterTDCDriver();   // the built-in drivers come back for the tests after
        RegisterMCA3Driver();
        RegisterPCA3Driver();
        RegisterTrumpDriver();
    }
    Trace driverLog;
    // Not owned: it points at the driver of the card made last and dangles once that card is
    // destroyed. After card.reset() only driverLog may be read.
    FakeDriver* driver = nullptr;
    // Left empty, the factory builds a FakeDriver with its default fields.
    std::function<void(FakeDriver&)> configure;
};

} // namespace

TEST_F(CardTest, NoCardRefusesEverythingAndReadsFixedValues) {
    CDAQCard& c = MakeCard(DAQCardType::NoCard);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    EXPECT_TRUE(c.Initialised());
    EXPECT_EQ(c.DataSize(), 2);
    EXPECT_EQ(c.ADCSize(), 8192);
    EXPECT_EQ(c.MaxChans(), 0);
    EXPECT_EQ(c.ADCSizeFromRegistry(), 1024);
    EXPECT_EQ(c.RunTimeStr(), QString());
    EXPECT_EQ(c.runtime(), 0.0f);
    // Presets are neither kept nor saved.
    c.setPeakPreset(500);
    c.setRTPreset(9);
    c.setSweepsPreset(3);
    EXPECT_EQ(c.PeakPreset(), 0);
    EXPECT_EQ(c.rtpreset(), 0);
    EXPECT_EQ(c.SweepsPreset(), 0);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("PeakPreset")), QStringLiteral("<none>"));

    // Even a refused start opens the shutter and then closes it again, which gives the two events
    // checked below.
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "CloseCCDshutter"}));   // the refused start's own close
    // Stopping a card that never started returns false but still closes the shutter a second time.
    EXPECT_FALSE(c.StopAcquire(true));
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "CloseCCDshutter", "CloseCCDshutter"}));
    // With tick recording on, the trace shows the tick's first step and no poll, and the host
    // counts no tick.
    host.recordTicks = true;
    c.DAQTimer_ThatTime();
    EXPECT_EQ(host.trace.back(), "BeforeTick");   // the tick ends before the poll
    EXPECT_EQ(host.ticks, 0);
    EXPECT_FALSE(host.Item(host.hCurrentItem)->DataValid());
}

TEST_F(CardTest, MissingTypeSettingWarnsOnceAndActsAsNoCard) {
    // The constructor shows a warning box, so an OK answer must be queued first.
    prompt.QueueMsgBox(Ui::OK);
    // Built directly instead of through MakeCard, so no type setting exists and the constructor
    // falls back to the no-card code, 2.
    card = std::make_unique<CDAQCard>(host);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("Kestrova could not find any DAQ card type information."));
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Kestrova"));
    EXPECT_EQ(prompt.Asks()[0].Style, int(Ui::Exclamation));
    EXPECT_EQ(card->ActiveCardType(), DAQCardType::NoCard);
    EXPECT_EQ(card->cardType(), DAQCardType::NoCard);
    EXPECT_EQ(card->DataSize(), 2);
    EXPECT_FALSE(card->StartAcquire());
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.Class_Initialize: no DAQ card type information found, defaulting to 2")));
    // Destroying the card writes the type it ran with back to DAQCard/Type.
    card.reset();
    // The destructor stores the type it used.
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("Type")), QStringLiteral("2"));
}

TEST_F(CardTest, UnknownTypeAndTypesWithoutDriverAreFatal) {
    // The hub TDC and Trump cards' drivers are built in: take them away to see a type without a
    // driver.
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    CardDriverRegistry::Register(DAQCardType::Simulated, nullptr);
    struct Restore {
        ~Restore() {
            RegisterTDCDriver();
            RegisterTrumpDriver();
            RegisterSimCardDriver();
        }
    } restore;
    struct Case { qint32 type; const char* logLine; };
    // Codes 7 and -5 are unknown and log "invalid card type". Codes 1, 4 and 99 are known but now
    // have no driver, and log only "Failed".
    for (const Case tc : {Case{7, "CDAQCard.Class_Initialize: invalid card type: 7"},
                          Case{-5, "CDAQCard.Class_Initialize: invalid card type: -5"},
                          Case{1, "CDAQCard.Class_Initialize: Failed"},
                          Case{4, "CDAQCard.Class_Initialize: Failed"},
                          Case{99, "CDAQCard.Class_Initialize: Failed"}}) {
        SCOPED_TRACE(tc.type);
        // The log file is removed each round, so Log() holds only this round's lines. One OK
        // answer is queued for the box shown before FatalEnd is thrown.
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);   // the fatal box
        Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), tc.type);
        EXPECT_THROW(CDAQCard c(host), FatalEnd);
        EXPECT_TRUE(Log().contains(QLatin1String(tc.logLine))) << Log().toStdString();
    }
}

TEST_F(CardTest, PresetWritesAreSavedAndMirroredForTCSPC) {
    Save(QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 30);
    Save(QStringLiteral("DAQCard"), QStringLiteral("PeakPreset"), 10000);
    // RTPreset and PeakPreset saved before construction are read back into the new card.
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    // The stored presets are applied when the card is made.
    EXPECT_EQ(c.rtpreset(), 30);
    EXPECT_EQ(c.PeakPreset(), 10000);
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset")), QStringLiteral("<none>"));
    // With this mode fact set, each preset write is also copied under Settings\TCSPC. Before it
    // was set, the TCSPC key stayed absent.
    host.modeFacts.PresetsKeptForLifetime = true;   // Lifetime
    c.setPeakPreset(2500);
    c.setRTPreset(60);
    c.setSweepsPreset(7);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("PeakPreset")), QStringLiteral("2500"));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset")), QStringLiteral("2500"));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset")), QStringLiteral("60"));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("SweepsPreset")), QStringLiteral("7"));
    EXPECT_EQ(c.SweepsPreset(), 7);
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.PeakPreset: preset set to 2500")));
}

TEST_F(CardTest, DebugRunningFlagWarnsUnlessSwitchedOff) {
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    prompt.QueueMsgBox(Ui::OK);
    // Setting the running flag by hand shows a box titled DEBUG, so one OK answer is queued.
    c.setIsRunning(true);
    EXPECT_TRUE(c.IsRunning());
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DEBUG"));
    // With DebugNoMsgBox set to "True" the box is skipped.
    Save(QStringLiteral("KVHub\\MRV"), QStringLiteral("DebugNoMsgBox"), QStringLiteral("True"));
    c.setIsRunning(false);   // no box queued: a box here would fail the test
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(DriverCardTest, DriverRunFromStartToPeakPreset) {
    VbArray<float> itemCurve(1, 4);
    itemCurve(2) = 10;
    // The driver stops on its third poll and reports the peak preset as reached, which chooses the
    // peak-preset log text and PresetReached(1, ...).
    configure = [&](FakeDriver& d) {
        d.cardCounts = VbArray<float>(1, 4);
        d.cardCounts(2) = 5;
        d.stopAtPoll = 3;
        d.peakReached = true;
    };
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), itemCurve);
    c.setPeakPreset(100);
    EXPECT_EQ(driver->peak, 100);
    EXPECT_EQ(c.PeakPreset(), 100);
    EXPECT_EQ(c.DataSize(), 2048);
    EXPECT_EQ(c.MaxChans(), 8192);
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("driver text"));

    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(driver->preload, itemCurve);
    TickUntilStopped();
    // Initialise comes from MakeCard. The item's curve is loaded before the driver starts, and
    // after the stop the card is erased.
    EXPECT_EQ(driverLog, (Trace{"Initialise", "LoadItemData", "StartAcquire", "Poll", "Poll", "Poll", "StopAcquire", "EraseCard"}));
    // The shutter closes before completion is reported. The preset event's first number is 1 for
    // the peak preset, 0 for the run time.
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)",
                                    "PresetReached(1,last=1)"}));
    VbArray<float> sum = itemCurve;
    sum(2) = 15;
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), sum);
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: acquire stopped because peak preset reached")));
    // Destroying the card releases its driver. driver now dangles, so only driverLog is read.
    card.reset();
    EXPECT_EQ(driverLog.back(), "Release");
}

TEST_F(DriverCardTest, RefusedStartAndEmptyBufferAndThePCA3Texts) {
    // Every start refuses, so the first StartAcquire returns false and logs the "preset reached"
    // refusal.
    configure = [](FakeDriver& d) { d.startResult = false; };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    VbArray<float> itemCurve(1, 4);
    itemCurve(1) = 3;
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), itemCurve);
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "CloseCCDshutter"}));
    EXPECT_TRUE(Log().contains(QStringLiteral("* DAQCard - acquire not started, preset reached")));
    // The PCA3 start erases the card before loading the item.
    EXPECT_EQ(driverLog, (Trace{"Initialise", "EraseCard", "LoadItemData", "StartAcquire"}));

    // A run-time stop on the PCA3 logs its own text; an empty card buffer leaves the item alone.
    driver->startResult = true;
    driver->stopAtPoll = 1;
    ASSERT_TRUE(c.StartAcquire());
    TickUntilStopped();
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: Acquire stopped - RT preset reached")));
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    // cardCounts is empty, so StoppedData fails. The item keeps its curve but is still marked
    // valid.
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), itemCurve);
    EXPECT_TRUE(host.Item(host.hCurrentItem)->DataValid());
}

TEST_F(DriverCardTest, HubTDCCardRefreshesTheTimeCalibrationEveryTwentyTicks) {
    CDAQCard& c = MakeCard(DAQCardType::TDC);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    // Lifetime is made visible before the run starts.
    host.lifetimeVisible = true;
    ASSERT_TRUE(c.StartAcquire());
    // 59 ticks give two time-calibration updates and the 60th gives the third, so an update comes
    // every twentieth tick: 20, 40, 60.
    for (int i = 0; i < 59; ++i) Tick();
    EXPECT_EQ(host.Count("UpdateTCalValue"), 2);
    Tick();
    EXPECT_EQ(host.Count("UpdateTCalValue"), 3);
    // Its rate meters and transfers, and its own operations through its role.
    EXPECT_EQ(c.GetRatemeter(2), 1002);
    c.GetHistoData();
    EXPECT_EQ(driverLog.back(), "DMAstoreHistogram");
    ITDCCardRole* tdc = c.TDCCard();
    // The role handed out is the driver itself, so calls through tdc land in driverLog.
    ASSERT_EQ(tdc, static_cast<ITDCCardRole*>(driver));
    tdc->SetTimeRange(5);
    tdc->SetIntegrationTime(1);
    EXPECT_EQ(tdc->GetTrigger_voltage(1), -0.25);
    EXPECT_EQ(tdc->ReadPICreply(3), QVariant(3));
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("12.3s elapsed  "));
    EXPECT_EQ(driverLog.back(), "SetIntegrationTime(1)");
    c.StopAcquire(false);
}

// An ADC size of -1 becomes the driver's MaxChans (8192). The driver is set to it and initialised
// again, the size is saved for the Trump card, and the presets set earlier are given back to the
// driver.
TEST_F(DriverCardTest, TrumpADCSizeOfMinusOneTakesTheLargestAndKeepsThePresets) {
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    c.setRTPreset(20);
    c.setPeakPreset(300);
    // Cleared so the expected trace holds only what setADCSize causes.
    driverLog.clear();
    c.setADCSize(-1);
    EXPECT_EQ(driverLog, (Trace{"SetADCSize(8192)", "Initialise"}));
    EXPECT_EQ(Setting(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC")), QStringLiteral("8192"));
    EXPECT_EQ(driver->rt, 20);
    EXPECT_EQ(driver->peak, 300);
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.ADCSize: ADC SIZE PASSED AS -1")));
}

TEST_F(DriverCardTest, OnlyTheHubTDCCardHandsOutItsRoleAndItsRateMeters) {
    // The fake driver of every type has the TDC role: only card type 4 may hand it out.
    for (qint32 type : {DAQCardType::PCA3, DAQCardType::Trump, DAQCardType::NoCard, DAQCardType::MCA3, DAQCardType::Simulated}) {
        SCOPED_TRACE(type);
        CDAQCard& c = MakeCard(type);
        driverLog.clear();
        EXPECT_EQ(c.TDCCard(), nullptr);
        EXPECT_EQ(c.GetRatemeter(1), 0);
        c.GetHistoData();
        EXPECT_EQ(std::count(driverLog.begin(), driverLog.end(), "DMAstoreHistogram"), 0);
        card.reset();
    }
    CDAQCard& c = MakeCard(DAQCardType::TDC);
    EXPECT_NE(c.TDCCard(), nullptr);
    EXPECT_EQ(c.GetRatemeter(1), 1001);
}

TEST_F(CardTest, TheSimulatedCardIsMadeByTheRegistryLikeEveryOtherCard) {
    // The built-in one comes from the registry's table.
    MakeCard(DAQCardType::Simulated);
    ASSERT_NE(card->SimulatedCard(), nullptr);
    EXPECT_EQ(card->MaxChans(), 0);
    EXPECT_EQ(card->ADCSize(), 8192);
    card.reset();

    // A driver registered for type 99 replaces it: the card object asks that driver for
    // everything, as it asks the hardware cards' drivers.
    Trace log;
    // This driver writes to the local log, so the card must be destroyed before log goes out of
    // scope. That is why card.reset() comes at the end instead of in the fixture's teardown.
    CardDriverRegistry::Register(DAQCardType::Simulated, [&log](ICardHost&) {
        auto d = std::make_unique<FakeDriver>(log);
        d->cardCounts = VbArray<float>(1, 4);
        return d;
    });
    // Declared after the registration and destroyed before log, this puts the built-in simulated
    // driver back for the tests after.
    struct Restore {
        ~Restore() { RegisterSimCardDriver(); }
    } restore;
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), VbArray<float>(1, 4));
    // A card whose driver did not come from the built-in registration gives no simulated-card
    // access.
    EXPECT_EQ(c.SimulatedCard(), nullptr);   // not the built-in simulated card
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("driver text"));
    ASSERT_TRUE(c.StartAcquire());
    Tick();
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_EQ(log, (Trace{"Initialise", "LoadItemData", "StartAcquire", "Poll", "StopAcquire", "EraseCard"}));
    card.reset();
    EXPECT_EQ(log.back(), "Release");
}

TEST_F(CardTest, MembersMeetingAnUnknownCodeLogItAndEndTheProgram) {
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    // The new code is saved at once, and every member below that dispatches on the type logs a
    // critical line and throws FatalEnd.
    c.setCardType(7);   // the object now dispatches on a code it does not know
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("Type")), QStringLiteral("7"));
    struct Case { const char* text; std::function<void()> call; };
    const Case cases[] = {
        {"DAQCard.RTPreset [Let]: Invalid card type: 7", [&] { c.setRTPreset(1); }},
        {"DAQCard.RTPreset [Get]: Invalid card type: 7", [&] { c.rtpreset(); }},
        {"DAQCard.PeakPreset [Let]: Invalid card type: 7", [&] { c.setPeakPreset(1); }},
        {"DAQCard.PeakPreset [Get]: Invalid card type: 7", [&] { c.PeakPreset(); }},
        {"DAQCard.SweepsPreset [Let]: Invalid card type: 7", [&] { c.setSweepsPreset(1); }},
        {"DAQCard.SweepsPreset [Get]: Invalid card type: 7", [&] { c.SweepsPreset(); }},
        {"DAQCard.DataSize [Get]: Invalid card type: 7", [&] { c.DataSize(); }},
        {"DAQCard.[Get]ADCSize: invalid card type: 7", [&] { c.ADCSize(); }},
        {"DAQCard.[Get]ADCSize: invalid card type: 7", [&] { c.setADCSize(1024); }},
        {"DAQCard.[Get]ADCSizeFromRegistry: invalid card type: 7", [&] { c.ADCSizeFromRegistry(); }},
        {"DAQCard.[Get]MaxChans: invalid card type: 7", [&] { c.MaxChans(); }},
        {"DAQCard.RunTime [Let]: Invalid card type: 7", [&] { c.setRuntime(1); }},
        {"DAQCard.RunTime [Get]: Invalid card type: 7", [&] { c.runtime(); }},
        {"DAQCard.RunTimeStr [Get]: Invalid card type: 7", [&] { c.RunTimeStr(); }},
        {"DAQCard.LiveTime [Let]: Invalid card type: 7", [&] { c.setLiveTime(1); }},
        {"DAQCard.LiveTime [Get]: Invalid card type: 7", [&] { c.LiveTime(); }},
        {"DAQCard.ResetMaxFlag: Invalid card type: 7", [&] { c.ResetMaxFlag(); }},
        {"DAQCard.StartAcquire: Invalid card type: 7", [&] { c.StartAcquire(); }},
        {"DAQCard.StopAcquire: Invalid card type: 7", [&] { c.StopAcquire(true); }},
        {"DAQCard.TimerEvent: Invalid card type: 7", [&] { c.DAQTimer_ThatTime(); }},
        {"CDAQCard.EraseCard: invalid card type: 7", [&] { c.EraseCard(); }},
    };
    // Each case clears the log and prompts and queues the answer for the fatal box, so one case's
    // lines cannot satisfy another's check.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(tc.call(), FatalEnd);
        EXPECT_TRUE(Log().contains(QStringLiteral(" :Critical - ") + QLatin1String(tc.text)));
    }
    // Restores a known type, so destroying the card at teardown takes a normal path.
    c.setCardType(DAQCardType::Simulated);
}

TEST_F(CardTest, NoCurrentItemRefusesTheStartAndAStopKeepsGoing) {
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    // With no current item the start is refused after the shutter has been opened and closed, and
    // the reason is logged.
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "CloseCCDshutter"}));
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.StartAcquire: there is no current item to acquire into")));
    // Cleared so Count below sees only the run that follows.
    host.trace.clear();
    // The item goes away during a run (a new measurement): the stop still ends the run.
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), VbArray<float>(1, 8));
    ASSERT_TRUE(c.StartAcquire());
    Tick();
    // 0 is the no-current-item handle. The stop still ends the run and reports completion once.
    host.hCurrentItem = 0;
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
}
