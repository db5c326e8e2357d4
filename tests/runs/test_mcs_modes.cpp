// The MCS modes against their simulated hardware with a fake clock: the counter board's sweeps,
// the fast multiscaler cards and the MCA-3 in MCS mode; start, stop, continue, preset reached
// and the error path, traced through the recording mode context.
#include "ScopedMode.h"
#include "AppError.h"
#include "ProgramEnded.h"
#include "CDAQCard.h"
#include "ICardDriver.h"
#include "MMCA3Lib.h"
#include "SimMca3Lib.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "CounterBoard.h"
#include "FastMcsAcquisition.h"
#include "FastMcsMode.h"
#include "FastMcsMappingAcquisition.h"
#include "CardMappingAcquisition.h"
#include "MFit22.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "Mca3McsMode.h"
#include "McsMode.h"
#include "WaitUntil.h"
#include "McsRun.h"
#include "MeasurementTree.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "ScriptedPrompt.h"
#include "AFMain_ModeHost.h"
#include "SelectionFixture.h"
#include "SimCounterBoard.h"
#include "SimP788x.h"
#include "SimSweep.h"
#include "TestHome.h"
#include "TestLog.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

using Ui::ScriptedPrompt;

// The scripted prompt that, once given a trace, also writes each box into it ("Box " and its
// text): where a box falls among what the run did to the bars.
class BoxTracingPrompt : public ScriptedPrompt {
public:
    QStringList* Trace = nullptr;
    int MsgBox(const QString& text, int style, const QString& title) override {
        if (Trace) *Trace << QStringLiteral("Box ") + text;
        return ScriptedPrompt::MsgBox(text, style, title);
    }
};

class McsModes : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        WorkingStore::InitDiskStore();
        rig.UseGraph(ModeRigGraph::ActivePlotCurveAndCursor);
        rig.Objects.Answer.QV = &rig.Objects.Optics;
        rig.Context.WhileYielding = [this] {
            clock.AdvanceMs(1);
            ++yields;
            if (onYield) onYield();
        };
    }
    void TearDown() override {
        rig.Keeper.Clear();
        WorkingStore::Release();
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        for (auto card : {MP788x::Card::P7886, MP788x::Card::P7887, MP788x::Card::P7888}) MP788x::InstallLibrary(card, nullptr);
        Clock::Install(nullptr);
    }
    static void Save(const QString& section, const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QString::fromLatin1(key), v);
    }
    std::shared_ptr<CTreeItem> Item() { return rig.Keeper.ItemData(rig.Context.TreeStateValue.hCurrentItem); }
    double DataSum() {
        const VbArray<float> d = Item()->Data();
        return std::accumulate(d.Values().begin(), d.Values().end(), 0.0);
    }
    QStringList Boxes() const { return prompt.MsgBoxTexts(); }
    // The maximum each status tick showed in the peak panel ("Peak: channel;maximum  "), in order.
    std::vector<double> PeaksShown() const {
        std::vector<double> peaks;
        for (const QString& line : rig.Context.Trace.filter(QStringLiteral("Info PEAK Peak: ")))
            peaks.push_back(line.section(QLatin1Char(';'), 1).trimmed().toDouble());
        return peaks;
    }
    // A run that ends by itself at its peak preset: the tick that shows the maximum at the preset
    // halts the card on the next, and the one after sees it stopped; the run does not end before.
    static void ExpectEndsTwoTicksAfterThePreset(const std::vector<double>& peaks, double preset) {
        const auto reached = std::find_if(peaks.begin(), peaks.end(), [preset](double p) { return p >= preset; });
        ASSERT_NE(reached, peaks.end()) << "the run ended before its peak reached " << preset;
        EXPECT_GE(reached - peaks.begin(), 3) << "a preset this high takes a few ticks";
        EXPECT_EQ(peaks.end() - reached, 3) << "ticks shown from the one that reached the preset to the end";
    }
    // How often the run drew the live curve, and how often it wrote the peak panel.
    int ActivePlots() { return rig.Graph.PlotNamed(QStringLiteral("Active")).PlotCalls; }
    qsizetype PeakPanels() const { return rig.Context.Trace.filter(QStringLiteral("Info PEAK ")).size(); }
    // A live view follows the counts on its period of the clock (and once at the end), however
    // many passes the run's poll makes meanwhile: the fake host's passes are 1 ms apart.
    void ExpectAtMostOneRedrawAPeriod(qint64 count, qint64 periodMs, const char* what) const {
        EXPECT_GE(count, 1) << what;
        EXPECT_LE(count, clock.MonotonicMs() / periodMs + 2) << what << " over " << clock.MonotonicMs() << " ms";
    }

    // Starts a run that would not end by itself and asks Stop at 5 s of the clock: the run ends
    // within a second of it, having drawn its curve and peak panel at most once a period.
    template <class M>
    void ExpectStopWithinASecondAndRedrawsOnTheTick(M& m, qint64 periodMs) {
        qint64 stoppedAt = -1;
        onYield = [&] {
            if (stoppedAt < 0 && clock.MonotonicMs() >= 5000) {
                stoppedAt = clock.MonotonicMs();
                m.Stop();
            }
        };
        m.Start();
        onYield = nullptr;
        ASSERT_GE(stoppedAt, 0);
        EXPECT_LT(clock.MonotonicMs() - stoppedAt, 1000);
        ExpectAtMostOneRedrawAPeriod(ActivePlots(), periodMs, "curve");
        ExpectAtMostOneRedrawAPeriod(PeakPanels(), periodMs, "peak panel");
    }

    // The run's end on the bars before its box: every line of `shown` is traced before the box,
    // and after it nothing changes the status bar, the information bar or the tools.
    void ExpectTheBarsShowTheEndBeforeTheBox(const QString& box, const QStringList& shown) const {
        const QStringList& trace = rig.Context.Trace;
        const qsizetype at = trace.indexOf(QStringLiteral("Box ") + box);
        ASSERT_GE(at, 0) << trace.join('\n').toStdString();
        const QStringList before = trace.mid(0, at);
        for (const QString& line : shown) EXPECT_TRUE(before.contains(line)) << line.toStdString() << " before the box";
        for (const QString& line : trace.mid(at + 1))
            for (const char* bar : {"Status ", "Info ", "Panel", "UpdateInfoBar", "UpdateToolsStop", "UpdateStatusBar"})
                EXPECT_FALSE(line.startsWith(QLatin1String(bar))) << line.toStdString() << " after the box";
    }

    TestHome home;
    BoxTracingPrompt prompt;
    FakeClock clock;
    ModeRig rig;
    int yields = 0;
    std::function<void()> onYield;
};

// ---- The counter board ------------------------------------------------------------------------

TEST(McsCounterValues, ChannelClockSyncPulseAndTrain) {
    struct Case {
        qint32 dwell;
        const char* units;
        quint32 half;
    };
    for (const Case& k : {Case{500, "ns", 20}, Case{1, "us", 40}, Case{10, "ms", 400000}, Case{2, "s", 80000000},
                          Case{30, "ns", 1}, Case{500, "minutes", 20}})
        EXPECT_EQ(McsMode::HalfPeriodTicks(k.dwell, QString::fromLatin1(k.units)), k.half) << k.dwell << k.units;
    // The sync delay is at least 2 ticks of the 20 MHz timebase.
    for (auto [ms, ticks] : {std::pair{0.0, 2u}, std::pair{0.00005, 2u}, std::pair{0.05, 1000u}, std::pair{1.0, 20000u}})
        EXPECT_EQ(McsMode::SyncDelayTicks(ms), ticks) << ms;
    EXPECT_EQ(McsMode::SyncWidthTicks(0.1), 2000u);
    EXPECT_EQ(McsMode::BetweenTicks(50, 0.5), (std::pair<quint32, quint32>{1000, 1000}));
    EXPECT_EQ(McsMode::BetweenTicks(100, 0.25), (std::pair<quint32, quint32>{250, 750}));
    EXPECT_EQ(McsMode::HubDisplayLine(5, false), QStringLiteral("Mode=MCS             Delay=5ns  BVED=off"));
    EXPECT_EQ(McsMode::HubDisplayLine(100, true), QStringLiteral("Mode=MCS             Delay=100n BVED=on "));
    EXPECT_EQ(McsMode::HubDisplayLine(100, true).size(), 40);
}

