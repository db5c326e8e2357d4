#pragma once
// The MCS Lifetime measurement on the counter board: the host clocks a buffered event counter
// through the item's channels once per sweep (counter 0 a pulse train of the dwell time on the
// 80 MHz timebase, gating counter 2 or 3, which latches its running count at each channel
// edge), reads the buffer after the sweep and adds the differences into the curve. Counter 7
// gives a delayed sync pulse at the start of each sweep (master and handshake modes) or, while
// no measurement runs, a pulse train. Stop keeps the sweeps still to do; a later Start goes on.
#include "HostDrivenMode.h"
#include "VbArray.h"
#include <vector>

class CTreeItem;

class McsMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    // The item view: the channel curve from X 1, the sweeps in RT, Start while no run goes on.
    void HandleMCSClick(qint32 hItem, bool rightButton);
    void TreeEmptyAreaMenu() override;
    void Save() override;

    void InitMCS();
    // The run: the steps of a McsSweepRun.
    void StartMCS();
    // The between-sweeps pulse train on counter 7 (and its end).
    static void MCSStartSyncOutBetween();
    static void MCSStopSyncOutBetween();

    // ---- The counter values (ticks)
    // Both phases of the channel clock on the 80 MHz timebase: whole(V / 25 x u), u by unit
    // (ns 1, us 1000, ms 1e6, s 1e9; any other unit counts as ns).
    static quint32 HalfPeriodTicks(qint32 dwell, const QString& units);
    static double UnitFactor(const QString& units);
    // The sync pulse on the 20 MHz timebase: the delay at least 2 ticks, the width; both in ms.
    static quint32 SyncDelayTicks(double delayMs);
    static quint32 SyncWidthTicks(double widthMs);
    // The between-sweeps train on the 100 kHz timebase: the low and the high phase.
    static std::pair<quint32, quint32> BetweenTicks(qint32 frequencyHz, double duty);
    // One sweep's buffer (the running count at each channel edge) added into the curve.
    static void Accumulate(VbArray<float>& curve, const std::vector<quint32>& buffer);
    // How long a sweep's wait may sleep with leftNs of the sweep to go: whole milliseconds, at
    // most the poll interval, none in the last millisecond (a timer cannot wake sooner).
    static int SweepWaitMs(qint64 leftNs);
    // The hub's display line of the mode (40 characters).
    static QString HubDisplayLine(qint32 delay, bool ledOn);
    // A board that keeps failing its sweeps ends the run after this many in a row.
    static constexpr qint32 DroppedSweepsLimit = 5;

    // What the run read of Settings\MCS at its start (the window keeps the mode itself).
    struct Options {
        qint16 Mode = 1;                 // 0 handshake, 1 master, 2 slave
        qint16 SyncIn = 0;               // 0 TAC start, 1 port A
        double SyncOutWidth = 0.1;       // ms
        double SyncOutDelay = 0.0;       // ms
        bool SyncOutBetween = false;
        qint32 SyncOutBetweenFreq = 50;  // Hz
        double SyncOutBetweenDuty = 0.5;
        qint16 CountMode = 0;            // 0 TAC stop, 1 TAC start
        bool DisplayLive = true;
        qint32 DisplayUpdate = 1;
        qint16 W = 10;                   // ns
        bool RateLimit = false;
        qint32 RateLimitValue = 40;      // sweeps per second at most; 0: no limit
    };
    static Options ReadOptions();
    const Options& RunOptions() const { return m_options; }
    bool Running() const { return m_running; }

private:
    // The run's steps reach the options, the run's flags and the board's programming.
    friend class McsSweepRun;

    quint32 CountingCounter() const;
    // The start trigger (handshake and slave modes): the TAC start or port A.
    void SelectStartTrigger();
    void ProgramSweep(quint32 halfPeriod, qint32 channels, std::vector<quint32>& buffer);
    // Counter 7's sync pulse at the sweep's start (master and handshake), or the between-sweeps
    // train ended (slave).
    void ProgramSync();
    // The channel clock, the counting counter and the sync pulse started.
    void StartSweep();
    // Counter 0, the counting counter and counter 7 reset.
    void ResetCounters();

    Options m_options;
    bool m_running = false;      // fMCSRunning
    bool m_stopped = false;      // the run stopped itself (peak preset) or was stopped
    bool m_error = false;        // the run ended on an error
};
