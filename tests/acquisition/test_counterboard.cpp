#include "Clock.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "SimJournal.h"
#include "MNIDAQ.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace MNIDAQ;

class CounterBoard : public ::testing::Test {
protected:
    void SetUp() override { Clock::Install(&clock); }
    void TearDown() override { Clock::Install(nullptr); }

    // The rate meters' one-point sequence: a gated event counter on the channel's input and
    // counter 0 as a single gate pulse of `width` timebase ticks after `delay` ticks.
    void ArmGatedCount(quint32 counter, quint32 input, quint32 delay, quint32 width) {
        ASSERT_EQ(board.GPCTR_Control(1, counter, ActionReset), NoError);
        ASSERT_EQ(board.GPCTR_Set_Application(1, counter, AppGatedEventCount), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, counter, ParamGate, GateCounter0Output), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, counter, ParamSource, input), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, counter, ParamInitialCount, 0), NoError);
        ASSERT_EQ(board.GPCTR_Control(1, counter, ActionProgram), NoError);
        ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionReset), NoError);
        ASSERT_EQ(board.GPCTR_Set_Application(1, Counter0, AppSinglePulse), NoError);
        ASSERT_EQ(board.Select_Signal(1, GateLine0, SignalCounter0Output, 15900), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, Counter0, ParamSource, SourceTimebase100kHz), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, Counter0, ParamFirstCount, delay), NoError);
        ASSERT_EQ(board.GPCTR_Change_Parameter(1, Counter0, ParamSecondCount, width), NoError);
        ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionProgram), NoError);
    }

    quint32 Watch(quint32 counter, quint32 entity) {
        quint32 v = 12345;
        EXPECT_EQ(board.GPCTR_Watch(1, counter, entity, v), NoError);
        return v;
    }

    FakeClock clock;
    SimCounterBoard board{1};
};

TEST(CounterBoardCodes, CountersAndChannelInputs) {
    EXPECT_EQ(CounterCode(0), 13300u);
    EXPECT_EQ(ChannelCounter(1), 13310u);
    EXPECT_EQ(ChannelCounter(6), 13360u);
    EXPECT_EQ(ChannelInput(1), 50490u);
    EXPECT_EQ(ChannelInput(2), 50450u);
    EXPECT_EQ(ChannelInput(3), 50410u);
}

TEST_F(CounterBoard, GatedCountCoversExactlyTheGate) {
    const quint32 ch = ChannelCounter(3);
    board.SetSignalRate(ChannelInput(3), 5000.0);
    ArmGatedCount(ch, ChannelInput(3), 10000, 100000);   // 0.1 s delay, 1 s gate
    EXPECT_EQ(Watch(Counter0, WatchArmed), ArmedYes);
    EXPECT_EQ(Watch(ch, WatchCount), 0u);
    clock.AdvanceMs(600);
    EXPECT_EQ(Watch(Counter0, WatchArmed), ArmedYes);
    EXPECT_EQ(Watch(ch, WatchArmed), ArmedYes);
    EXPECT_EQ(Watch(ch, WatchCount), 2500u);             // 0.5 s of the gate so far
    clock.AdvanceMs(500);
    EXPECT_EQ(Watch(Counter0, WatchArmed), ArmedNo);
    EXPECT_EQ(Watch(ch, WatchArmed), ArmedNo);
    EXPECT_EQ(Watch(ch, WatchCount), 5000u);
    clock.AdvanceMs(3000);
    EXPECT_EQ(Watch(ch, WatchCount), 5000u);             // nothing counted after the gate
    EXPECT_EQ(board.Route(GateLine0), std::optional<quint32>(SignalCounter0Output));
}

// An input without a rate of its own counts what the rate source says it sees; one set by hand
// keeps its own rate.
TEST_F(CounterBoard, InputsWithoutARateAskTheRateSource) {
    board.SetRateSource([](quint32 input) { return input == ChannelInput(2) ? 3000.0 : 0.0; });
    ArmGatedCount(ChannelCounter(2), ChannelInput(2), 10000, 100000);
    clock.AdvanceMs(1100);
    EXPECT_EQ(Watch(ChannelCounter(2), WatchCount), 3000u);
    board.SetSignalRate(ChannelInput(2), 40.0);
    ArmGatedCount(ChannelCounter(2), ChannelInput(2), 10000, 100000);
    clock.AdvanceMs(1100);
    EXPECT_EQ(Watch(ChannelCounter(2), WatchCount), 40u);
    EXPECT_EQ(board.SignalRate(SourceTimebase100kHz), 100000.0) << "the timebase stays the board's";
}