TEST(McsCounterValues, EveryChannelAccumulatesItsDifferenceChannelOneFromZero) {
    VbArray<float> curve(1, 4);
    curve(1) = 1;
    McsMode::Accumulate(curve, {3, 5, 9, 9});
    EXPECT_EQ(curve.Values(), (std::vector<float>{4, 2, 4, 0}));
}

class CounterBoardMcs : public McsModes {
protected:
    void SetUp() override {
        McsModes::SetUp();
        board.SetSignalRate(51580, 1e8);   // 50 counts in each 500 ns channel
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        const QString s = QStringLiteral("Settings\\MCS");
        Save(s, "Channels", 16);
        Save(s, "DwellTime", 500);
        Save(s, "DwellUnits", "ns");
        Save(s, "Sweeps", 10);
        mode.Init(QStringLiteral("MCS Lifetime"), 0);
    }
    // The measurement set up again after a change of its settings.
    quint32 Route(quint32 signal) const { return board.Route(signal).value_or(0); }
    void Rebuild() {
        rig.Keeper.Clear();   // empties the tree as well
        mode.Init(QStringLiteral("MCS Lifetime"), 6);
    }
    // The measurement set up again with sweeps of `channels` channels of `dwell` `units`.
    void RebuildWithSweeps(qint32 channels, qint32 dwell, const char* units, qint32 sweeps) {
        const QString s = QStringLiteral("Settings\\MCS");
        Save(s, "Channels", channels);
        Save(s, "DwellTime", dwell);
        Save(s, "DwellUnits", units);
        Save(s, "Sweeps", sweeps);
        Rebuild();
    }
    SimCounterBoard board{1};
    McsMode mode{rig.Context, ModeTable::RowOf(6)};
};

TEST_F(CounterBoardMcs, SetUpGivesOneEmptyDecayWithTheSettings) {
    auto item = Item();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->MCS_lChannels, 16);
    EXPECT_EQ(item->MCS_lSweeps, 10);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 10);
    EXPECT_EQ(item->MCS_sDwellUnits, QStringLiteral("ns"));
    EXPECT_FALSE(item->DataValid());
    EXPECT_EQ(mode.Number(), 6);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitHardwareTree")));
}

TEST_F(CounterBoardMcs, ARunAddsEverySweepAndEndsComplete) {
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->MCS_lSweepsComplete, 10);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 0);
    const VbArray<float> d = item->Data();
    EXPECT_EQ(d(1), 250.0f);     // the first edge comes half a period after the start
    EXPECT_EQ(d(2), 500.0f);
    EXPECT_EQ(d(16), 500.0f);
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("MCS measurement complete"), QStringLiteral("Total sum of counts is 7750")}));
    EXPECT_EQ(rig.Objects.Optics.Calls.List.count(QStringLiteral("SetShutter(2)")), 1);
    EXPECT_TRUE(rig.Objects.Optics.Calls.List.contains(QStringLiteral("CloseCCDshutter")));
    // The run's bracket, in order.
    const qsizetype begin = rig.Context.Trace.indexOf(QStringLiteral("UpdateToolsStart"));
    const qsizetype end = rig.Context.Trace.indexOf(QStringLiteral("Status Ready inset HIGREENLED"));
    EXPECT_GE(begin, 0);
    EXPECT_GT(end, begin);
    // Start on the complete item is refused and changes nothing.
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement is complete, acquisition cannot continue."));
    EXPECT_EQ(item->MCS_lSweepsComplete, 10);
}

// The counter board's run, too, ends on the bars before its box says it is complete.
TEST_F(CounterBoardMcs, TheCompleteBoxComesOverABarThatShowsTheRunsEnd) {
    rig.Context.Trace.clear();
    prompt.Trace = &rig.Context.Trace;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    ExpectTheBarsShowTheEndBeforeTheBox(QStringLiteral("MCS measurement complete"),
                                        {QStringLiteral("UpdateInfoBar"), QStringLiteral("UpdateToolsStop"),
                                         QStringLiteral("Status Ready inset HIGREENLED")});
}

TEST_F(CounterBoardMcs, TheCountersAreProgrammedForTheDwellAndTheSyncPulse) {
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    const auto has = [this](const QString& routine, std::vector<qint64> args) {
        for (const auto& call : board.Calls())
            if (call.Routine == routine && call.Args == args) return true;
        return false;
    };
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Change_Parameter"), {13300, 13500, 20}));
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Change_Parameter"), {13300, 13600, 20}));
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Change_Parameter"), {13300, 33700, 50660}));
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Change_Parameter"), {13360, 13500, 2}));      // delay 0 ms: 2 ticks
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Change_Parameter"), {13360, 13600, 2000}));   // 0.1 ms wide
    EXPECT_TRUE(has(QStringLiteral("GPCTR_Config_Buffer"), {13320, 0, 16}));            // TAC stops: counter 3
}

TEST_F(CounterBoardMcs, HandshakeUsesTheShortestDelaySlaveGivesNoSyncPulseAndTheTrainRunsBetween) {
    const auto counter7 = [this](quint32 parameter) {
        std::vector<qint64> values;
        for (const auto& call : board.Calls())
            if (call.Routine == QLatin1String("GPCTR_Change_Parameter") && call.Args[0] == 13360 && call.Args[1] == parameter)
                values.push_back(call.Args[2]);
        return values;
    };
    Save(QStringLiteral("Settings\\MCS"), "SyncOutDelay", 0.05);
    Save(QStringLiteral("Settings\\MCS"), "Mode", 0);
    Item()->MCS_lSweeps = Item()->MCS_lSweepsRemaining = 1;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(counter7(13500), (std::vector<qint64>{2}));      // handshake: 0.05 ms is not used
    EXPECT_EQ(Route(51150), 50490u);                            // started from the TAC start

    Save(QStringLiteral("Settings\\MCS"), "Mode", 2);
    Rebuild();
    Item()->MCS_lSweeps = Item()->MCS_lSweepsRemaining = 1;
    board.ClearCalls();
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_TRUE(counter7(13500).empty());                       // slave: no pulse of its own

    board.ClearCalls();
    McsMode::MCSStartSyncOutBetween();
    EXPECT_EQ(counter7(33700), (std::vector<qint64>{19200}));  // the 100 kHz timebase
    EXPECT_EQ(counter7(13500), (std::vector<qint64>{1000}));
    EXPECT_EQ(counter7(13600), (std::vector<qint64>{1000}));
}

TEST_F(CounterBoardMcs, TheStoredBetweenSweepsSwitchStartsTheTrainAndMovesTheRateMeters) {
    Save(QStringLiteral("Settings\\MCS"), "SyncOutBetween", "True");
    Save(QStringLiteral("Settings\\MCS"), "CountMode", 1);
    rig.Context.RateMetersOn = true;
    board.ClearCalls();
    Rebuild();
    EXPECT_EQ(rig.Context.Mcs().iMCSCountMode, 1);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("StartRateMeters 2")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("RatePanel RATE2 Start Rate: 0 1")));
    bool train = false;
    for (const auto& call : board.Calls())
        train |= call.Routine == QLatin1String("GPCTR_Set_Application") && call.Args == std::vector<qint64>{13360, 29600};
    EXPECT_TRUE(train);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("SyncOutBetween"), QString()),
              QStringLiteral("True"));
}

TEST_F(CounterBoardMcs, StopKeepsTheSweepsToDoAndStartContinues) {
    onYield = [this] {
        if (Item()->MCS_lSweepsComplete == 3) mode.Stop();   // in the fourth sweep: it is dropped
    };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Total sum of counts is 2325")}));
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->MCS_lSweepsComplete, 3);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 7);
    EXPECT_EQ(item->Data()(2), 150.0f);

    onYield = nullptr;
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(item->MCS_lSweepsComplete, 10);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 0);
    EXPECT_EQ(item->Data()(2), 500.0f);
    EXPECT_EQ(Boxes().front(), QStringLiteral("MCS measurement complete"));
}

TEST_F(CounterBoardMcs, TheErrorPathStoresWhatItHasAndNeverSaysComplete) {
    onYield = [this] {
        if (Item()->MCS_lSweepsComplete == 2) throw AppError(6, QStringLiteral("test"), QStringLiteral("Overflow"));
    };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Total sum of counts is 1550")}));
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->MCS_lSweepsComplete, 2);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 8);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
}

