#pragma once
// The counter board's pulse and counter controls that a gated steady-state point runs on: the
// trigger generator (a finite train of pulses that flash the lamp), the gate generator (one
// delayed gate after each trigger pulse, in ticks of the 80 MHz timebase), the photon counter
// (counts only inside the gates, on counter number 2 or 3) and the monitor counter (counts the
// trigger pulses sent), with the routing of the trigger and gate outputs. Whatever stands in
// for the board keeps to this behaviour; a failing call raises AppError.
#include <QtGlobal>

class IGatedCounterControls {
public:
    // The four controls: cwpTrigger, cwpGate, cwcPhoton, cwcMonitor.
    enum class Control { Trigger, Gate, Photon, Monitor };
    struct Reading {
        quint32 Count = 0;
        bool Overflow = false;
    };

    virtual ~IGatedCounterControls() = default;

    virtual void SetDevice(Control control, qint16 device) = 0;
    virtual qint16 Device(Control control) const = 0;
    // The photon counter's number (2 counts the start input, 3 the stop input).
    virtual void SetCounterNumber(int number) = 0;
    virtual int CounterNumber() const = 0;
    // The trigger: `count` pulses at `frequencyHz`, each high for dutyCycle of the period.
    virtual void SetPulseTrain(qint32 count, double frequencyHz, double dutyCycle) = 0;
    // The gate: phase 1 the delay after the trigger, phase 2 the width (80 MHz ticks).
    virtual void SetGatePhases(double phase1, double phase2) = 0;
    // Routes a generator's output to its line (the DAQ tools' signal routing).
    virtual void RouteSignal(qint16 device, qint32 signal, qint32 source, qint32 polarity, qint32 counter) = 0;
    // A counter's starting count.
    virtual void SetCount(Control control, quint32 count) = 0;
    virtual void Configure(Control control) = 0;
    virtual void Start(Control control) = 0;
    virtual void Stop(Control control) = 0;
    // A counter's present count and overflow flag.
    virtual Reading Read(Control control) = 0;

    // The controls the runs use: the simulated ones unless others are installed (not owned;
    // nullptr restores the simulated ones).
    static IGatedCounterControls& Current();
    static void Install(IGatedCounterControls* controls);
};