TEST_F(CounterBoard, ResetStopsAndClears) {
    const quint32 ch = ChannelCounter(2);
    board.SetSignalRate(ChannelInput(1), 1000.0);
    ArmGatedCount(ch, ChannelInput(1), 0, 100000);
    clock.AdvanceMs(200);
    EXPECT_EQ(Watch(ch, WatchCount), 200u);
    EXPECT_EQ(board.GPCTR_Control(1, ch, ActionReset), NoError);
    EXPECT_EQ(Watch(ch, WatchCount), 0u);
    EXPECT_EQ(Watch(ch, WatchArmed), ArmedNo);
    // Programming a reset counter needs an application first.
    EXPECT_EQ(board.GPCTR_Control(1, ch, ActionProgram), ValueConflict);
}

TEST_F(CounterBoard, GateThatNeverComesStaysArmed) {
    const quint32 ch = ChannelCounter(2);
    ArmGatedCount(ch, ChannelInput(1), 0, 100000);
    ASSERT_EQ(board.GPCTR_Change_Parameter(1, Counter0, ParamSource, 51580), NoError);   // a source with no signal
    ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionProgram), NoError);
    clock.AdvanceMs(60000);
    EXPECT_EQ(Watch(Counter0, WatchArmed), ArmedYes);
    EXPECT_EQ(Watch(ch, WatchArmed), ArmedYes);
}

struct StatusCase {
    const char* name;
    std::function<qint16(SimCounterBoard&)> call;
    qint16 expected;
};

TEST_F(CounterBoard, ErrorStatuses) {
    quint32 v = 0;
    qint16 level = 0;
    const StatusCase cases[] = {
        {"no board", [&](SimCounterBoard& b) { return b.GPCTR_Control(-1, Counter0, ActionReset); }, UnknownDevice},
        {"other device", [&](SimCounterBoard& b) { return b.GPCTR_Watch(2, Counter0, WatchArmed, v); }, UnknownDevice},
        {"not a counter", [&](SimCounterBoard& b) { return b.GPCTR_Control(1, 13305, ActionReset); }, BadCounter},
        {"last counter", [&](SimCounterBoard& b) { return b.GPCTR_Control(1, 13370, ActionReset); }, NoError},
        {"past the last counter", [&](SimCounterBoard& b) { return b.GPCTR_Control(1, 13380, ActionReset); }, BadCounter},
        {"unknown action", [&](SimCounterBoard& b) { return b.GPCTR_Control(1, Counter0, 1); }, InvalidValue},
        {"unknown application", [&](SimCounterBoard& b) { return b.GPCTR_Set_Application(1, Counter0, 1); }, InvalidValue},
        {"unknown parameter", [&](SimCounterBoard& b) { return b.GPCTR_Change_Parameter(1, Counter0, 1, 0); }, InvalidValue},
        {"known other parameter", [&](SimCounterBoard& b) { return b.GPCTR_Change_Parameter(1, Counter0, 51200, 39100); }, NoError},
        {"unknown entity", [&](SimCounterBoard& b) { return b.GPCTR_Watch(1, Counter0, 1, v); }, InvalidValue},
        {"buffer without buffered count", [&](SimCounterBoard& b) { return b.GPCTR_Config_Buffer(1, Counter0, 0, 10); }, ValueConflict},
        {"port 1", [&](SimCounterBoard& b) { return b.DIG_Line_Config(1, 1, 0, 1); }, InvalidValue},
        {"line 8", [&](SimCounterBoard& b) { return b.DIG_In_Line(1, 0, 8, level); }, BadLine},
        {"out on an input line", [&](SimCounterBoard& b) { return b.DIG_Out_Line(1, 0, 1, 1); }, ValueConflict},
    };
    for (const StatusCase& c : cases) EXPECT_EQ(c.call(board), c.expected) << c.name;
    EXPECT_EQ(board.Calls().size(), std::size(cases));
    EXPECT_EQ(board.Calls().front().Routine, QStringLiteral("GPCTR_Control"));
    EXPECT_EQ(board.Calls().front().Status, UnknownDevice);
}

TEST_F(CounterBoard, InjectedFaultHitsOneCallOnly) {
    board.FailNextCall(-10800);
    quint32 v = 7;
    EXPECT_EQ(board.GPCTR_Watch(1, Counter0, WatchArmed, v), -10800);
    EXPECT_EQ(v, 7u);   // left alone on an error
    EXPECT_EQ(board.GPCTR_Watch(1, Counter0, WatchArmed, v), NoError);
    EXPECT_EQ(v, ArmedNo);
}