// A board whose buffer read can be told to fail once, after reading all it has.
class ReadFaultBoard : public SimCounterBoard {
public:
    using SimCounterBoard::SimCounterBoard;
    int failRead = -1;   // the read (from 1) that returns an error
    int reads = 0;
    qint16 GPCTR_Read_Buffer(qint16 device, quint32 counter, quint32 readMode, qint32 readOffset, quint32 count,
                             double timeoutSeconds, quint32& read, std::vector<quint32>& buffer) override {
        const qint16 s = SimCounterBoard::GPCTR_Read_Buffer(device, counter, readMode, readOffset, count, timeoutSeconds, read, buffer);
        return ++reads == failRead ? MNIDAQ::InvalidValue : s;
    }
};

// Sweeps of 16 channels of 1 ms (100 counts each, the first channel half of that): a sweep
// whose watch fails midway comes back short, or whose read fails, is dropped and done again;
// none of it reaches the curve.
TEST_F(CounterBoardMcs, ASweepCutShortOrReadInErrorIsDroppedAndDoneAgain) {
    ReadFaultBoard faulty{1};
    MNIDAQ::InstallBoard(&faulty);
    faulty.SetSignalRate(51580, 1e5);
    Save(QStringLiteral("Settings\\MCS"), "DwellTime", 1);
    Save(QStringLiteral("Settings\\MCS"), "DwellUnits", "ms");
    Save(QStringLiteral("Settings\\MCS"), "Sweeps", 4);
    struct Case {
        const char* what;
        int failWatchAtYield;   // the watch after this yield fails (-1: none)
        int failRead;           // this read fails (-1: none)
        const char* dropLine;
    };
    const Case cases[] = {
        // Yield 24 falls in the second sweep, some 8 ms in: the wait ends with 8 channels latched.
        {"watch", 24, -1, "AFMain.StartMCS: sweep dropped, the buffer read returned -10800 with 8 of 16 channels"},
        {"read", -1, 3, "AFMain.StartMCS: sweep dropped, the buffer read returned -10003 with 16 of 16 channels"},
    };
    for (const Case& k : cases) {
        Rebuild();
        faulty.failRead = k.failRead;
        faulty.reads = 0;
        faulty.ClearCalls();
        yields = 0;
        onYield = [&] {
            if (yields == k.failWatchAtYield) faulty.FailNextCall(MNIDAQ::TimedOut);
        };
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);
        mode.Start();
        auto item = Item();
        EXPECT_EQ(item->MCS_lSweepsComplete, 4) << k.what;
        EXPECT_EQ(item->MCS_lSweepsRemaining, 0) << k.what;
        const VbArray<float> d = item->Data();
        EXPECT_EQ(d(1), 200.0f) << k.what;
        for (qint32 ch = 2; ch <= 16; ++ch) EXPECT_EQ(d(ch), 400.0f) << k.what << " channel " << ch;
        EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("MCS measurement complete"), QStringLiteral("Total sum of counts is 6200")}))
            << k.what;
        EXPECT_TRUE(LogHas(TestLogLines(), QString::fromLatin1(k.dropLine))) << k.what;
        int reads = 0;
        for (const auto& call : faulty.Calls()) reads += call.Routine == QLatin1String("GPCTR_Read_Buffer");
        EXPECT_EQ(reads, 5) << k.what;   // four sweeps and the one dropped
    }
}

// A board that fails every sweep does not keep the run going for ever: after five in a row the
// run ends with a box, keeping what it had added and the sweeps still to do.
TEST_F(CounterBoardMcs, ABoardFailingEverySweepEndsTheRunAndKeepsTheData) {
    Save(QStringLiteral("Settings\\MCS"), "DwellTime", 1);
    Save(QStringLiteral("Settings\\MCS"), "DwellUnits", "ms");
    board.SetSignalRate(51580, 1e5);
    Rebuild();
    // Two good sweeps, then the watch fails a millisecond or two into every sweep (once: the
    // calls after it go through).
    onYield = [this] {
        int reads = 0;
        for (const auto& call : board.Calls()) reads += call.Routine == QLatin1String("GPCTR_Read_Buffer");
        const auto& last = board.Calls().back();
        if (reads >= 2 && last.Routine == QLatin1String("GPCTR_Watch") && last.Status == MNIDAQ::NoError)
            board.FailNextCall(MNIDAQ::TimedOut);
    };
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    EXPECT_EQ(item->MCS_lSweepsComplete, 2);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 8);
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->Data()(5), 200.0f);
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("The counter board failed to deliver 5 sweeps in a row.\n\n"
                                                   "The MCS measurement stops; the sweeps added so far are kept."),
                                    QStringLiteral("Total sum of counts is 3100")}));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
}

TEST_F(CounterBoardMcs, APeakPresetWithTheCursorOutsideTheChannelsTestsTheMaximum) {
    rig.Graph.Cursor(QStringLiteral("Active")).SetPosition(5000, 0);
    Item()->MCS_lPeakPreset = 100;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes().front(), QStringLiteral("MCS peak preset reached."));
    EXPECT_EQ(Item()->MCS_lSweepsComplete, 2);
    EXPECT_EQ(Item()->MCS_lSweepsRemaining, 8);
}

TEST_F(CounterBoardMcs, ARateLimitOfZeroIsNoLimit) {
    Save(QStringLiteral("Settings\\MCS"), "fRateLimit", "True");
    Save(QStringLiteral("Settings\\MCS"), "iRateLimit", 0);
    Rebuild();
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Item()->MCS_lSweepsComplete, 10);
    // Two polls of 1 ms a sweep, none spent waiting: a limit would space the sweeps 25 ms apart.
    EXPECT_LE(clock.MonotonicMs(), 20);
}

// Sweeps of a few microseconds come one a poll: the curve and the panels are drawn on the
// clock, and the last drawing shows what the item holds at the end.
TEST_F(CounterBoardMcs, TheLiveViewsFollowTheClockAndEndOnTheStoredCurve) {
    Save(QStringLiteral("Settings\\MCS"), "Sweeps", 2000);
    Rebuild();
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    ASSERT_EQ(item->MCS_lSweepsComplete, 2000);
    ExpectAtMostOneRedrawAPeriod(ActivePlots(), McsRun::RedrawMs, "curve");
    ExpectAtMostOneRedrawAPeriod(PeakPanels(), McsRun::RedrawMs, "peak panel");
    const VbArray<float> d = item->Data();
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).YData(), std::vector<double>(d.Values().begin(), d.Values().end()));
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("Info RT ")).last(), QStringLiteral("Info RT Sweeps elapsed: 2000 of 2000  "));
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("Info PEAK ")).last(), QStringLiteral("Info PEAK Peak: 2;100000  "));
}

TEST(McsCounterValues, ASweepsWaitSleepsNoLongerThanTheSweepHasToGo) {
    for (auto [leftNs, ms] : {std::pair<qint64, int>{-3'000'000, 0}, {0, 0}, {999'999, 0}, {1'000'000, 1},
                              {2'500'000, 2}, {1'000'000'000, WaitUntil::PollIntervalMs}})
        EXPECT_EQ(McsMode::SweepWaitMs(leftNs), ms) << leftNs;
}

TEST_F(CounterBoardMcs, TheBoardIsReArmedAsItsSweepEndsNotAtTheNextPoll) {
    // 2,000 channels of 1 us: sweeps of 2 ms, the fake host's passes 1 ms apart.
    RebuildWithSweeps(2000, 1, "us", 3);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    ASSERT_EQ(Item()->MCS_lSweepsComplete, 3);
    const std::vector<int>& limits = rig.Context.YieldLimits;
    ASSERT_FALSE(limits.empty());
    EXPECT_EQ(*std::max_element(limits.begin(), limits.end()), 2);
    EXPECT_EQ(std::count(limits.begin(), limits.end(), 0), 3) << "the wait that sees a sweep done does not sleep";
}

TEST_F(CounterBoardMcs, TheSimulatedSampleShowsItsLongLifetime) {
    // The board's MCS input as the program wires it: the simulated sample's sweeps.
    SimCounterBoard sample{1};
    sample.SetSweepSource([](quint32 input, double channelNs, int channels) {
        Sim::SimParameters p;
        p.Sample.LongLifetimeUs = 20.0;
        p.Sample.LongYield = 2000.0;
        return input == 51580 ? Sim::SweepExpectedCounts(p, channelNs, channels) : std::vector<double>{};
    });
    MNIDAQ::InstallBoard(&sample);
    RebuildWithSweeps(256, 1, "us", 3000);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    const VbArray<float> d = Item()->Data();
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (qint32 i = 3; i <= 80; ++i) {
        const double x = i * 1000.0, y = std::log(std::max(1.0f, d(i)));
        sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
    }
    const double tau = -1.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
    EXPECT_NEAR(tau, 20000.0, 20000.0 * 0.05);
    // The quick estimate of the end of the run gives that lifetime, in the sweep's time.
    EXPECT_NEAR(Item()->Lifetime(), 20000.0, 20000.0 * 0.15);
    const QString shown = QStringLiteral("Info LIFETIME Lifetime estimate: ") + MGlobals::FormatTime(Item()->Lifetime(), 2);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("us"))) << shown.toStdString();
    EXPECT_TRUE(rig.Context.Trace.contains(shown)) << rig.Context.Trace.join('\n').toStdString();
    // A click on the decay after another item shows it again.
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("ROOT")), false);
    rig.Context.Trace.clear();
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    EXPECT_TRUE(rig.Context.Trace.contains(shown)) << rig.Context.Trace.join('\n').toStdString();
}

