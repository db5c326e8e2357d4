#pragma once
// A simulated counter board. Counts follow the injectable clock (platform/clock/Clock.h): every source
// is a signal of a set rate (the 100 kHz timebase, the rate channels' inputs, ...), so a gated
// counter read after its gate holds rate x gate time however often it is polled. Counter 0 is
// the gate generator: a single pulse (first count low, then second count high) or a pulse
// train, timed by its own source. Every call is recorded (the newest few thousand, as every
// simulated library keeps them), and a fault can be injected for the next call.
#include "ICounterBoard.h"
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class SimCounterBoard : public ICounterBoard {
public:
    struct Call {
        QString Routine;
        std::vector<qint64> Args;   // the arguments after the device number
        qint16 Status = 0;
    };

    explicit SimCounterBoard(qint16 deviceNumber = 1);

    // Counts per second of a source signal (the 100 kHz timebase is preset); 0 when unset.
    void SetSignalRate(quint32 source, double countsPerSecond);
    // The rate a source counts at: the set rate, times the rate scale for every source but
    // the timebase.
    double SignalRate(quint32 source) const;
    // Scales every rate set one by one (SetRate) by what the simulated sample gives at the
    // moment (how well it is focused); unset: 1. The timebase is never scaled.
    void SetRateScale(std::function<double()> scale) { m_rateScale = std::move(scale); }
    // Where the rates of the signals not set one by one come from (the simulated instrument
    // behind the board's inputs): asked at every count, so the counts follow the instrument.
    using RateSource = std::function<double(quint32 source)>;
    void SetRateSource(RateSource source) { m_rateSource = std::move(source); }
    // What a buffered count (the MCS sweep) sees on a source when the sweep starts with an
    // excitation pulse: the expected counts of each of `channels` channels of `channelNs`
    // after the counter was programmed (empty: the source counts at its steady rate). Counted
    // as Poisson draws, cumulative across the buffer, as the board latches them.
    using SweepSource = std::function<std::vector<double>(quint32 source, double channelNs, int channels)>;
    void SetSweepSource(SweepSource source) { m_sweepSource = std::move(source); }
    // The board's timebases: the 100 kHz, 20 MHz (19400) and 80 MHz (50660) clocks.
    static bool IsTimebase(quint32 source);
    // The level a digital input line reads (0 or 1).
    void SetInputLine(qint16 line, qint16 level);
    qint16 OutputLine(qint16 line) const;
    // The source routed to a signal by Select_Signal, if any.
    std::optional<quint32> Route(quint32 signal) const;
    // The next call returns this status and does nothing else.
    void FailNextCall(qint16 status) { m_failNext = status; }
    const std::vector<Call>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // How many times the gate's edges were worked out for a buffered count: once for a pulse
    // train of a period, however many sweeps arm it and however often their waits poll it.
    qint64 GateEdgeBuilds() const { return m_gateEdgeBuilds; }
    // How many times the channels' draws were prepared for a sweep's shape: once for each
    // shape the sweep source gives, however many sweeps are drawn from it.
    qint64 SweepTableBuilds() const { return m_sweepTableBuilds; }

    qint16 GPCTR_Control(qint16 device, quint32 counter, quint32 action) override;
    qint16 GPCTR_Set_Application(qint16 device, quint32 counter, quint32 application) override;
    qint16 GPCTR_Change_Parameter(qint16 device, quint32 counter, quint32 parameter, quint32 value) override;
    qint16 GPCTR_Watch(qint16 device, quint32 counter, quint32 entity, quint32& value) override;
    qint16 Select_Signal(qint16 device, quint32 signal, quint32 source, quint32 edge) override;
    qint16 GPCTR_Config_Buffer(qint16 device, quint32 counter, quint32 reserved, quint32 count) override;
    qint16 GPCTR_Read_Buffer(qint16 device, quint32 counter, quint32 readMode, qint32 readOffset, quint32 count,
                             double timeoutSeconds, quint32& read, std::vector<quint32>& buffer) override;
    qint16 DIG_Line_Config(qint16 device, qint16 port, qint16 line, qint16 direction) override;
    qint16 DIG_Out_Line(qint16 device, qint16 port, qint16 line, qint16 level) override;
    qint16 DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level) override;