TEST_F(CounterBoard, DigitalLines) {
    ASSERT_EQ(board.DIG_Line_Config(1, 0, 0, 1), NoError);
    ASSERT_EQ(board.DIG_Line_Config(1, 0, 1, 0), NoError);
    EXPECT_EQ(board.DIG_Out_Line(1, 0, 0, 1), NoError);
    EXPECT_EQ(board.OutputLine(0), 1);
    qint16 level = -1;
    EXPECT_EQ(board.DIG_In_Line(1, 0, 1, level), NoError);
    EXPECT_EQ(level, 0);
    board.SetInputLine(1, 1);
    EXPECT_EQ(board.DIG_In_Line(1, 0, 1, level), NoError);
    EXPECT_EQ(level, 1);
}

// The MCS sweep: counter 0 as a 1 ms pulse train, the buffered counter latching its
// cumulative count at each rising edge of the train.
class CounterBoardMCS : public CounterBoard {
protected:
    void SetUp() override {
        CounterBoard::SetUp();
        Configure(board);
    }
    void Configure(SimCounterBoard& b) {
        b.SetSignalRate(ChannelInput(1), 1e6);
        ASSERT_EQ(b.GPCTR_Set_Application(1, Counter0, AppPulseTrain), NoError);
        ASSERT_EQ(b.GPCTR_Change_Parameter(1, Counter0, ParamSource, SourceTimebase100kHz), NoError);
        ASSERT_EQ(b.GPCTR_Change_Parameter(1, Counter0, ParamFirstCount, 50), NoError);
        ASSERT_EQ(b.GPCTR_Change_Parameter(1, Counter0, ParamSecondCount, 50), NoError);
        ASSERT_EQ(b.GPCTR_Set_Application(1, mcs, AppBufferedCount), NoError);
        ASSERT_EQ(b.GPCTR_Change_Parameter(1, mcs, ParamSource, ChannelInput(1)), NoError);
        ASSERT_EQ(b.GPCTR_Change_Parameter(1, mcs, ParamGate, GateCounter0Output), NoError);
        ASSERT_EQ(b.GPCTR_Config_Buffer(1, mcs, 0, 4), NoError);
        ASSERT_EQ(b.GPCTR_Control(1, mcs, ActionProgram), NoError);
        ASSERT_EQ(b.GPCTR_Control(1, Counter0, ActionProgram), NoError);
    }
    const quint32 mcs = ChannelCounter(2);
};

TEST_F(CounterBoardMCS, BufferHoldsCumulativeCountsAtEachChannelEnd) {
    std::vector<quint32> buf;
    quint32 read = 0;
    EXPECT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4, 5.0, read, buf), NoError);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(buf, (std::vector<quint32>{500, 1500, 2500, 3500}));
    // The next sweep continues where the last read stopped.
    EXPECT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 2, 5.0, read, buf), NoError);
    EXPECT_EQ(buf, (std::vector<quint32>{4500, 5500}));
}

TEST_F(CounterBoardMCS, ReadTimesOutWithWhatArrived) {
    std::vector<quint32> buf;
    quint32 read = 99;
    EXPECT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4, 0.002, read, buf), TimedOut);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(buf[0], 500u);
    EXPECT_EQ(buf[1], 1500u);
    EXPECT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 5, 5.0, read, buf), InvalidValue);   // beyond the buffer
}

// A sweep source gives the buffered count the sample's decay after the sweep's start, drawn
// afresh each sweep; the counter stays armed until its buffer's last channel has passed.
TEST_F(CounterBoardMCS, ASweepSourceShapesTheChannelsAndTheSweepEnds) {
    board.SetSweepSource([](quint32 input, double channelNs, int channels) {
        std::vector<double> e(size_t(channels), 0.0);
        if (input != ChannelInput(1)) return std::vector<double>{};
        EXPECT_DOUBLE_EQ(channelNs, 1e6);   // the 1 ms train
        for (int i = 0; i < channels; ++i) e[size_t(i)] = 1000.0 / (i + 1);
        return e;
    });
    quint32 armed = 0;
    ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
    EXPECT_EQ(armed, ArmedYes);
    clock.AdvanceMs(4);                     // the last edge is at 3.5 ms
    ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
    EXPECT_EQ(armed, ArmedNo);
    std::vector<quint32> buf;
    quint32 read = 0;
    EXPECT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4, 5.0, read, buf), NoError);
    ASSERT_EQ(read, 4u);
    const double first = buf[0], second = double(buf[1]) - buf[0], fourth = double(buf[3]) - buf[2];
    EXPECT_NEAR(first, 1000.0, 5 * std::sqrt(1000.0));
    EXPECT_NEAR(second, 500.0, 5 * std::sqrt(500.0));
    EXPECT_NEAR(fourth, 250.0, 5 * std::sqrt(250.0));
}