// ---- The fast multiscaler cards ---------------------------------------------------------------

class FastMcs : public McsModes {
protected:
    void SetUp() override {
        McsModes::SetUp();
        MP788x::InstallLibrary(MP788x::Card::P7887, &p87);
        rig.Context.McsValues.fastMCSmode = 2;
        const QString s = QStringLiteral("Settings\\FastMCS");
        Save(s, "DwellIndex", 10);    // 256 ns
        Save(s, "DwellUnits", "ns");
        Save(s, "Range", 64);
        Save(s, "Sweeps", 2000);
        mode.Init(QStringLiteral("Fast MCS"), 0);
    }
    SimP788x p87{MP788x::Card::P7887};
    FastMcsMode mode{rig.Context, ModeTable::RowOf(10)};
    static constexpr qint32 PeakPresetOfSomeTicks = 2000;
};

TEST_F(FastMcs, SetUpHandsTheRecordsToTheCard) {
    auto item = Item();
    EXPECT_EQ(item->FMCS_iDwellIndex, 10);
    EXPECT_EQ(item->FMCS_iRange, 64);
    EXPECT_EQ(item->FMCS_lSweepsRemaining, 2000);
    EXPECT_EQ(p87.Gen(0).Range(), 64);
    EXPECT_EQ(p87.Gen(0).DwellIndex(), 10);
    EXPECT_EQ(p87.Pre(0).Sweeps(), 2000);
    EXPECT_EQ(p87.Calls().back().Routine, QStringLiteral("SetP87"));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("RateBar 0")));
    // The library filled the board record in, and the log gives its serial number.
    MP788x::Record board;
    board.Bytes() = mode.CardRecords().Board;
    EXPECT_EQ(board.Int32(8), SimP788x::SerialNumber(0));
    EXPECT_TRUE(LogHas(TestLogLines(), QStringLiteral("AFMain.InitFastMCSCard: Board serial # = 7800, SetP87 lRet = 0")));
}

TEST_F(FastMcs, ARunEndsAtTheSweepPresetAndClosesTheShutter) {
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    auto item = Item();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Fast MCS measurement complete.")}));
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->FMCS_lSweepsRemaining, 0);
    const VbArray<float> d = item->Data();
    EXPECT_EQ(d.LBound(), 1);
    EXPECT_EQ(d.UBound(), 64);
    EXPECT_GT(std::accumulate(d.Values().begin(), d.Values().end(), 0.0), 0.0);
    EXPECT_EQ(rig.Objects.Optics.Calls.List.back(), QStringLiteral("SetShutter(3)"));
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement is already complete."));
}

// The box that says the measurement is complete comes over a bar that shows the run ended:
// "Ready", the tools of an idle program (Stop released) and the last sweeps.
TEST_F(FastMcs, TheCompleteBoxComesOverABarThatShowsTheRunsEnd) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 20;
    rig.Context.Trace.clear();
    prompt.Trace = &rig.Context.Trace;
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    ExpectTheBarsShowTheEndBeforeTheBox(QStringLiteral("Fast MCS measurement complete."),
                                        {QStringLiteral("Info RT Sweep: 20 of 20  "), QStringLiteral("UpdateToolsStop"),
                                         QStringLiteral("Status Ready inset HIGREENLED")});
}

TEST_F(FastMcs, StopKeepsTheRemainingSweepsAndStartContinuesTheCardsData) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
    onYield = [this] {
        if (yields == 300) mode.Stop();
    };
    mode.Start();
    auto item = Item();
    EXPECT_TRUE(Boxes().isEmpty());
    const qint32 left = item->FMCS_lSweepsRemaining;
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 1000000);
    const double first = DataSum();
    EXPECT_GT(first, 0.0);
    onYield = [this] {
        if (yields == 600) mode.Stop();
    };
    p87.ClearCalls();
    mode.Start();
    EXPECT_LT(item->FMCS_lSweepsRemaining, left);
    EXPECT_GT(DataSum(), first);
    // Continued, not erased afresh: the card kept the counts (start with data kept).
    EXPECT_NE(std::find_if(p87.Calls().begin(), p87.Calls().end(), [](const auto& k) { return k.Routine == "StartP87"; }),
              p87.Calls().end());
}

// The card fills its buffer on its own: the run draws it and searches its peak on the status
// tick, not on every poll, and a Stop ends the run within a second.
TEST_F(FastMcs, TheBufferIsDrawnOnTheStatusTickAndStopEndsTheRunWithinASecond) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
    ExpectStopWithinASecondAndRedrawsOnTheTick(mode, 250);
    const VbArray<float> d = Item()->Data();
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).YData(), std::vector<double>(d.Values().begin(), d.Values().end()));
}

TEST_F(FastMcs, WithoutASweepPresetNothingRemainsAndStartMayGoOn) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 0;
    onYield = [this] {
        if (yields % 300 == 0) mode.Stop();
    };
    mode.Start();
    EXPECT_EQ(Item()->FMCS_lSweepsRemaining, 0);
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_TRUE(Boxes().isEmpty());
    mode.Start();   // no refusal: a measurement without a preset is never complete
    EXPECT_TRUE(Boxes().isEmpty());
}

// Abort and Finish end the run as Stop does: the card is halted, the counts so far are kept.
TEST_F(FastMcs, AbortAndFinishHaltTheCardAsStopDoes) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "Finish");
        // The second round continues the first's measurement.
        if (abort) Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
        const qint64 from = clock.MonotonicMs();
        qint64 commandAt = -1;
        onYield = [&] {
            if (commandAt < 0 && clock.MonotonicMs() >= from + 300) {
                commandAt = clock.MonotonicMs();
                abort ? mode.Abort() : mode.Finish();
            }
            // The card is let go well after the command, so that a run deaf to it ends too.
            if (clock.MonotonicMs() == from + 100000) mode.Stop();
        };
        mode.Start();
        ASSERT_GE(commandAt, 0);
        EXPECT_LT(clock.MonotonicMs() - commandAt, 1000) << "the run went on after the command";
        EXPECT_TRUE(Item()->DataValid());
        EXPECT_GT(Item()->FMCS_lSweepsRemaining, 0);
    }
}

// A card that takes its halt and goes on sweeping would hold the program for good: the run
// gives it a grace time, then ends with the counts so far and says so.
TEST_F(FastMcs, ACardThatIgnoresItsHaltEndsTheRunAfterTheGraceWithABox) {
    // While deaf, the card answers its halt with success and goes on.
    struct DeafP788x : SimP788x {
        using SimP788x::SimP788x;
        bool Deaf = true;
        qint32 Halt(qint32 device) override { return Deaf ? 0 : SimP788x::Halt(device); }
    } deaf{MP788x::Card::P7887};
    MP788x::InstallLibrary(MP788x::Card::P7887, &deaf);
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
    qint64 haltedAt = -1;
    onYield = [&] {
        if (yields == 300) {
            mode.Stop();
            haltedAt = clock.MonotonicMs();
        }
        // A run without the bound is let go a minute on, so that the test ends.
        if (haltedAt >= 0 && clock.MonotonicMs() - haltedAt == 60000) {
            deaf.Deaf = false;
            mode.Stop();
        }
    };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    deaf.Deaf = false;
    mode.Stop();
    MP788x::InstallLibrary(MP788x::Card::P7887, &p87);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The Fast MCS card did not stop when asked; the counts so far are kept.")));
    EXPECT_GE(clock.MonotonicMs() - haltedAt, FastMcsAcquisition::StopGraceMs);
    EXPECT_LT(clock.MonotonicMs() - haltedAt, FastMcsAcquisition::StopGraceMs + 1000);
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_GT(DataSum(), 0.0);
    EXPECT_GT(Item()->FMCS_lSweepsRemaining, 0);
}

