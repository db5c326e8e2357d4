#pragma once
// The laser controller as tests need it: it records its commands and questions
// (RecordingFake), keeps what it is told (output, rate index, divider, effective range, delay,
// head target) and answers from public fields the test sets. It starts as the absent laser
// answers (no driver, not connected, undivided clock), but for its name ("PDL 800") and its
// rate text ("20MHz"); Connect connects when Connects says so.
// The status text follows the state ("" not connected, "Ready", "On" with the output on)
// unless StatusText is set, and the highest rate index reads 0 until connected.
#include "ITavorin.h"
#include "RecordingFake.h"
#include <optional>

class FakeTavorin : public ITavorin, public RecordingFake {
public:
    bool DriverPresent() const override {
        Ask("DriverPresent");
        return Driver;
    }
    bool Connect() override {
        Command("Connect");
        Connected = Connects;
        return Connected;
    }
    bool fConnected() const override {
        Ask("fConnected");
        return Connected;
    }
    QString ControllerName() const override {
        Ask("ControllerName");
        return Name;
    }
    bool Power() const override {
        Ask("Power");
        return PowerOn;
    }
    void SetPower(bool on) override {
        Command("SetPower", on);
        PowerOn = on;
    }
    QString Status() override {
        Ask("Status");
        if (StatusText) return *StatusText;
        return Connected ? (PowerOn ? QStringLiteral("On") : QStringLiteral("Ready")) : QString();
    }
    QString RepetitionRateStr(qint32 index) override {
        Ask("RepetitionRateStr", index);
        return RateText;
    }
    qint32 Delay() const override {
        Ask("Delay");
        return DelaySteps;
    }
    qint32 EffectiveRange() const override {
        Ask("EffectiveRange");
        return Effective;
    }
    qint32 maxrate() const override {
        Ask("maxrate");
        return Connected ? MaxRate : 0;
    }
    void SetRepetitionRate(qint32 index) override {
        Command("SetRepetitionRate", index);
        RateIndex = index;
    }
    void SetClockDiv(qint32 divider) override {
        Command("SetClockDiv", divider);
        Div = divider;
    }
    void SetEffectiveRange(qint32 ns) override {
        Command("SetEffectiveRange", ns);
        Effective = ns;
    }
    qint32 ClockDiv() const override {
        Ask("ClockDiv");
        return Div;
    }
    double RepetitionRate() const override {
        Ask("RepetitionRate");
        return RateHz;
    }
    void Disconnect() override {
        Command("Disconnect");
        Connected = false;
    }
    QString HeadModel() override {
        Ask("HeadModel");
        return Head;
    }
    QString PeakWavelength() override {
        Ask("PeakWavelength");
        return Wavelength;
    }
    qint32 RepetitionRateIndex() override {
        Ask("RepetitionRateIndex");
        return RateIndex;
    }
    qint32 RepetitionRateInHz(qint32 index) const override {
        Ask("RepetitionRateInHz", index);
        return 0;
    }
    void SetDelay(qint32 delay) override {
        Command("SetDelay", delay);
        DelaySteps = delay;
    }
    double PrescaleStartNS() override {
        Ask("PrescaleStartNS");
        return PrescaleStart;
    }
    qint32 PrescaleNumRanges() override {
        Ask("PrescaleNumRanges");
        return PrescaleRanges;
    }
    bool TemperatureControl() override {
        Ask("TemperatureControl");
        return HeadTemperatureControl;
    }
    float HeadTemperature() override {
        Ask("HeadTemperature");
        return HeadCelsius;
    }
    qint32 HeadTargetTemperature() override {
        Ask("HeadTargetTemperature");
        return HeadTarget;
    }
    void SetHeadTargetTemperature(qint32 celsius) override {
        Command("SetHeadTargetTemperature", celsius);
        HeadTarget = celsius;
    }
    void SetEmissionMode(qint32 mode) override { Command("SetEmissionMode", mode); }
    void SetCWPowerLevelIndex(qint32 index) override { Command("SetCWPowerLevelIndex", index); }
    double PulseWidthNs() override {
        Ask("PulseWidthNs");
        return PulseWidth;
    }

    bool Driver = false;
    bool Connects = true;   // what Connect achieves
    bool Connected = false;
    QString Name = QStringLiteral("PDL 800");
    bool PowerOn = false;
    std::optional<QString> StatusText;
    QString RateText = QStringLiteral("20MHz");
    qint32 DelaySteps = 0;
    qint32 Effective = 0;
    qint32 MaxRate = 16;
    qint32 RateIndex = 0;
    qint32 Div = 1;
    double RateHz = 0.0;
    QString Head, Wavelength;
    double PrescaleStart = 0.0;
    qint32 PrescaleRanges = 1;
    bool HeadTemperatureControl = false;
    float HeadCelsius = 0.0f;
    qint32 HeadTarget = 0;
    double PulseWidth = 0.0;
};