// A sweep's wait polls the armed state hundreds of times, and a run arms the same pulse train
// for every sweep: the train's edges are worked out once for the run, and again only for a
// train of another period.
TEST_F(CounterBoardMCS, TheGateEdgesAreWorkedOutOnceForARun) {
    std::vector<quint32> buf;
    quint32 read = 0, armed = ArmedYes;
    const qint64 builds = board.GateEdgeBuilds();
    const auto sweep = [&] {
        ASSERT_EQ(board.GPCTR_Config_Buffer(1, mcs, 0, 4096), NoError);
        ASSERT_EQ(board.GPCTR_Control(1, mcs, ActionProgram), NoError);
        ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionProgram), NoError);
        int polls = 0;
        do {
            ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
            clock.AdvanceNs(10'000'000);   // the last of 4,096 1 ms channels closes after 4.0955 s
            ++polls;
        } while (armed == ArmedYes);
        EXPECT_EQ(polls, 411);
        ASSERT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4096, 5.0, read, buf), NoError);
        EXPECT_EQ(read, 4096u);
        EXPECT_EQ(buf.back(), 4095500u);   // 1e6 counts a second up to the last edge
    };
    sweep();
    sweep();
    EXPECT_EQ(board.GateEdgeBuilds() - builds, 1);
    // A gate changed under an armed count is a new gate: counter 0 on the 20 MHz clock closes
    // the 4,096 channels of 5 us some 20.5 ms after it is armed.
    ASSERT_EQ(board.GPCTR_Control(1, mcs, ActionProgram), NoError);
    ASSERT_EQ(board.GPCTR_Change_Parameter(1, Counter0, ParamSource, 19400), NoError);
    ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionProgram), NoError);
    ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
    EXPECT_EQ(armed, ArmedYes);
    clock.AdvanceMs(20);
    ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
    EXPECT_EQ(armed, ArmedYes);
    clock.AdvanceMs(1);
    ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
    EXPECT_EQ(armed, ArmedNo);
    EXPECT_EQ(board.GateEdgeBuilds() - builds, 2);
}

// Thousands of sweeps of the same shape: the channels' draws are prepared once for the shape
// (again when it changes), and the counts still average the expected ones, small means and
// large alike, the same from a board set up alike.
TEST_F(CounterBoardMCS, SweepsOfOneShapePrepareTheirDrawsOnce) {
    std::vector<double> shape{0.01, 0.2, 3.0, 45.0};
    const auto source = [&shape](quint32, double, int channels) {
        return std::vector<double>(shape.begin(), shape.begin() + channels);
    };
    SimCounterBoard twin{1};
    Configure(twin);
    board.SetSweepSource(source);
    twin.SetSweepSource(source);
    // A sweep as the MCS run makes it: both counters set up afresh and armed, the gate
    // stopped once the sweep has passed, the buffer read.
    const auto sweep = [&](SimCounterBoard& b) {
        EXPECT_EQ(b.GPCTR_Control(1, Counter0, ActionReset), NoError);
        EXPECT_EQ(b.GPCTR_Control(1, mcs, ActionReset), NoError);
        Configure(b);
        clock.AdvanceMs(4);
        EXPECT_EQ(b.GPCTR_Control(1, Counter0, ActionReset), NoError);
        std::vector<quint32> buf;
        quint32 read = 0;
        EXPECT_EQ(b.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4, 5.0, read, buf), NoError);
        EXPECT_EQ(read, 4u);
        return buf;
    };
    constexpr int sweeps = 2000;
    std::vector<double> sums(4, 0.0);
    for (int s = 0; s < sweeps; ++s) {
        const std::vector<quint32> buf = sweep(board);
        ASSERT_EQ(sweep(twin), buf) << "sweep " << s;
        for (size_t k = 0; k < 4; ++k) sums[k] += double(buf[k]) - (k ? double(buf[k - 1]) : 0.0);
    }
    EXPECT_EQ(board.SweepTableBuilds(), 1);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(sums[k], shape[k] * sweeps, 5 * std::sqrt(shape[k] * sweeps)) << k;

    // A new shape (the sample changed) prepares the draws anew: a channel expecting nothing
    // counts nothing.
    shape[2] = 0.0;
    const std::vector<quint32> buf = sweep(board);
    EXPECT_EQ(buf[2], buf[1]);
    EXPECT_EQ(board.SweepTableBuilds(), 2);
}