// A peak preset ends the run by itself, without a Stop: the card is halted once the maximum
// reaches the preset, the counts so far are kept with the sweeps still to do, and nothing says
// the measurement is complete.
TEST_F(FastMcs, APeakPresetEndsTheRunByItselfAtThePreset) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
    Item()->FMCS_lPeakPreset = PeakPresetOfSomeTicks;
    mode.Start();
    auto item = Item();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(item->DataValid());
    EXPECT_GT(item->FMCS_lSweepsRemaining, 0);
    EXPECT_LT(item->FMCS_lSweepsRemaining, 1000000);
    const VbArray<float> d = item->Data();
    EXPECT_GE(*std::max_element(d.begin(), d.end()), float(PeakPresetOfSomeTicks));
    ExpectEndsTwoTicksAfterThePreset(PeaksShown(), PeakPresetOfSomeTicks);
    EXPECT_EQ(p87.Running(0), false);
}

TEST_F(FastMcs, AFailedEraseLeavesTheCardAndStoresNothing) {
    p87.FailNextCall(-3);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("There is a problem with the P7886/7/8 card, please save your data and restart Kestrova.")}));
    EXPECT_FALSE(Item()->DataValid());
    EXPECT_TRUE(p87.Left());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
    EXPECT_EQ(rig.Tree.Image(rig.Context.TreeStateValue.hCurrentItem), QStringLiteral("CROSS"));
}

// An item that holds an earlier run's counts keeps them, and its icon says so, after a failed
// erase.
TEST_F(FastMcs, AFailedEraseOnAnItemWithCountsKeepsItsDataIcon) {
    Item()->FMCS_lSweeps = Item()->FMCS_lSweepsRemaining = 1000000;
    onYield = [this] {
        if (yields == 300) mode.Stop();
    };
    mode.Start();
    const double first = DataSum();
    ASSERT_GT(first, 0.0);
    onYield = nullptr;
    p87.FailNextCall(-3);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_EQ(DataSum(), first);
    EXPECT_EQ(rig.Tree.Image(rig.Context.TreeStateValue.hCurrentItem), QStringLiteral("TICK"));
}

TEST_F(FastMcs, TheBoundBufferIsNeverReallocatedDuringARun) {
    FastMcsAcquisition run(rig.Context, 2, false, rig.Context.McsValues.alFMCSData);
    std::vector<const qint32*> seen;
    run.WhilePolling = [&] { seen.push_back(run.BufferAddress()); };
    FastMcsAcquisition::Request q;
    q.DwellIndex = 10;
    q.Range = 64;
    q.SweepPreset = 1000;
    const FastMcsAcquisition::Result r = run.Run(q);
    ASSERT_GT(seen.size(), 10u);
    for (const qint32* p : seen) EXPECT_EQ(p, seen.front());
    EXPECT_EQ(r.Sweeps, 1000.0);
    // The card counted into that very buffer, and only its 64 channels.
    EXPECT_EQ(run.Buffer().size(), 64u);
    EXPECT_EQ(std::accumulate(run.Buffer().begin(), run.Buffer().end(), 0.0),
              std::accumulate(r.Curve.Values().begin(), r.Curve.Values().end(), 0.0));
}

TEST_F(FastMcs, OneMappingAcquisitionTakesTheSettingsAndReturnsItsHistogram) {
    CTreeItem point;
    const VbArray<float> d = FastMcsAcquisition::StartFastMCSSingleAcq(rig.Context, point, 500, 0);
    ASSERT_TRUE(d.IsDimensioned());
    EXPECT_EQ(d.LBound(), 1);
    EXPECT_EQ(d.UBound(), 64);
    EXPECT_EQ(point.FMCS_iDwellIndex, 10);
    EXPECT_EQ(point.FMCS_iRange, 64);
    EXPECT_EQ(point.FMCS_lSweeps, 500);
    EXPECT_EQ(point.FMCS_lSweepsRemaining, 0);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("MeasurementTree 0")));
    // A failed erase: its box, and an empty histogram.
    p87.FailNextCall(-3);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(FastMcsAcquisition::StartFastMCSSingleAcq(rig.Context, point, 500, 0).IsDimensioned());
}

// A map point on the fast MCS card with only a peak preset (no sweeps) is bounded as the TCSPC
// card's map bounds its peak-only points: an hour, then the card is halted, a box says so and
// the scan stops.
TEST_F(FastMcs, AMapPointWithOnlyAPeakPresetEndsAfterAnHourWithABox) {
    const qint64 start = clock.MonotonicMs();
    onYield = [&] {
        clock.AdvanceMs(999);
        // A point without the bound is stopped two hours on, so that the test ends.
        if (clock.MonotonicMs() - start > 2 * CardMappingAcquisition::PeakOnlyTimeoutMs)
            rig.Context.McsValues.fStopFastMCSMapping = true;
    };
    rig.Context.McsValues.fStopFastMCSMapping = false;
    CTreeItem point;
    prompt.QueueMsgBox(Ui::OK);
    FastMcsMappingAcquisition acquisition(rig.Context);
    EXPECT_EQ(acquisition.AcquirePrompt(0, point, 0, 2000000000), MappingAcquisition::Result::Failed);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("The acquisition did not end within 3600 s; the microscope scan stops.")});
    EXPECT_GE(clock.MonotonicMs() - start, CardMappingAcquisition::PeakOnlyTimeoutMs);
    EXPECT_LT(clock.MonotonicMs() - start, CardMappingAcquisition::PeakOnlyTimeoutMs + 60000);
    EXPECT_FALSE(point.DataValid());
    EXPECT_FALSE(p87.Running(0)) << "the card was halted";
}

TEST(FastMcsTables, CalibrationAndUnits) {
    EXPECT_EQ(FastMcsAcquisition::GetFastMCSCal(2, 0), 0.25f);
    EXPECT_EQ(FastMcsAcquisition::GetFastMCSCal(1, 0), 2.0f);
    EXPECT_EQ(FastMcsAcquisition::GetFastMCSCal(2, 10), 256.0f);
    EXPECT_EQ(FastMcsAcquisition::GetFastMCSCal(3, 10), 2048.0f);
    struct Case {
        qint32 index;
        const char* units;
        qint32 card;
        bool fits;
    };
    for (const Case& k : {Case{12, "us", 2, true}, Case{12, "us", 3, true}, Case{9, "ns", 2, true}, Case{9, "ns", 3, false},
                          Case{0, "ns", 2, false}, Case{0, "ps", 2, true}, Case{0, "ps", 1, false}, Case{38, "s", 2, true},
                          Case{36, "s", 3, false}})
        EXPECT_EQ(FastMcsAcquisition::DwellIndexFitsUnits(k.index, QString::fromLatin1(k.units), k.card), k.fits)
            << k.index << k.units << k.card;
}

TEST(FastMcsTables, TheRecordsBytes) {
    using R = FastMcsAcquisition::Records;
    const R p86 = FastMcsAcquisition::FillRecords(1, 1024, 3, 500, 9, R());
    EXPECT_EQ(p86.Acquisition.Size(), 44);
    EXPECT_EQ(p86.Acquisition.Int32(0), 1024);
    EXPECT_EQ(p86.Acquisition.Int32(4), 3);
    EXPECT_EQ(p86.Acquisition.Int32(12), 1024);
    EXPECT_EQ(p86.Acquisition.Int32(16), 0);
    EXPECT_EQ(p86.Acquisition.Int32(28), 1);
    EXPECT_EQ(p86.Sweep.Int32(0), 4);
    EXPECT_EQ(p86.Sweep.Int32(8), 500);
    EXPECT_EQ(p86.Inputs.Int16(0), 9);
    EXPECT_EQ(p86.Inputs.Int16(2), MP7886E::ThresholdToDAC(-0.4));
    EXPECT_EQ(p86.Inputs.Int16(6), MP7886E::LevelToDAC(1.0));
    MP788x::Record board(36);
    board.Bytes() = p86.Board;
    EXPECT_EQ(board.Float64(0), 5e8);
    EXPECT_EQ(board.Int32(16), 3);
    EXPECT_EQ(board.Int32(20), 1024);
    EXPECT_EQ(board.Int32(24), 2);

    R held;
    held.Acquisition = MP788x::GenSetting(52);
    held.Acquisition.SetInt32(24, 0x5A5A5A5A);   // a byte the program does not write
    held.Acquisition.SetInt32(40, 0x11111111);   // on the P7888 the 8 bytes after the Double stay
    const R p88 = FastMcsAcquisition::FillRecords(3, 2048, 0, 10, 0, held);
    EXPECT_EQ(p88.Acquisition.Size(), 52);
    EXPECT_EQ(p88.Acquisition.Int32(16), 128);
    EXPECT_EQ(p88.Acquisition.Int32(24), 0x5A5A5A5A);
    EXPECT_EQ(p88.Acquisition.Int32(40), 0x11111111);
    EXPECT_EQ(p88.Inputs.Int16(6), MP7888::ThresholdToDAC(-0.4));
    const R p87 = FastMcsAcquisition::FillRecords(2, 2048, 0, 10, 0, held);
    EXPECT_EQ(p87.Acquisition.Int32(40), 0);       // the P7887 writes 16 zero bytes at 32
    board.Bytes() = p87.Board;
    EXPECT_EQ(board.Float64(0), 4e9);
    EXPECT_EQ(board.Int32(20), 8192);
}

