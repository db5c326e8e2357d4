/*
 * Simulates a counter/timer board's routines on the injectable clock. Each routine journals its
 * call through Begin, may stop there on an injected failure or a wrong device, and records its
 * outcome through End. Counters keep only their settings and arming time; counts, pulse ends and
 * buffer values are worked out from the clock and the source rates whenever they are asked for.
 * Counter 0 supplies the pulse or pulse train that the other counters' gated and buffered counts
 * follow. Eight lines of digital port 0 keep a direction and levels.
 */
#include "SimCounterBoard.h"
#include "Clock.h"
#include "MNIDAQ.h"
#include "SimJournal.h"
#include "SimRandom.h"
#include <algorithm>
#include <cmath>

using namespace MNIDAQ;

namespace {
// Every time-dependent answer reads the installed clock, so advancing a simulated clock is what
// makes counts grow and pulses end.
qint64 NowNs() { return Clock::Current().MonotonicNs(); }
// Parameters the runs set that change nothing the simulation models.
bool IsOtherParameter(quint32 p) { return p == 51150 || p == 50030 || p == 51200; }
// How far into a pulse train a counter may be armed and still find its edges in the train's
// table (a run arms both within a period or two); later ones are worked out apart.
constexpr quint32 kTrainTableSkip = 1u << 16;
}

// Only the three timebase sources have rates from the start; other sources get one through
// SetSignalRate or the rate callback.
SimCounterBoard::SimCounterBoard(qint16 deviceNumber) : m_device(deviceNumber) {
    m_rates.insert(SourceTimebase100kHz, 100000.0);
    m_rates.insert(19400, 20e6);
    m_rates.insert(50660, 80e6);
}

bool SimCounterBoard::IsTimebase(quint32 source) { return source == SourceTimebase100kHz || source == 19400 || source == 50660; }

void SimCounterBoard::SetSignalRate(quint32 source, double countsPerSecond) { m_rates.insert(source, countsPerSecond); }

// A rate set for the source wins, and for non-timebase sources it is multiplied by the scale
// callback when there is one, so timebases stay exact. Unlisted sources ask the rate callback,
// else 0; a zero rate leaves counts at the initial count and gives no gate pulse.
double SimCounterBoard::SignalRate(quint32 source) const {
    auto it = m_rates.constFind(source);
    if (it != m_rates.constEnd())
        return !IsTimebase(source) && m_rateScale ? it.value() * m_rateScale() : it.value();
    return m_rateSource ? m_rateSource(source) : 0.0;
}

void SimCounterBoard::SetInputLine(qint16 line, qint16 level) {
    if (line >= 0 && line < 8) m_inLevel[size_t(line)] = level ? 1 : 0;
}

qint16 SimCounterBoard::OutputLine(qint16 line) const {
    return (line >= 0 && line < 8) ? m_outLevel[size_t(line)] : qint16(0);
}

std::optional<quint32> SimCounterBoard::Route(quint32 signal) const {
    auto it = m_routes.constFind(signal);
    if (it == m_routes.constEnd()) return std::nullopt;
    return it.value();
}

// The call is journalled before any check, so refused calls appear too. An injected status is
// handed out once and comes before the device check; callers go on only when the answer converts
// to false.
qint16 SimCounterBoard::Begin(const char* routine, qint16 device, std::vector<qint64> args) {
    Sim::Journal(m_calls, Call{QString::fromLatin1(routine), std::move(args), NoError});
    if (m_failNext) {
        const qint16 status = *m_failNext;
        m_failNext.reset();
        return End(status);
    }
    if (device != m_device) return End(UnknownDevice);
    return NoError;
}

qint16 SimCounterBoard::End(qint16 status) {
    if (!m_calls.empty()) m_calls.back().Status = status;
    return status;
}

int SimCounterBoard::CounterIndex(quint32 code) const {
    for (int i = 0; i < CounterCount; ++i)
        if (CounterCode(i) == code) return i;
    return -1;
}