private:
    // Counter 0's rising edges from a counter's arming on: the k-th at BaseNs + Offsets[k].
    struct EdgeRun {
        qint64 BaseNs = 0;
        std::span<const qint64> Offsets;
        size_t size() const { return Offsets.size(); }
        qint64 operator[](size_t k) const { return BaseNs + Offsets[k]; }
    };
    struct Counter {
        quint32 Application = 0;
        quint32 Source = 0;
        quint32 Gate = 0;
        quint32 InitialCount = 0;
        quint32 FirstCount = 0;
        quint32 SecondCount = 0;
        bool Armed = false;
        qint64 ArmedAtNs = 0;
        quint32 BufferSize = 0;     // 0: no buffer configured
        quint32 ReadMark = 0;       // gate edges already read from the buffer
        quint64 SweepTotal = 0;     // a sweep source's counts latched so far
        // What the buffer holds once counter 0 stopped gating it (reset):
        // the counts latched at the edges that had passed, waiting to be read.
        std::vector<quint32> Latched;
        bool HasLatched = false;
        QHash<quint32, quint32> Other;
    };

    // Status of the common checks (fault, device, counter index) or 0; records the call.
    qint16 Begin(const char* routine, qint16 device, std::vector<qint64> args);
    qint16 End(qint16 status);
    int CounterIndex(quint32 code) const;
    static double Seconds(qint64 ns) { return double(ns) / 1e9; }
    // Counter 0's output: high from start to end of the (first) pulse, in clock ns.
    bool GatePulse(qint64& startNs, qint64& endNs) const;
    double PulseTrainPeriodNs() const;
    quint32 CountOf(const Counter& c, qint64 nowNs) const;
    // Rising edges of counter 0's output at or after the counter's arming, skipping the first
    // ones; fewer than `count` when the gate has no more (a single pulse, no gate).
    EdgeRun GateEdgesOf(const Counter& c, quint32 skip, quint32 count);

    // The sweep source's cumulative counts at `count` gate edges after `skip`; empty when the
    // source has no sweep shape.
    std::vector<quint32> SweepCounts(Counter& c, quint32 count);
    // Counter 0 is about to be reset: every armed buffered count keeps what it latched so far.
    void LatchBuffers(qint64 nowNs);
    // The buffer's values at the gate edges from the read mark on, up to `count` and `untilNs`.
    std::vector<quint32> BufferValues(Counter& c, quint32 count, qint64 untilNs);

    qint16 m_device;
    SweepSource m_sweepSource;
    quint64 m_sweepSeed = 0x4D435377656570ull;
    // The last sweep shape and each channel's e^-mean for its draw (-1: drawn by the mean).
    std::vector<double> m_sweepExpected;
    std::vector<double> m_sweepLimits;
    qint64 m_sweepTableBuilds = 0;
    std::array<Counter, 8> m_counters{};
    QHash<quint32, double> m_rates;
    RateSource m_rateSource;
    QHash<quint32, quint32> m_routes;
    std::array<qint16, 8> m_lineDirection{};
    std::array<qint16, 8> m_outLevel{};
    std::array<qint16, 8> m_inLevel{};
    std::optional<qint16> m_failNext;
    std::vector<Call> m_calls;
    std::function<double()> m_rateScale;
    // A pulse train's edges after its first, j periods on (rounded to the ns as the edges are),
    // worked out for one period and kept while the train keeps it: every sweep of a run arms
    // the same train. Arming more than a table's length after the train began works them out
    // apart, in the scratch row.
    std::vector<qint64> m_trainOffsets;
    double m_trainPeriodNs = 0.0;
    std::vector<qint64> m_scratchOffsets;
    qint64 m_gateEdgeBuilds = 0;
};