// ---- The MCA-3 card, simulated run ------------------------------------------------------------

class Mca3Mcs : public McsModes {
protected:
    void SetUp() override {
        McsModes::SetUp();
        const QString s = QStringLiteral("Settings\\MCA3MCS");
        Save(s, "Debug", "True");
        Save(s, "DwellIndex", 2);
        Save(s, "Range", 32);
        Save(s, "Sweeps", 5);
        mode.Init(QStringLiteral("Fast MCS (MCA3)"), 0);
    }
    Mca3McsMode mode{rig.Context, ModeTable::RowOf(12)};
};

TEST_F(Mca3Mcs, TheSimulatedRunCountsOneSweepATickToTheTotal) {
    auto item = Item();
    EXPECT_EQ(item->MCA3MCS_lDwellIndex, 2);   // simulated: the index is kept as stored
    EXPECT_TRUE(rig.Context.McsValues.fMCA3MCSSimulated);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("MCA3 MCS measurement complete.")}));
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 0);
    EXPECT_EQ(item->Data()(1), 5.0f);
    EXPECT_EQ(item->Data()(32), 5.0f);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT Sweep: 5 of 5  ")));
}

TEST_F(Mca3Mcs, StopThenContinueCountsOnToTheTotal) {
    Item()->MCA3MCS_lSweeps = Item()->MCA3MCS_lSweepsRemaining = 10;
    onYield = [this] {
        if (clock.MonotonicNs() > 800 * 1000000LL && clock.MonotonicNs() < 802 * 1000000LL) mode.Stop();
    };
    mode.Start();
    auto item = Item();
    EXPECT_TRUE(Boxes().isEmpty());
    // The tick that saw the stop counted its sweep too.
    EXPECT_EQ(item->MCA3MCS_lSweepsComplete, 4);
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 6);
    EXPECT_EQ(item->Data()(1), 4.0f);
    onYield = nullptr;
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 0);
    EXPECT_EQ(item->Data()(1), 10.0f);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT Sweep: 10 of 10  ")));
}

// ---- The MCA-3 card in MCS mode -----------------------------------------------------------------

class Mca3McsCard : public McsModes {
protected:
    void SetUp() override {
        McsModes::SetUp();
        Mca3LibFactory::Install([] {
            return std::make_unique<SimMca3Lib>([] {
                Sim::SimParameters p;
                p.Sample.LongLifetimeUs = 20.0;
                p.Sample.LongYield = 2000.0;   // 20 long-lived photons a sweep
                p.Seed = 5;
                return p;
            });
        });
        rig.UseCard(3);
        const QString s = QStringLiteral("Settings\\MCA3MCS");
        Save(s, "DwellIndex", 40);   // 1 us a channel
        Save(s, "Range", 256);
        Save(s, "Sweeps", 2000);
        mode.Init(QStringLiteral("Fast MCS (MCA3)"), 0);
    }
    void TearDown() override {
        rig.Context.CardValue = nullptr;
        rig.Card.reset();
        Mca3LibFactory::Install(nullptr);
        McsModes::TearDown();
    }
    Mca3McsMode mode{rig.Context, ModeTable::RowOf(12)};
};

TEST_F(Mca3McsCard, TheCardSumsItsSweepsToThePresetAndShowsTheLongLifetime) {
    IMCA3Driver* mca3 = rig.Card->MCA3Driver();
    ASSERT_TRUE(mca3);
    EXPECT_EQ(mca3->CardMode(), 1);
    EXPECT_EQ(mca3->DwellTimeIndex(), 40);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("MCA3 MCS measurement complete.")}));
    auto item = Item();
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 0);
    EXPECT_EQ(item->MCA3MCS_lSweepsComplete, 2000);
    const VbArray<float> d = item->Data();
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (qint32 i = 4; i <= 70; ++i) {
        const double x = i * 1000.0, y = std::log(std::max(1.0f, d(i)));
        sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
    }
    EXPECT_NEAR(-1.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx)), 20000.0, 20000.0 * 0.05);
    // The end of the run estimates that lifetime from the channels of the card's dwell, past
    // the first channel, where the sample's nanosecond fluorescence stands well above the rest.
    EXPECT_GT(d(1), 2.5f * d(2));
    EXPECT_NEAR(item->Lifetime(), 20000.0, 20000.0 * 0.15);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info LIFETIME Lifetime estimate: ") +
                                           MGlobals::FormatTime(item->Lifetime(), 2)))
        << rig.Context.Trace.join('\n').toStdString();
}

// The box that says the measurement is complete comes over a bar that shows the run ended: the
// sweeps of the item (not those of the tick before the card stopped), the lifetime estimate,
// "Ready" and the tools of an idle program (Stop released).
TEST_F(Mca3McsCard, TheCompleteBoxComesOverABarThatShowsTheRunsEnd) {
    rig.Context.Trace.clear();
    prompt.Trace = &rig.Context.Trace;
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    ASSERT_GT(Item()->Lifetime(), 0.0f);
    ExpectTheBarsShowTheEndBeforeTheBox(
        QStringLiteral("MCA3 MCS measurement complete."),
        {QStringLiteral("Info LIFETIME Lifetime estimate: ") + MGlobals::FormatTime(Item()->Lifetime(), 2),
         QStringLiteral("UpdateInfoBar"), QStringLiteral("UpdateToolsStop"), QStringLiteral("Status Ready inset HIGREENLED")});
}

// The card's poll draws its whole histogram: the run polls it on the display tick, not on every
// pass of its wait, and a Stop ends the run within a second.
TEST_F(Mca3McsCard, TheCardIsPolledOnTheDisplayTickAndStopEndsTheRunWithinASecond) {
    Item()->MCA3MCS_lSweeps = Item()->MCA3MCS_lSweepsRemaining = 1000000;
    ExpectStopWithinASecondAndRedrawsOnTheTick(mode, 250);
    EXPECT_GT(Item()->MCA3MCS_lSweepsComplete, 0);
}

TEST_F(Mca3McsCard, StopThenContinueRunsToTheTotal) {
    onYield = [this] {
        if (yields == 150) mode.Stop();
    };
    mode.Start();
    auto item = Item();
    EXPECT_TRUE(Boxes().isEmpty());
    const qint32 done = item->MCA3MCS_lSweepsComplete;
    EXPECT_GT(done, 0);
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 2000 - done);
    const double first = DataSum();
    onYield = nullptr;
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("MCA3 MCS measurement complete.")}));
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 0);
    EXPECT_EQ(rig.Card->MCA3Driver()->Sweeps(), 2000);   // the total, not the remaining sweeps again
    EXPECT_GT(DataSum(), first);
}