// Counter 0's first pulse in clock time. At 100000 counts per second, FirstCount 50 rises 500 µs
// after arming and SecondCount 100 makes it last 1 ms. False unless counter 0 is armed as a single
// pulse or pulse train with a positive rate.
bool SimCounterBoard::GatePulse(qint64& startNs, qint64& endNs) const {
    const Counter& g = m_counters[0];
    const double rate = SignalRate(g.Source);
    if (!g.Armed || rate <= 0.0 || (g.Application != AppSinglePulse && g.Application != AppPulseTrain)) return false;
    startNs = g.ArmedAtNs + qint64(std::llround(g.FirstCount / rate * 1e9));
    endNs = startNs + qint64(std::llround(g.SecondCount / rate * 1e9));
    return true;
}

// FirstCount 50 plus SecondCount 100 at 100000 counts per second gives a 1.5 ms period; 0 without
// a rate.
double SimCounterBoard::PulseTrainPeriodNs() const {
    const Counter& g = m_counters[0];
    const double rate = SignalRate(g.Source);
    return rate > 0.0 ? (double(g.FirstCount) + double(g.SecondCount)) / rate * 1e9 : 0.0;
}

// Counts are derived, not accumulated: at 100000 counts per second, 2.5 ms gives InitialCount +
// 250. The 1e-9 keeps a product a hair under a whole number from flooring one short. Since rate
// and source are read at query time, changing them on an armed counter changes the counts already
// reached.
quint32 SimCounterBoard::CountOf(const Counter& c, qint64 nowNs) const {
    if (!c.Armed) return c.InitialCount;
    const double rate = SignalRate(c.Source);
    double seconds = 0.0;
    if (c.Application == AppGatedEventCount && c.Gate == GateCounter0Output) {
        // Counts only while counter 0's pulse is high (the first pulse of a train).
        qint64 start = 0, end = 0;
        if (GatePulse(start, end)) {
            // Only the overlap of the pulse with the time from arming to now counts; none when
            // they do not overlap.
            const qint64 from = std::max(start, c.ArmedAtNs);
            const qint64 to = std::min(end, nowNs);
            if (to > from) seconds = Seconds(to - from);
        }
    } else if (nowNs > c.ArmedAtNs) {
        seconds = Seconds(nowNs - c.ArmedAtNs);
    }
    return c.InitialCount + quint32(std::floor(rate * seconds + 1e-9));
}

// The gate edges a buffered counter samples at, as offsets from BaseNs, skipping `skip` edges
// after the first at or after its arming. The span points into member storage, so it holds only
// until a later call rebuilds or grows that storage.
SimCounterBoard::EdgeRun SimCounterBoard::GateEdgesOf(const Counter& c, quint32 skip, quint32 count) {
    static constexpr qint64 kAtTheStart[1] = {0};
    EdgeRun run;
    qint64 start = 0, end = 0;
    if (!GatePulse(start, end)) return run;
    run.BaseNs = start;
    const Counter& g = m_counters[0];
    if (g.Application == AppSinglePulse) {
        // A single pulse gives one edge, its rise, and only when it rises after the arming and
        // nothing is skipped.
        if (start >= c.ArmedAtNs && skip == 0 && count > 0) run.Offsets = kAtTheStart;
        return run;
    }
    // Train edge j lies j periods after the first rise. Armed 3.2 periods after the rise with skip
    // 2, the first edge wanted is ceil(3.2) + 2 = 6.
    const double period = PulseTrainPeriodNs();
    if (!(period > 0.0)) return run;
    // The train's first edge at or after the counter's arming, then `skip` more.
    const double first = std::max(0.0, std::ceil(double(c.ArmedAtNs - start) / period)) + double(skip);
    const auto offset = [period](double j) { return qint64(std::llround(j * period)); };
    // Edges far into the train go into a scratch buffer instead of growing the shared table to
    // that length.
    if (first > double(kTrainTableSkip)) {
        ++m_gateEdgeBuilds;
        m_scratchOffsets.resize(count);
        for (quint32 k = 0; k < count; ++k) m_scratchOffsets[k] = offset(first + k);
        run.Offsets = m_scratchOffsets;
        return run;
    }
    // The table holds edges from index 0 for one period; a new period clears it and counts one
    // more build.
    if (period != m_trainPeriodNs || m_trainOffsets.empty()) {
        ++m_gateEdgeBuilds;
        m_trainPeriodNs = period;
        m_trainOffsets.clear();
    }
    const size_t from = size_t(first), wanted = from + count;
    while (m_trainOffsets.size() < wanted) m_trainOffsets.push_back(offset(double(m_trainOffsets.size())));
    run.Offsets = std::span<const qint64>(m_trainOffsets).subspan(from, count);
    return run;
}

