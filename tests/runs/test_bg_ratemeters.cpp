// The background rate meters: the channel map, the TAC ratio text, the accepted rate period,
// the counter board's gate set-up, and start, refresh and stop against the simulated counter
// board, including a board whose gate never finishes.
#include "AFMain_Ratemeters.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "MTDC.h"
#include "NullTDCDriver.h"
#include "RunFixture.h"
#include <QTimer>

namespace {

using namespace MNIDAQ;

TEST(RateMeterRules, ChannelLabelsAndHubMeters) {
    struct Case {
        int channel;
        const char* plain;
        const char* safe;
        int hubMeter;
    };
    const Case cases[] = {
        {1, "Start Rate: ", "Start Rate: ", 0},   {2, "Stop Rate: ", "Stop Rate: ", 2}, {3, "Hit Rate: ", "Hit Rate: ", 4},
        {4, "Aux. 1: ", "SAFE: ", 1},             {5, "Aux. 2: ", "Fluorescence: ", 3}, {6, "Aux. 3: ", "Aux. 3: ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(RateMeters::Prefix(c.channel, false), QString::fromLatin1(c.plain));
        EXPECT_EQ(RateMeters::Prefix(c.channel, true), QString::fromLatin1(c.safe));
        EXPECT_EQ(RateMeters::HubMeter(c.channel), c.hubMeter);
    }
}

TEST(RateMeterRules, TACRatioAndItsText) {
    struct Case {
        qint32 start, stop;
        const char* text;
    };
    const Case cases[] = {
        {900, 20, "002.22%"},      // the smaller over the larger, whichever input it is on
        {20, 900, "002.22%"},      //
        {1000, 1000, "100.0%"},    // at most two decimals, at least one
        {2000, 10, "000.5%"},      //
        {300000, 0, "000.0%"},     // stops silent: a ratio of 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> ratio = RateMeters::TACRatio(c.start, c.stop);
        ASSERT_TRUE(ratio.has_value());
        EXPECT_EQ(RateMeters::RatioText(*ratio), QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(RateMeters::TACRatio(0, 0).has_value()) << "nothing counted: no ratio";
    EXPECT_EQ(RateMeters::RateText(1234567), QStringLiteral("1,234,567"));
}

TEST(RateMeterRules, AcceptedRatePeriod) {
    struct Case {
        qint32 setting;
        bool hubTDC;
        qint32 period;
    };
    const Case cases[] = {{1, false, 1}, {5, false, 5}, {32, false, 32}, {45, false, 32}, {0, false, 1},
                          {1, true, 1},  {10, true, 10}, {5, true, 1},    {45, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << (c.hubTDC ? " TDC" : " 6602"));
        EXPECT_EQ(RateMeters::AcceptedPeriod(c.setting, c.hubTDC), c.period);
    }
}

TEST(RateMeterRules, GateSetUpCountsEachEnabledChannelThroughOnePeriod) {
    using S = RateMeters::CounterStep;
    const std::array<bool, 6> channels{true, false, true, false, false, true};
    const std::vector<S> expected{
        {"GPCTR_Control", 13310, ActionReset, 0},
        {"GPCTR_Set_Application", 13310, AppGatedEventCount, 0},
        {"GPCTR_Change_Parameter", 13310, ParamGate, GateCounter0Output},
        {"GPCTR_Change_Parameter", 13310, ParamSource, 50490},
        {"GPCTR_Change_Parameter", 13310, ParamInitialCount, 0},
        {"GPCTR_Control", 13310, ActionProgram, 0},
        {"GPCTR_Control", 13330, ActionReset, 0},
        {"GPCTR_Set_Application", 13330, AppGatedEventCount, 0},
        {"GPCTR_Change_Parameter", 13330, ParamGate, GateCounter0Output},
        {"GPCTR_Change_Parameter", 13330, ParamSource, 50410},
        {"GPCTR_Change_Parameter", 13330, ParamInitialCount, 0},
        {"GPCTR_Control", 13330, ActionProgram, 0},
        {"GPCTR_Control", 13360, ActionReset, 0},
        {"GPCTR_Set_Application", 13360, AppGatedEventCount, 0},
        {"GPCTR_Change_Parameter", 13360, ParamGate, GateCounter0Output},
        {"GPCTR_Change_Parameter", 13360, ParamSource, 50290},
        {"GPCTR_Change_Parameter", 13360, ParamInitialCount, 0},
        {"GPCTR_Control", 13360, ActionProgram, 0},
        {"GPCTR_Control", 13300, ActionReset, 0},
        {"GPCTR_Set_Application", 13300, AppSinglePulse, 0},
        {"Select_Signal", 31400, 17400, 15900},
        {"GPCTR_Change_Parameter", 13300, ParamSource, SourceTimebase100kHz},
        {"GPCTR_Change_Parameter", 13300, ParamFirstCount, 30000},
        {"GPCTR_Change_Parameter", 13300, ParamSecondCount, 300000},
        {"GPCTR_Control", 13300, ActionProgram, 0},
    };
    EXPECT_EQ(RateMeters::GateSequence(channels, 3, 100000.0), expected);
}

// ---- The window's meters on the simulated counter board

class BackgroundRates : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        instruments.Answer.RateCounterCard = QStringLiteral("6602");
        MakeCard();
        w.tmrBGRate = &timer;
        w.RatemeterPeriod = 1;
        // Starts, stops and hits of a sample at about 2 % of the excitation.
        board.SetSignalRate(ChannelInput(1), 900.0);
        board.SetSignalRate(ChannelInput(2), 20.0);
        board.SetSignalRate(ChannelInput(3), 15.0);
        board.SetSignalRate(ChannelInput(4), 7000.0);
    }
    void TearDown() override {
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        RunTest::TearDown();
    }
    QString Rate(int n) { return w.sbarRate->Panel(QStringLiteral("RATE%1").arg(n))->Text(); }
    bool Shown(int n) { return w.sbarRate->Panel(QStringLiteral("RATE%1").arg(n))->Visible(); }
    StatusPanel& Alpha() { return *w.sbarMain->Panel(QStringLiteral("ALPHA")); }
    // One rate period passes and the timer fires.
    void Period() {
        clock.AdvanceMs(w.RatemeterPeriod * 1000);
        w.tmrBGRate_Timer();
    }

    SimCounterBoard board;
    QTimer timer;
};

TEST_F(BackgroundRates, ReadingsShowFromTheSecondGateAndTheRatioJudgesAgainstTheLimit) {
    QString channels = QStringLiteral("123456");
    w.StartBGRate(channels);
    EXPECT_EQ(channels, QStringLiteral("123456")) << "the counter board counts all six";
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_EQ(Rate(1), QStringLiteral("Starting..."));

    // The first refresh only sets the counters up.
    Period();
    EXPECT_EQ(Rate(1), QStringLiteral("Starting..."));
    // The gate closes 1.1 s after it was programmed: one period later it is still open.
    Period();
    EXPECT_EQ(Rate(1), QStringLiteral("Starting..."));
    EXPECT_EQ(w.lRateGateState, ArmedYes);
    Period();
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 900"));
    EXPECT_EQ(Rate(2), QStringLiteral("Stop Rate: 20"));
    EXPECT_EQ(Rate(3), QStringLiteral("Hit Rate: 15"));
    EXPECT_EQ(Rate(4), QStringLiteral("Aux. 1: 7,000"));
    EXPECT_EQ(Rate(6), QStringLiteral("Aux. 3: 0"));
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(Alpha().Text(), QStringLiteral("002.22%"));
    EXPECT_EQ(Alpha().ToolTip(), QStringLiteral("TAC Ratio - 002.22%"));
    EXPECT_EQ(Alpha().PanelBevel(), StatusPanel::Bevel::Raised) << "above the default limit of 2 %";

    // A higher limit takes the same ratio as good.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Alpha"), 5);
    Period();
    Period();
    EXPECT_EQ(Alpha().PanelBevel(), StatusPanel::Bevel::Inset);
}

TEST_F(BackgroundRates, ALongerPeriodCountsLongerAndDividesByIt) {
    w.RatemeterPeriod = 4;
    QString channels = QStringLiteral("123");
    w.StartBGRate(channels);
    EXPECT_EQ(timer.interval(), 4000);
    Period();
    board.ClearCalls();
    Period();
    Period();
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 900"));
    // The next gate is 4 s wide and opens 0.4 s after programming.
    const std::vector<RateMeters::CounterStep> gate = RateMeters::GateSequence({true, true, true, false, false, false}, 4, 100000.0);
    EXPECT_EQ(gate[gate.size() - 3].B, 40000u);
    EXPECT_EQ(gate[gate.size() - 2].B, 400000u);
    std::vector<std::pair<QString, std::vector<qint64>>> made;
    for (const SimCounterBoard::Call& c : board.Calls())
        if (c.Routine != QLatin1String("GPCTR_Watch")) made.emplace_back(c.Routine, c.Args);
    ASSERT_EQ(made.size(), gate.size());
    for (size_t i = 0; i < gate.size(); ++i) {
        EXPECT_EQ(made[i].first, gate[i].Routine) << i;
        EXPECT_EQ(made[i].second.at(0), qint64(gate[i].Counter)) << i;
    }
}

TEST_F(BackgroundRates, StopResetsTheChannelsInUseAndRestartKeepsThem) {
    QString channels = QStringLiteral("13");
    w.StartBGRate(channels);
    Period();
    board.ClearCalls();
    w.StopBGRate();
    EXPECT_FALSE(w.fRatemetersOn);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(Rate(1), QStringLiteral("Stopped"));
    EXPECT_EQ(Rate(3), QStringLiteral("Stopped"));
    EXPECT_EQ(Rate(2), QStringLiteral("Stopped"));   // never started: as it was
    std::vector<qint64> reset;
    for (const SimCounterBoard::Call& c : board.Calls()) {
        EXPECT_EQ(c.Routine, QStringLiteral("GPCTR_Control"));
        EXPECT_EQ(c.Args.at(1), qint64(ActionReset));
        reset.push_back(c.Args.at(0));
    }
    EXPECT_EQ(reset, (std::vector<qint64>{13310, 13330}));

    w.RestartBGRate();
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(Rate(1), QStringLiteral("Starting..."));
    EXPECT_EQ(Rate(2), QStringLiteral("Stopped"));
    // The stop left the last gate running: the restart waits for it before it arms its own.
    for (int i = 0; i < 5; ++i) Period();
    EXPECT_EQ(Rate(3), QStringLiteral("Hit Rate: 15"));
    EXPECT_EQ(Rate(2), QStringLiteral("Stopped"));
    // Channel 2 did not count: the ratio of 900 starts to no stops.
    EXPECT_EQ(Alpha().Text(), QStringLiteral("000.0%"));
}

// The ratio shows only while the meters count starts and hits: not before, not without the hit
// channel, and not once they stop (the last ratio would read as current).
TEST_F(BackgroundRates, TheRatioShowsOnlyWhileTheMetersFeedIt) {
    EXPECT_FALSE(Alpha().Visible()) << "no meter has counted yet";
    QString startsAndStops = QStringLiteral("12");
    w.StartBGRate(startsAndStops);
    for (int i = 0; i < 3; ++i) Period();
    ASSERT_EQ(Rate(1), QStringLiteral("Start Rate: 900"));
    EXPECT_FALSE(Alpha().Visible()) << "without the hit channel";

    w.StopBGRate();
    QString all = QStringLiteral("123");
    w.StartBGRate(all);
    for (int i = 0; i < 5; ++i) Period();
    ASSERT_EQ(Rate(3), QStringLiteral("Hit Rate: 15"));
    EXPECT_TRUE(Alpha().Visible());
    EXPECT_EQ(Alpha().Text(), QStringLiteral("002.22%"));

    w.StopBGRate();
    EXPECT_FALSE(Alpha().Visible());
    EXPECT_EQ(Alpha().Text(), QStringLiteral("000.0%"));
    EXPECT_EQ(Alpha().ToolTip(), QStringLiteral("Alpha (TAC start/stop ratio)"));
    EXPECT_TRUE(Alpha().Icon().isNull());
}

// An MCS mode's figure at the peak is its run's: stopping the meters leaves it alone.
TEST_F(BackgroundRates, StoppingTheMetersLeavesAnMcsFigure) {
    presentMode.emplace(w, MGlobals::EMode::MCS);
    Alpha().SetText(QStringLiteral("001.5% at peak"));
    Alpha().SetVisible(true);
    w.StopBGRate();
    EXPECT_TRUE(Alpha().Visible());
    EXPECT_EQ(Alpha().Text(), QStringLiteral("001.5% at peak"));
}

TEST_F(BackgroundRates, APanelTheUserHidStaysHidden) {
    w.DispatchTool(QStringLiteral("Rate3"));   // unticks it
    ASSERT_FALSE(BarTool("Rate3").Checked());
    QString channels = QStringLiteral("123");
    w.StartBGRate(channels);
    for (int i = 0; i < 3; ++i) Period();
    EXPECT_EQ(Rate(3), QStringLiteral("Hit Rate: 15"));
    EXPECT_FALSE(Shown(3));
    EXPECT_TRUE(Shown(2));
}

TEST_F(BackgroundRates, CountingStartPulsesInMCSShowsThemOnTheSecondPanel) {
    presentMode.emplace(w, MGlobals::EMode::MCS);
    w.iMCSCountMode = 1;
    Alpha().SetText(QStringLiteral("untouched"));
    QString channels = QStringLiteral("2");
    w.StartBGRate(channels);
    for (int i = 0; i < 3; ++i) Period();
    EXPECT_EQ(Rate(2), QStringLiteral("Start Rate: 20"));
    EXPECT_EQ(Alpha().Text(), QStringLiteral("untouched")) << "no TAC ratio in MCS";
}

// A gate given up (2.2 periods and a second after it was programmed) skips its refresh: the
// panels keep their readings greyed as not current and the gate is armed again. Only three
// such gates in a row stop the meters with a box.
TEST_F(BackgroundRates, ALateGateIsArmedAgainAndOnlyThreeInARowStopTheMeters) {
    const auto clockDead = [&](bool dead) { board.SetSignalRate(SourceTimebase100kHz, dead ? 0.0 : 100000.0); };
    const auto gateArmed = [&] {
        for (const SimCounterBoard::Call& c : board.Calls())
            if (c.Routine == QLatin1String("GPCTR_Control") && c.Args.at(0) == qint64(Counter0) &&
                c.Args.at(1) == qint64(ActionProgram))
                return true;
        return false;
    };
    StatusPanel& start = *w.sbarRate->Panel(QStringLiteral("RATE1"));
    w.DispatchTool(QStringLiteral("StartBGRate"));
    ASSERT_TRUE(w.fRatemetersOn);
    for (int i = 0; i < 3; ++i) Period();
    ASSERT_EQ(Rate(1), QStringLiteral("Start Rate: 900"));
    EXPECT_TRUE(start.isEnabled());

    // One hiccup: the gate armed at 3 s is given up at 7 s and armed again.
    clockDead(true);
    for (int i = 0; i < 3; ++i) Period();
    EXPECT_TRUE(start.isEnabled());
    board.ClearCalls();
    Period();
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(gateArmed());
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 900"));
    EXPECT_FALSE(start.isEnabled());
    EXPECT_FALSE(w.sbarRate->Panel(QStringLiteral("RATE3"))->isEnabled());
    EXPECT_TRUE(start.ToolTip().startsWith(QStringLiteral("Not current")));

    // The board counts again: the new gate's readings are current.
    clockDead(false);
    board.SetSignalRate(ChannelInput(1), 1200.0);
    Period();
    Period();
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 1,200"));
    EXPECT_TRUE(start.isEnabled());
    EXPECT_TRUE(start.ToolTip().isEmpty());

    // The count starts again after a gate that finished: two failures go by, the third stops.
    clockDead(true);
    for (int i = 0; i < 11; ++i) Period();   // given up at 4 s and 8 s past the last arming
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_FALSE(start.isEnabled());
    prompt.QueueMsgBox(Ui::OK);
    Period();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Ratemeters"));
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The counter board has stopped counting")));
    EXPECT_FALSE(w.fRatemetersOn);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(Rate(1), QStringLiteral("Stopped"));
    EXPECT_TRUE(start.isEnabled());
    EXPECT_TRUE(BarTool("StartBGRate").Enabled());
    EXPECT_FALSE(BarTool("StopBGRate").Enabled());
    // A later tick finds the meters stopped and asks nothing more.
    Period();
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

// ---- The window's meters on the hub TDC card over USB

// A hub TDC card that answers set rates, a trigger-input mode, a histogram and a live time.
class MeterTDC : public NullTDCDriver {
public:
    std::array<qint32, 5> Meters{1000, 50, 20, 7, 15};
    qint32 Trigger = 0;
    VbArray<float> Histogram;
    float Live = 0.0f;
    qint32 GetRatemeter(qint16 m) override { return m >= 0 && m < 5 ? Meters[static_cast<size_t>(m)] : 0; }
    qint32 TriggerMode() override { return Trigger; }
    VbArray<float> Data() override { return Histogram; }
    float LiveTime() override { return Live; }
};

class HubTDCRates : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        CardDriverRegistry::Register(DAQCardType::TDC, [this](ICardHost&) {
            auto d = std::make_unique<MeterTDC>();
            tdc = d.get();
            return d;
        });
        Equip(usb);
        usb.Hub.USB = true;
        usb.Answer.RateCounterCard = QStringLiteral("TDC");
        w.Instruments = &usb;
        MakeCard(DAQCardType::TDC);
        ASSERT_NE(tdc, nullptr);
        w.tmrBGRate = &timer;
        w.RatemeterPeriod = 1;
    }
    void TearDown() override {
        RegisterTDCDriver();
        RunTest::TearDown();
    }
    QString Rate(int n) { return w.sbarRate->Panel(QStringLiteral("RATE%1").arg(n))->Text(); }
    StatusPanel& Alpha() { return *w.sbarMain->Panel(QStringLiteral("ALPHA")); }
    void Started(const char* channels = "123456") {
        QString text = QString::fromLatin1(channels);
        w.StartBGRate(text);
        w.tmrBGRate_Timer();
        w.tmrBGRate_Timer();
    }

    FakeInstrumentObjects usb;   // the run's instrument with its hub on USB
    MeterTDC* tdc = nullptr;
    QTimer timer;
};

TEST_F(HubTDCRates, AllSixChannelsMeanTheCardsThreeAndEveryTickRefreshes) {
    QString channels = QStringLiteral("123456");
    w.StartBGRate(channels);
    EXPECT_EQ(channels, QStringLiteral("123"));
    for (int n = 4; n <= 6; ++n) EXPECT_FALSE(w.RateChannelOn[static_cast<size_t>(n - 1)]) << n;
    w.fSSRateReady = w.fFRAPRateReady = false;
    w.tmrBGRate_Timer();
    EXPECT_TRUE(w.fSSRateReady);
    EXPECT_TRUE(w.fFRAPRateReady);
    EXPECT_EQ(Rate(1), QStringLiteral("Starting..."));
    w.tmrBGRate_Timer();
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 1,000"));
    EXPECT_EQ(Rate(2), QStringLiteral("Stop Rate: 20"));
    EXPECT_EQ(Rate(3), QStringLiteral("Hit Rate: 15"));
    EXPECT_EQ(Rate(4), QStringLiteral("Stopped"));
    EXPECT_EQ(Alpha().Text(), QStringLiteral("002.0%"));
    // Another set of channels is kept as it is.
    QString two = QStringLiteral("12");
    w.StartBGRate(two);
    EXPECT_EQ(two, QStringLiteral("12"));
}

TEST_F(HubTDCRates, TheStartReadingFollowsTheLaserClockAndTheTriggerInput) {
    struct Case {
        bool laser;
        qint32 div, trigger;
        const char* start;
    };
    const Case cases[] = {
        {false, 4, 0, "Start Rate: 1,000"},
        {true, 4, 0, "Start Rate: 4,000"},   // the card counts every fourth pulse
        {false, 1, 1, "Start Rate: 50"},     // the start comes on the second start input
        {true, 4, 1, "Start Rate: 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        usb.Laser.Connected = c.laser;
        usb.Laser.Div = c.div;
        tdc->Trigger = c.trigger;
        Started();
        EXPECT_EQ(Rate(1), QString::fromLatin1(c.start));
    }
}

TEST_F(HubTDCRates, SAFEModeNamesTheAuxiliaryPanels) {
    w.fSAFEMode = true;
    Started("12345");
    EXPECT_EQ(Rate(4), QStringLiteral("SAFE: 50"));
    EXPECT_EQ(Rate(5), QStringLiteral("Fluorescence: 7"));
}

// Timing MCS sweeps (a range above 110 us), the ALPHA panel gives the peak's and the cursor's
// channel as a share of the sweeps; without a run there is nothing to trigger on.
TEST_F(HubTDCRates, SweepTimingShowsThePeakAndTheCursorAsRates) {
    MGlobals::BuildTimeRangeTable();
    const auto& table = MGlobals::TimeRangeTable;
    double longRange = 0.0;
    for (qint32 i = table.LBound(); i <= table.UBound(); ++i)
        if (MTDC::IsMCSRange(table(i).Range)) {
            longRange = table(i).Range;
            break;
        }
    ASSERT_GT(longRange, 0.0);
    usb.Hub.RangeNs = longRange;
    tdc->Histogram = VbArray<float>(1, 16);
    tdc->Histogram(5) = 500.0f;
    tdc->Histogram(3) = 100.0f;
    tdc->Live = 2.0f;
    graph.Cursor(QStringLiteral("Active")).SetX(3.0);

    Started("123");
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: No trigger"));
    EXPECT_EQ(Alpha().Text(), QStringLiteral("000.00%(000.00%)"));
    EXPECT_EQ(Alpha().Icon().cacheKey(), w.IconPicture(QStringLiteral("ALPHA_DISABLED")).cacheKey());

    // The card's debugging switch stands in for a run.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\MRV"), QStringLiteral("DebugNoMsgBox"), QStringLiteral("True"));
    card->setIsRunning(true);
    w.iMCSW = 10;
    const double tcal = w.UpdateTCalValue();
    ASSERT_GT(tcal, 0.0);
    w.tmrBGRate_Timer();
    const double scale = 10.0 / tcal / 2.0 * 100.0;
    EXPECT_EQ(Alpha().Text(), Vb::Format(500.0 * scale, QStringLiteral("000.00")) + QStringLiteral("%(") +
                                  Vb::Format(100.0 * scale, QStringLiteral("000.00")) + QStringLiteral("%)"));
    EXPECT_EQ(Alpha().PanelBevel(), 500.0 * scale > 2.0 ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 1,000")) << "a run has its trigger";
    card->setIsRunning(false);

    // An MCS measurement counts the start input whatever the source's clock.
    presentMode.emplace(w, MGlobals::EMode::MCS);
    Started("12");
    EXPECT_EQ(Rate(1), QStringLiteral("Start Rate: 1,000"));
}

} // namespace