// A counter armed into a running train latches from the train's next edge on, whether it comes
// a few periods or many thousand into the train.
TEST_F(CounterBoardMCS, ACountArmedIntoARunningTrainStartsAtItsNextEdge) {
    for (const qint64 lateNs : {qint64(0), qint64(2'300'000), qint64(70'000'000'000) + 2'300'000}) {
        SCOPED_TRACE(lateNs);
        ASSERT_EQ(board.GPCTR_Control(1, Counter0, ActionProgram), NoError);   // edges 0.5 ms + n ms
        clock.AdvanceNs(lateNs);
        ASSERT_EQ(board.GPCTR_Control(1, mcs, ActionProgram), NoError);
        // The next edge after the arming, and the buffer's fourth and last 3 ms later.
        const qint64 nextNs = lateNs == 0 ? 500'000 : 200'000;
        quint32 armed = ArmedNo;
        clock.AdvanceNs(nextNs + 2'999'000);
        ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
        EXPECT_EQ(armed, ArmedYes);
        clock.AdvanceNs(1'000);
        ASSERT_EQ(board.GPCTR_Watch(1, mcs, WatchArmed, armed), NoError);
        EXPECT_EQ(armed, ArmedNo);
        std::vector<quint32> buf;
        quint32 read = 0;
        ASSERT_EQ(board.GPCTR_Read_Buffer(1, mcs, ReadFromMark, 0, 4, 5.0, read, buf), NoError);
        const quint32 first = quint32(nextNs / 1000);   // 1e6 counts a second to the next edge
        EXPECT_EQ(buf, (std::vector<quint32>{first, first + 1000, first + 2000, first + 3000}));
    }
}

// ---- The operations module -----------------------------------------------------------------

TEST_F(CounterBoard, ModuleForwardsToTheInstalledBoardAndKeepsTheStatus) {
    InstallBoard(&board);
    MGlobals::CounterBoardDevice = 1;
    EXPECT_EQ(iNIDevice(), 1);
    EXPECT_EQ(MNIDAQ::GPCTR_Control(iNIDevice(), 13305, ActionReset), BadCounter);
    EXPECT_EQ(iNIStatus, BadCounter);
    quint32 v = 0;
    EXPECT_EQ(MNIDAQ::GPCTR_Watch(iNIDevice(), Counter0, WatchArmed, v), NoError);
    EXPECT_EQ(iNIStatus, NoError);
    EXPECT_EQ(board.Calls().size(), 2u);

    // Without a counter board every call is refused by the driver.
    MGlobals::CounterBoardDevice = -1;
    InstallBoard(nullptr);
    EXPECT_EQ(MNIDAQ::GPCTR_Control(iNIDevice(), Counter0, ActionReset), UnknownDevice);
    EXPECT_EQ(iNIStatus, UnknownDevice);
    EXPECT_EQ(board.Calls().size(), 2u);
}

} // namespace

// A rate run reads the board many times a second for hours: the record of calls keeps its
// newest entries, in order, and stops growing.
TEST_F(CounterBoard, TheRecordOfCallsStaysBoundedOverALongRun) {
    for (int i = 0; i < 5 * Sim::JournalEntries; ++i) board.GPCTR_Control(-1, Counter0, ActionReset);
    EXPECT_EQ(board.GPCTR_Control(1, 13305, ActionReset), BadCounter);
    EXPECT_GE(static_cast<qsizetype>(board.Calls().size()), Sim::JournalEntries);
    EXPECT_LT(static_cast<qsizetype>(board.Calls().size()), Sim::JournalEntries + Sim::JournalEntries / 4);
    const SimCounterBoard::Call& last = board.Calls().back();
    EXPECT_EQ(last.Routine, QStringLiteral("GPCTR_Control"));
    EXPECT_EQ(last.Status, BadCounter);
    EXPECT_EQ(last.Args, (std::vector<qint64>{13305, ActionReset}));
    EXPECT_EQ(board.Calls().front().Status, UnknownDevice);
}