// Counter 0 is reset only after the others are latched: once it is cleared GatePulse fails and
// their unread edges would be lost.
qint16 SimCounterBoard::GPCTR_Control(qint16 device, quint32 counter, quint32 action) {
    if (qint16 s = Begin("GPCTR_Control", device, {counter, action})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    if (i == 0 && action == ActionReset) LatchBuffers(NowNs());
    Counter& c = m_counters[size_t(i)];
    if (action == ActionReset) {
        c = Counter{};
        return End(NoError);
    }
    if (action == ActionProgram) {
        // Programming needs an application; it arms the counter now and restarts its buffer reads
        // and sweep total.
        if (c.Application == 0) return End(ValueConflict);
        c.Armed = true;
        c.ArmedAtNs = NowNs();
        c.ReadMark = 0;
        c.SweepTotal = 0;
        return End(NoError);
    }
    return End(InvalidValue);
}

qint16 SimCounterBoard::GPCTR_Set_Application(qint16 device, quint32 counter, quint32 application) {
    if (qint16 s = Begin("GPCTR_Set_Application", device, {counter, application})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    if (application != AppGatedEventCount && application != AppSinglePulse && application != AppPulseTrain &&
        application != AppBufferedCount)
        return End(InvalidValue);
    Counter& c = m_counters[size_t(i)];
    c.Application = application;
    // A new application disarms the counter, so it must be programmed again; parameter changes
    // below do not disarm it.
    c.Armed = false;
    return End(NoError);
}

qint16 SimCounterBoard::GPCTR_Change_Parameter(qint16 device, quint32 counter, quint32 parameter, quint32 value) {
    if (qint16 s = Begin("GPCTR_Change_Parameter", device, {counter, parameter, value})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    Counter& c = m_counters[size_t(i)];
    switch (parameter) {
    case ParamSource: c.Source = value; break;
    case ParamGate: c.Gate = value; break;
    case ParamInitialCount: c.InitialCount = value; break;
    case ParamFirstCount: c.FirstCount = value; break;
    case ParamSecondCount: c.SecondCount = value; break;
    default:
        if (!IsOtherParameter(parameter)) return End(InvalidValue);
        c.Other.insert(parameter, value);
    }
    return End(NoError);
}

qint16 SimCounterBoard::GPCTR_Watch(qint16 device, quint32 counter, quint32 entity, quint32& value) {
    if (qint16 s = Begin("GPCTR_Watch", device, {counter, entity})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    const Counter& c = m_counters[size_t(i)];
    const qint64 now = NowNs();
    if (entity == WatchCount) {
        value = CountOf(c, now);
        return End(NoError);
    }
    if (entity != WatchArmed) return End(InvalidValue);
    if (!c.Armed) {
        value = ArmedNo;
        return End(NoError);
    }
    // A single pulse finishes at its end; a counter gated by it finishes with it. A gate that
    // never comes keeps the counter armed, as on the board.
    qint64 start = 0, end = 0;
    const bool gatedByCounter0 = c.Application == AppGatedEventCount && c.Gate == GateCounter0Output;
    // Plain counts and counters following a pulse train never finish on their own and stay armed.
    if (i == 0 && c.Application == AppSinglePulse)
        value = (GatePulse(start, end) && now >= end) ? ArmedNo : ArmedYes;
    else if (gatedByCounter0 && m_counters[0].Application == AppSinglePulse)
        value = (GatePulse(start, end) && now >= end) ? ArmedNo : ArmedYes;
    else if (c.Application == AppBufferedCount && c.BufferSize > 0) {
        // A buffered count finishes once its buffer's last gate edge has passed.
        const EdgeRun edges = GateEdgesOf(c, 0, c.BufferSize);
        // Fewer edges than the buffer size, as under a single-pulse gate with a buffer of two or
        // more, keep it armed.
        value = (edges.size() == c.BufferSize && now >= edges[edges.size() - 1]) ? ArmedNo : ArmedYes;
    } else
        value = ArmedYes;
    return End(NoError);
}

qint16 SimCounterBoard::Select_Signal(qint16 device, quint32 signal, quint32 source, quint32 edge) {
    if (qint16 s = Begin("Select_Signal", device, {signal, source, edge})) return s;
    m_routes.insert(signal, source);
    return End(NoError);
}

qint16 SimCounterBoard::GPCTR_Config_Buffer(qint16 device, quint32 counter, quint32 reserved, quint32 count) {
    if (qint16 s = Begin("GPCTR_Config_Buffer", device, {counter, reserved, count})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    Counter& c = m_counters[size_t(i)];
    if (c.Application != AppBufferedCount) return End(ValueConflict);
    if (count == 0) return End(InvalidValue);
    c.BufferSize = count;
    c.ReadMark = 0;
    return End(NoError);
}

// The board's read blocks until the channels are there or the time-out passes. The simulation
// does not wait: channels that close within the time-out are handed over at once, as if the
// wait had happened; otherwise those that close in time are copied and the status is TimedOut.
qint16 SimCounterBoard::GPCTR_Read_Buffer(qint16 device, quint32 counter, quint32 readMode, qint32 readOffset,
                                          quint32 count, double timeoutSeconds, quint32& read,
                                          std::vector<quint32>& buffer) {
    // Cleared first so a refused call reports nothing read.
    read = 0;
    if (qint16 s = Begin("GPCTR_Read_Buffer", device, {counter, readMode, readOffset, count})) return s;
    const int i = CounterIndex(counter);
    if (i < 0) return End(BadCounter);
    Counter& c = m_counters[size_t(i)];
    if (readMode != ReadFromMark || readOffset != 0) return End(InvalidValue);
    if (c.BufferSize == 0 || !c.Armed) return End(ValueConflict);
    if (count == 0 || count > c.BufferSize) return End(InvalidValue);
    buffer.assign(count, 0);
    if (c.HasLatched) {
        // The channel clock has stopped: what was latched is all there will be.
        read = quint32(std::min<size_t>(count, c.Latched.size()));
        std::copy(c.Latched.begin(), c.Latched.begin() + read, buffer.begin());
        // Served values are removed, so the next read continues with the rest; a short read
        // answers TimedOut.
        c.Latched.erase(c.Latched.begin(), c.Latched.begin() + read);
        c.ReadMark += read;
        return End(read == count ? NoError : TimedOut);
    }
    // A negative time-out counts as none; with 0.5 s, edges up to 500 ms past now are delivered at
    // once.
    const qint64 deadline = NowNs() + qint64(std::llround(std::max(0.0, timeoutSeconds) * 1e9));
    const std::vector<quint32> values = BufferValues(c, count, deadline);
    std::copy(values.begin(), values.end(), buffer.begin());
    read = quint32(values.size());
    // The mark moves past what was delivered, so the next read starts at the next edge.
    c.ReadMark += read;
    return End(read == count ? NoError : TimedOut);
}

qint16 SimCounterBoard::DIG_Line_Config(qint16 device, qint16 port, qint16 line, qint16 direction) {
    if (qint16 s = Begin("DIG_Line_Config", device, {port, line, direction})) return s;
    // Only port 0 is accepted; direction 1 makes a line an output, 0 an input.
    if (port != 0 || (direction != 0 && direction != 1)) return End(InvalidValue);
    if (line < 0 || line >= 8) return End(BadLine);
    m_lineDirection[size_t(line)] = direction;
    return End(NoError);
}

qint16 SimCounterBoard::DIG_Out_Line(qint16 device, qint16 port, qint16 line, qint16 level) {
    if (qint16 s = Begin("DIG_Out_Line", device, {port, line, level})) return s;
    if (port != 0) return End(InvalidValue);
    if (line < 0 || line >= 8) return End(BadLine);
    if (m_lineDirection[size_t(line)] != 1) return End(ValueConflict);
    m_outLevel[size_t(line)] = level ? 1 : 0;
    return End(NoError);
}

qint16 SimCounterBoard::DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level) {
    if (qint16 s = Begin("DIG_In_Line", device, {port, line})) return s;
    if (port != 0) return End(InvalidValue);
    if (line < 0 || line >= 8) return End(BadLine);
    // An output line reads back the level it drives; an input reads the level set by SetInputLine.
    level = m_lineDirection[size_t(line)] == 1 ? m_outLevel[size_t(line)] : m_inLevel[size_t(line)];
    return End(NoError);
}

// Values from the sweep callback's expected counts as a running sum: InitialCount 10, SweepTotal 5
// and draws 2 then 3 give 17 and 20. Channels past the expected shape add nothing. Empty without a
// callback, period or expected counts, and BufferValues then uses the rate.
std::vector<quint32> SimCounterBoard::SweepCounts(Counter& c, quint32 count) {
    if (!m_sweepSource) return {};
    const double periodNs = PulseTrainPeriodNs();
    if (!(periodNs > 0.0)) return {};
    const std::vector<double> expected = m_sweepSource(c.Source, periodNs, int(c.ReadMark + count));
    if (expected.empty()) return {};
    // A sweep's shape stays the same for many sweeps: what each channel's draw needs of its
    // expected count (Knuth's limit, e^-mean) is worked out once for the shape.
    if (expected != m_sweepExpected) {
        ++m_sweepTableBuilds;
        m_sweepExpected = expected;
        m_sweepLimits.resize(expected.size());
        // Means of zero or of at least SmallPoissonMean get -1, which sends their draw to Poisson
        // with the mean itself.
        for (size_t k = 0; k < expected.size(); ++k)
            m_sweepLimits[k] = expected[k] > 0.0 && expected[k] < Sim::SimRandom::SmallPoissonMean ? std::exp(-expected[k]) : -1.0;
    }
    // Each sweep draws afresh: the seed moves on with every read.
    Sim::SimRandom random(m_sweepSeed++);
    std::vector<quint32> out(count, 0);
    quint64 total = c.SweepTotal;
    for (quint32 k = 0; k < count; ++k) {
        const size_t channel = size_t(c.ReadMark + k);
        if (channel < expected.size()) {
            const double limit = m_sweepLimits[channel];
            total += quint64(limit >= 0.0 ? random.PoissonBelow(limit) : random.Poisson(expected[channel]));
        }
        out[k] = c.InitialCount + quint32(total);
    }
    return out;
}

// One value per gate edge reached by untilNs, stopping at the first later one, so fewer than count
// may come back; each is the next swept value, else the count the rate has reached at that edge.
std::vector<quint32> SimCounterBoard::BufferValues(Counter& c, quint32 count, qint64 untilNs) {
    std::vector<quint32> out;
    const double rate = SignalRate(c.Source);
    const std::vector<quint32> swept = SweepCounts(c, count);
    const EdgeRun edges = GateEdgesOf(c, c.ReadMark, count);
    out.reserve(edges.size());
    for (size_t k = 0; k < edges.size(); ++k) {
        const qint64 edge = edges[k];
        if (edge > untilNs) break;
        out.push_back(swept.empty() ? c.InitialCount + quint32(std::floor(rate * Seconds(edge - c.ArmedAtNs) + 1e-9))
                                    : swept[out.size()]);
    }
    // The running total goes on from the last delivered value; draws for edges not yet reached are
    // discarded.
    if (!swept.empty() && !out.empty()) c.SweepTotal = out.back() - c.InitialCount;
    return out;
}

// Freezes what counters 1 onward would deliver up to now, skipping those not armed for buffering,
// already latched or fully read; later reads serve only these values.
void SimCounterBoard::LatchBuffers(qint64 nowNs) {
    for (int i = 1; i < CounterCount; ++i) {
        Counter& c = m_counters[size_t(i)];
        if (c.Application != AppBufferedCount || !c.Armed || c.BufferSize == 0 || c.HasLatched) continue;
        if (c.ReadMark >= c.BufferSize) continue;
        c.Latched = BufferValues(c, c.BufferSize - c.ReadMark, nowNs);
        c.HasLatched = true;
    }
}
