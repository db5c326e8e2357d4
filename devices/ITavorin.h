#pragma once
// The pulsed diode-laser controller (CTavorin) as the main window uses it at load.
#include <QString>
#include <QtGlobal>

class ITavorin {
public:
    virtual ~ITavorin() = default;
    // The laser driver is part of this build: without it there is nothing to connect to.
    virtual bool DriverPresent() const = 0;
    // Opens the laser driver; True when connected.
    virtual bool Connect() = 0;
    virtual bool fConnected() const = 0;
    virtual QString ControllerName() const = 0;

    // ---- Hardware tree clicks
    // Laser output enable; status text ("" not connected, "Not ready", "Ready", "On", ...).
    virtual bool Power() const = 0;
    virtual void SetPower(bool on) = 0;
    virtual QString Status() = 0;
    // The repetition rate of an index as text (99: the present rate).
    virtual QString RepetitionRateStr(qint32 index) = 0;
    virtual qint32 Delay() const = 0;
    // The range (ns) the time-range window set the laser rate for; 0 or less: none.
    virtual qint32 EffectiveRange() const = 0;

    // ---- Time-range window
    // The highest repetition-rate index the laser head runs at (0 when not connected).
    virtual qint32 maxrate() const = 0;
    // The repetition rate by index (0-18), the clock divider (1, 2, 4, 8 or 16) and the range
    // (ns) the rate was chosen for, written in that order when the time range changes.
    virtual void SetRepetitionRate(qint32 index) = 0;
    virtual void SetClockDiv(qint32 divider) = 0;
    virtual void SetEffectiveRange(qint32 ns) = 0;

    // ---- Measurement runs
    // The divider of the laser's clock (1: undivided) and the repetition rate it gives (Hz):
    // the end of a run on the hub's TDC card zooms to one period.
    virtual qint32 ClockDiv() const = 0;
    virtual double RepetitionRate() const = 0;

    // ---- Command dispatcher
    // Closes the laser driver (the toolbar's Disconnect).
    virtual void Disconnect() = 0;

    // ---- The laser's window and the hub TDC card's fold
    // The head's model and peak wavelength ("" without a head or when not connected).
    virtual QString HeadModel() = 0;
    virtual QString PeakWavelength() = 0;
    // The present repetition-rate index (0 external trigger, 1-18 10 kHz to 100 MHz; 0 when
    // not connected) and the frequency of an index (0 outside 1-18).
    virtual qint32 RepetitionRateIndex() = 0;
    virtual qint32 RepetitionRateInHz(qint32 index) const = 0;
    // The trigger delay, limited to -10..+10.
    virtual void SetDelay(qint32 delay) = 0;
    // Where the laser's periods lie in the histogram at the present fast rate: start (ns) and
    // number of ranges (1 for a rate without a row).
    virtual double PrescaleStartNS() = 0;
    virtual qint32 PrescaleNumRanges() = 0;
    // The head's temperature control: present, present temperature, target (20-40 degrees C).
    virtual bool TemperatureControl() = 0;
    virtual float HeadTemperature() = 0;
    virtual qint32 HeadTargetTemperature() = 0;
    virtual void SetHeadTargetTemperature(qint32 celsius) = 0;
    // Emission mode (0 pulsed, 1 continuous) and the continuous power level index.
    virtual void SetEmissionMode(qint32 mode) = 0;
    virtual void SetCWPowerLevelIndex(qint32 index) = 0;
    // The continuous power levels by index, in per cent of the head's full power.
    static constexpr qint32 CWPowerLevelPercent[] = {1, 5, 10, 25, 50, 75, 100};
    // The head's pulse width at half maximum in ns; 0 when the head does not report one.
    virtual double PulseWidthNs() = 0;
};

// No laser driver in this build: never connects, so the output is off, the status and rate
// texts are empty, the delay is 0, no range set the rate, the clock is undivided and the
// repetition rate is 0 Hz, the highest rate index is 0, there is no head (no model,
// wavelength, temperature control or pulse width; temperatures 0), the prescale start is 0
// with one range; every command does nothing.
// Not final: test doubles that need only a few answers derive from it.
class AbsentTavorin : public ITavorin {
public:
    bool DriverPresent() const override { return false; }
    bool Connect() override { return false; }
    bool fConnected() const override { return false; }
    QString ControllerName() const override { return QString(); }
    bool Power() const override { return false; }
    void SetPower(bool) override {}
    QString Status() override { return {}; }
    QString RepetitionRateStr(qint32) override { return {}; }
    qint32 Delay() const override { return 0; }
    qint32 EffectiveRange() const override { return 0; }
    qint32 maxrate() const override { return 0; }
    void SetRepetitionRate(qint32) override {}
    void SetClockDiv(qint32) override {}
    void SetEffectiveRange(qint32) override {}
    qint32 ClockDiv() const override { return 1; }
    double RepetitionRate() const override { return 0.0; }
    void Disconnect() override {}
    QString HeadModel() override { return {}; }
    QString PeakWavelength() override { return {}; }
    qint32 RepetitionRateIndex() override { return 0; }
    qint32 RepetitionRateInHz(qint32) const override { return 0; }
    void SetDelay(qint32) override {}
    double PrescaleStartNS() override { return 0.0; }
    qint32 PrescaleNumRanges() override { return 1; }
    bool TemperatureControl() override { return false; }
    float HeadTemperature() override { return 0.0f; }
    qint32 HeadTargetTemperature() override { return 0; }
    void SetHeadTargetTemperature(qint32) override {}
    void SetEmissionMode(qint32) override {}
    void SetCWPowerLevelIndex(qint32) override {}
    double PulseWidthNs() override { return 0.0; }
};