// A peak preset ends the run by itself: with the cursor off the curve (or within 8 channels of
// its ends) the histogram's maximum is tested, with the cursor on it the cursor's channel. The
// counts so far stay in the item with the sweeps still to do.
TEST_F(Mca3McsCard, APeakPresetEndsTheRunByItselfAtTheMaximumOrTheCursorsChannel) {
    constexpr qint32 preset = 20000;
    struct Case {
        double cursorX;
        qint32 tested;   // the channel that must reach the preset; 0: the maximum
    };
    LogSince log;
    const auto logged = [&log](const char* text) { return log.Take().filter(QString::fromLatin1(text)).size() == 1; };
    for (const Case& k : {Case{5000, 0}, Case{4, 0}, Case{40, 40}}) {
        SCOPED_TRACE(k.cursorX);
        log.Take();
        rig.Context.Trace.clear();
        prompt.Clear();
        // A fresh measurement each time (the card is erased at a start without data).
        Item()->SetDataValid(false);
        Item()->MCA3MCS_lSweepsComplete = 0;
        Item()->MCA3MCS_lSweeps = Item()->MCA3MCS_lSweepsRemaining = 1000000;
        Item()->MCA3MCS_lPeakPreset = preset;
        rig.Graph.Cursor(QStringLiteral("Active")).SetPosition(k.cursorX, 0);
        mode.Start();
        auto item = Item();
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_TRUE(item->DataValid());
        EXPECT_GT(item->MCA3MCS_lSweepsRemaining, 0);
        const VbArray<float> d = item->Data();
        const float peak = *std::max_element(d.begin(), d.end());
        if (k.tested == 0) {
            ExpectEndsTwoTicksAfterThePreset(PeaksShown(), preset);
            EXPECT_TRUE(logged("AFMain.StartMCA3MCS: lMax >=peak preset, lMax = "));
        } else {
            // The cursor's channel reached the preset, long after the maximum did; it grew by
            // at most the ticks to the halt.
            const double perTick = d(k.tested) / double(PeaksShown().size());
            EXPECT_GE(d(k.tested), float(preset));
            EXPECT_LE(d(k.tested), preset + 3 * perTick);
            EXPECT_GT(peak, 2.0f * preset);
            EXPECT_TRUE(logged("AFMain.StartMCA3MCS: lMax >=cursor peak preset, lMax = "));
        }
        EXPECT_FALSE(rig.Card->MCA3Driver()->IsRunning());
    }
}

TEST_F(Mca3McsCard, AbortAndFinishHaltTheCardAsStopDoes) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "Finish");
        // The second round continues the first's measurement.
        const int from = yields;
        onYield = [&] {
            if (yields == from + 150) abort ? mode.Abort() : mode.Finish();
        };
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);   // a run deaf to the command goes on to its end and its box
        mode.Start();
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_GT(Item()->MCA3MCS_lSweepsRemaining, 0);
        EXPECT_TRUE(Item()->DataValid());
    }
}

// ---- The MCA-3 card that takes its halt and goes on ---------------------------------------

namespace {
class DeafMca3Lib : public SimMca3Lib {
public:
    using SimMca3Lib::SimMca3Lib;
    // While deaf, the halt is answered without stopping the card.
    qint32 HaltMca3(qint32 card) override { return Deaf ? 0 : SimMca3Lib::HaltMca3(card); }
    static inline bool Deaf = true;
};
} // namespace

TEST_F(McsModes, AnMca3CardThatIgnoresItsHaltEndsTheRunAfterTheGraceWithABox) {
    DeafMca3Lib::Deaf = true;
    Mca3LibFactory::Install([] { return std::make_unique<DeafMca3Lib>(); });
    rig.UseCard(3);
    const QString s = QStringLiteral("Settings\\MCA3MCS");
    Save(s, "DwellIndex", 40);
    Save(s, "Range", 256);
    Save(s, "Sweeps", 0);   // no preset: only the stop ends the run
    Mca3McsMode mode{rig.Context, ModeTable::RowOf(12)};
    mode.Init(QStringLiteral("Fast MCS (MCA3)"), 0);
    qint64 haltedAt = -1;
    onYield = [&] {
        if (yields == 150) {
            mode.Stop();
            haltedAt = clock.MonotonicMs();
        }
        // A run without the bound is let go a minute on, so that the test ends.
        if (haltedAt >= 0 && clock.MonotonicMs() - haltedAt == 60000) {
            DeafMca3Lib::Deaf = false;
            mode.Stop();
        }
    };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    DeafMca3Lib::Deaf = false;
    rig.Card->MCA3Driver()->StopAcquire();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The MCA3 card did not stop when asked; the counts so far are kept.")));
    EXPECT_GE(clock.MonotonicMs() - haltedAt, Mca3McsMode::StopGraceMs);
    EXPECT_LT(clock.MonotonicMs() - haltedAt, Mca3McsMode::StopGraceMs + 1000);
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_GT(DataSum(), 0.0);
    rig.Context.CardValue = nullptr;
    rig.Card.reset();
    Mca3LibFactory::Install(nullptr);
}

// ---- In the window: chosen, set up, its nodes ----------------------------------------------

// The zoom panel gives the item's dwell time from the start, and after a run the sweep panel
// gives the sweeps the item holds, not those of the tick before the end.
TEST_F(SelectionTest, TheMca3McsPanelsShowTheItemsRangeAndItsFinalSweeps) {
    Save("Settings\\MCA3MCS", "Debug", "True");
    Save("Settings\\MCA3MCS", "Sweeps", 3);
    // What the measurement before showed goes.
    InfoPanel("LIFETIME").SetText(QStringLiteral("FWHM: n/a"));
    InfoPanel("PEAK").SetText(QStringLiteral("Peak: 53;1775  "));
    Choose(QStringLiteral("Fast MCS (MCA3)"));
    w.NewMeasurement();
    ASSERT_EQ(PresentMode(w), 12);
    EXPECT_TRUE(InfoPanel("LIFETIME").Visible());
    EXPECT_EQ(InfoPanel("LIFETIME").Text(), QStringLiteral("Lifetime estimate: n/a"));
    EXPECT_NE(InfoPanel("PEAK").Text(), QStringLiteral("Peak: 53;1775  "));
    const QString zoom = InfoPanel("ZOOM").Text();
    EXPECT_TRUE(zoom.startsWith(QStringLiteral("Zoom X: "))) << zoom.toStdString();
    EXPECT_NE(zoom, QStringLiteral("Zoom X: n/a"));
    prompt.QueueMsgBox(Ui::OK);
    ActiveMode(w)->Start();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("MCA3 MCS measurement complete."));
    EXPECT_EQ(InfoPanel("RT").Text(), QStringLiteral("Sweeps elapsed: 3 of 3  "));
    EXPECT_EQ(InfoPanel("ZOOM").Text(), zoom);
}

TEST_F(SelectionTest, TheMca3McsMeasurementIsChosenAndItsNodesOpenItsDialog) {
    Save("Settings\\MCA3MCS", "Debug", "True");
    Choose(QStringLiteral("Fast MCS (MCA3)"));
    w.NewMeasurement();
    ASSERT_EQ(PresentMode(w), 12);
    auto item = keeper.ItemData(w.hCurrentItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->MCA3MCS_iRange, 1024);
    EXPECT_EQ(item->MCA3MCS_lSweeps, 100000);
    prompt.QueueModal(int(QDialog::Rejected));
    w.fForceNodeClick = true;   // as the mouse-down on the node does
    w.tvHardware_NodeClick(QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FMCA3MCSParams"));
}

TEST_F(SelectionTest, TheCounterBoardAndFastMcsMeasurementsAreChosenFromTheChooser) {
    Choose(QStringLiteral("MCS Lifetime"));
    w.NewMeasurement();
    EXPECT_EQ(PresentMode(w), 6);
    EXPECT_EQ(keeper.ItemData(w.hCurrentItem)->MCS_lChannels, 1024);
    Save("Settings", "P7887Present", "True");
    Choose(QStringLiteral("Fast MCS"));
    w.NewMeasurement();
    EXPECT_EQ(PresentMode(w), 10);
    EXPECT_EQ(w.fastMCSmode, 2);
    EXPECT_EQ(keeper.ItemData(w.hCurrentItem)->FMCS_iRange, 1024);
}

} // namespace

// ---- The item views of the counter modes --------------------------------------------------------

namespace {

// A second decay beside the set-up's, with a small curve whose peak 9 lies in channel 2.
qint32 AddCounterDecay(MeasurementTree& tree, CTreeItemStorageIUnknown& store, const std::function<void(CTreeItem&)>& fill) {
    auto item = std::make_shared<CTreeItem>();
    item->AsDecay();
    item->SetPlotIndex(2);
    VbArray<float> d(1, 4);
    d(1) = 1;
    d(2) = 9;
    d(3) = 4;
    d(4) = 2;
    item->SetData(d);
    fill(*item);
    const qint32 h = tree.Add(tree.HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("Plot-2"),
                              QStringLiteral("Decay 2"), QStringLiteral("CROSS"));
    store.SetItemData(h, item);
    return h;
}

} // namespace

