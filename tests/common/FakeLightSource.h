#pragma once
// The light source as tests need it: it starts from the absent source's answers, answers from
// public fields the test sets (its name, which of delay, duration and rate are editable, the
// delay and duration in percent), keeps the delay and duration it is told, records its commands
// (RecordingFake: "Initialise(Chromivo)", "SetDelay(70)") and the questions the hardware tree's
// clicks ask ("DurationEdit", "Delay", "Duration"), and raises the program's error from the
// members named in Failing.
#include "ILightSource.h"
#include "RecordingFake.h"

class FakeLightSource : public AbsentLightSource, public RecordingFake {
public:
    void Initialise(const QString& source) override { Command("Initialise", source); }
    QString Source() const override { return Name; }
    bool DelayEdit() const override { return DelayOn; }
    bool DurationEdit() const override {
        Ask("DurationEdit");
        return DurationOn;
    }
    bool RateEdit() const override { return RateOn; }
    qint32 Delay() const override {
        Ask("Delay");
        return DelayPercent;
    }
    void SetDelay(qint32 percent) override {
        Command("SetDelay", percent);
        DelayPercent = percent;
    }
    qint32 Duration() const override {
        Ask("Duration");
        return DurationPercent;
    }
    void SetDuration(qint32 percent) override {
        Command("SetDuration", percent);
        DurationPercent = percent;
    }

    QString Name = QStringLiteral("invalid");
    bool DelayOn = false, DurationOn = false, RateOn = false;
    qint32 DelayPercent = 0, DurationPercent = 0;
};