TEST_F(CounterBoardMcs, TheItemViewShowsTheSweepsAndTheCurveFromChannelOne) {
    struct Case {
        qint32 sweeps, complete;
        const char* rt;
    };
    for (const Case& k : {Case{10, 3, "Sweeps elapsed: 3 of 10  "}, Case{0, 7, "Sweeps elapsed: 7  "}}) {
        const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [&](CTreeItem& i) {
            i.MCS_lSweeps = k.sweeps;
            i.MCS_lSweepsComplete = k.complete;
        });
        rig.Context.Trace.clear();
        mode.ItemClick(h, false);
        EXPECT_EQ(rig.Context.TreeStateValue.hCurrentItem, h);
        EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT ") + QString::fromLatin1(k.rt))) << rig.Context.Trace.join('\n').toStdString();
        EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: 2;9  ")));
        EXPECT_DOUBLE_EQ(rig.Graph.Plot(QStringLiteral("Active")).XData().front(), 1.0);
        rig.Tree.Remove(h);
    }
    // The root gets the empty-item panels.
    rig.Context.Trace.clear();
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("ROOT")), false);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT n/a  ")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info CURSOR Cursor: n/a  ")));
}

// The views show the estimate an item carries: a decay's lifetime, a prompt's width.
TEST_F(CounterBoardMcs, TheItemViewShowsTheItemsEstimate) {
    struct Case {
        qint32 kind;
        float ns;
        const char* panel;
    };
    for (const Case& k : {Case{TreeItemType::Decay, 50000.0f, "Lifetime estimate: 50.0us"},
                          Case{TreeItemType::Prompt, 1500.0f, "FWHM: 1.5us"}, Case{TreeItemType::Decay, 0.0f, "Lifetime estimate: n/a"}}) {
        const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [&](CTreeItem& i) {
            i.SetItemType(k.kind);
            i.SetLifetime(k.ns);
        });
        rig.Context.Trace.clear();
        mode.ItemClick(h, false);
        EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info LIFETIME ") + QString::fromLatin1(k.panel)))
            << rig.Context.Trace.join('\n').toStdString();
        rig.Tree.Remove(h);
    }
}

TEST_F(CounterBoardMcs, AnItemKindTheViewDoesNotServeEndsTheProgram) {
    MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
    const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [](CTreeItem& i) { i.SetItemType(TreeItemType::SteadyState); });
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(mode.ItemClick(h, false), ProgramEnded);
    MGlobals::SetProcessEndHook(nullptr);
}

TEST_F(FastMcs, AClickLoadsTheItemsValuesIntoTheCardAndASecondClickDoesNothing) {
    const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [](CTreeItem& i) {
        i.FMCS_iDwellIndex = 12;
        i.FMCS_iRange = 128;
        i.FMCS_lSweeps = 500;
        i.FMCS_lSweepsRemaining = 200;
    });
    rig.Context.Trace.clear();
    mode.ItemClick(h, false);
    EXPECT_EQ(p87.Gen(0).DwellIndex(), 12);
    EXPECT_EQ(p87.Gen(0).Range(), 128);
    EXPECT_EQ(p87.Pre(0).Sweeps(), 500);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT Sweeps elapsed: 300 of 500  ")));
    // Channels count from 1, as in the run: the peak panel names the X the peak is drawn at.
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).XData(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: 2;9  ")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("UpdateHardwareTree")));
    const size_t calls = p87.Calls().size();
    rig.Context.Trace.clear();
    mode.ItemClick(h, false);
    EXPECT_TRUE(rig.Context.Trace.isEmpty());
    EXPECT_EQ(p87.Calls().size(), calls);
    // Back on the set-up's item: its own values go to the card again.
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    EXPECT_EQ(p87.Gen(0).DwellIndex(), 10);
    EXPECT_EQ(p87.Gen(0).Range(), 64);
}

// The run draws channel i of the card's buffer at X i + 1 and stores it at i + 1: the peak
// panel names that same channel, during the run and in the item view afterwards.
TEST_F(FastMcs, TheRunItsPanelsAndTheItemViewNumberTheChannelsFromOne) {
    const qint32 h = rig.Context.TreeStateValue.hCurrentItem;
    // A peak in the card's first channel, the one the numberings would disagree on.
    onYield = [this] {
        std::vector<qint32>& b = rig.Context.McsValues.alFMCSData;
        if (!b.empty() && b[0] < 1000000) b[0] += 1000000;
    };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    onYield = nullptr;
    const QStringList peaks = rig.Context.Trace.filter(QStringLiteral("Info PEAK "));
    ASSERT_FALSE(peaks.isEmpty());
    const IGraphPlot& active = rig.Graph.Plot(QStringLiteral("Active"));
    EXPECT_DOUBLE_EQ(active.XData().front(), 1.0);
    EXPECT_EQ(peaks.last(), QStringLiteral("Info PEAK Peak: 1;") + QString::number(qint64(active.YData().front())) +
                                QStringLiteral("  "));
    const VbArray<float> d = Item()->Data();
    ASSERT_GE(d(1), 1000000.0f);

    // The item view draws the stored curve where the run drew it and names the same channel.
    const qint32 other = AddCounterDecay(rig.Tree, rig.Keeper, [](CTreeItem&) {});
    mode.ItemClick(other, false);
    rig.Context.Trace.clear();
    mode.ItemClick(h, false);
    EXPECT_DOUBLE_EQ(active.XData().front(), 1.0);
    EXPECT_DOUBLE_EQ(active.YData().front(), d(1));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: 1;") + QString::number(qint64(d(1))) +
                                           QStringLiteral("  ")))
        << rig.Context.Trace.join('\n').toStdString();
}

TEST_F(Mca3McsCard, AClickLoadsTheItemsValuesIntoTheCard) {
    const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [](CTreeItem& i) {
        i.MCA3MCS_lDwellIndex = 8;
        i.MCA3MCS_iRange = 64;
        i.MCA3MCS_lSweeps = 0;
        i.MCA3MCS_lSweepsComplete = 9;
    });
    rig.Context.Trace.clear();
    mode.ItemClick(h, false);
    IMCA3Driver* d = rig.Card->MCA3Driver();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DwellTimeIndex(), 8);
    EXPECT_EQ(d->ADCSize(), 64);
    EXPECT_EQ(d->Sweeps(), 0);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT Sweeps elapsed: 9 ")));
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).XData(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: 2;9  ")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info LIFETIME Lifetime estimate: n/a")));
}

// The end of a run measures what it counted with the channel of the item's dwell (25 ns steps);
// a click on the decay shows it.
TEST_F(Mca3Mcs, TheEndOfTheRunAndAClickShowTheEstimateInTheDwellsTime) {
    auto item = Item();
    item->MCA3MCS_lDwellIndex = 40;   // 1 us a channel
    // The simulated card counts every channel alike: no fall, no estimate.
    item->SetLifetime(7.0f);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(item->Lifetime(), 0.0f);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info LIFETIME Lifetime estimate: n/a")));
    // A falling curve, continued by five more sweeps.
    VbArray<float> d(1, 32);
    for (qint32 i = 1; i <= 32; ++i) d(i) = i <= 12 ? 1000.0f - 70.0f * (i - 1) : 0.0f;
    item->SetData(d);
    item->SetDataValid(true);
    item->MCA3MCS_lSweepsRemaining = 5;   // five sweeps more, added to the counts it has
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    // Measured from the channel after the highest, the first.
    const VbArray<float> counted = item->Data();
    VbArray<float> tail(1, 31);
    for (qint32 i = 2; i <= 32; ++i) tail(i - 1) = counted(i);
    const float ns = MFit22::EstimateLifetime(tail) * 1000.0f;
    ASSERT_GT(ns, 0.0f);
    EXPECT_FLOAT_EQ(item->Lifetime(), ns);
    const QString shown = QStringLiteral("Info LIFETIME Lifetime estimate: ") + MGlobals::FormatTime(ns, 2);
    EXPECT_TRUE(rig.Context.Trace.contains(shown)) << rig.Context.Trace.join('\n').toStdString();
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("ROOT")), false);
    rig.Context.Trace.clear();
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    EXPECT_TRUE(rig.Context.Trace.contains(shown)) << rig.Context.Trace.join('\n').toStdString();
}

TEST_F(Mca3Mcs, TheSimulationLoadsNothingAndShowsTheSweepsOfItsPreset) {
    const qint32 h = AddCounterDecay(rig.Tree, rig.Keeper, [](CTreeItem& i) {
        i.MCA3MCS_lSweeps = 50;
        i.MCA3MCS_lSweepsRemaining = 10;
    });
    rig.Context.Trace.clear();
    mode.ItemClick(h, false);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info RT Sweeps elapsed: 40 of 50  ")));
}
