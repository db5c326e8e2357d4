#pragma once
// The hardware tree's instrument doubles beyond the shared ones of tests/common (hub, device
// registry, laser, optics): the Raman link, the light source and the temperature controller, as
// the tree's build and its clicks read them. Each starts from the object's absent answers,
// answers from public fields, records what it is told (Calls) and raises the program's error
// from the members named in Failing (RecordingFake).
#include "ICelvista.h"
#include "ILightSource.h"
#include "ITempControl.h"
#include "RecordingFake.h"
#include <QStringList>

// Thrown where the program would end.
struct HwFatal {
    int code;
};

// A Raman link that is there and initialised: Raman type 0 in microscope mode 0, its shutter
// open, a 600 g/mm grating of two, slits of 200 (three sizes), a hole of 75 (three sizes), a
// filter of 1.5, edge filter "LP 500" of two, emission filter "BP 650" and none to choose.
class FakeCelvista : public AbsentCelvista, public RecordingFake {
public:
    bool Present() const override { return true; }
    QString SystemName() const override { return QStringLiteral("Raman"); }
    void Initialise() override { Command("Initialise"); }
    bool InitOK() const override { return true; }
    qint32 RamanType() const override {
        Ask("RamanType");
        return Type;
    }
    void SetHoleSize(float size) override { Command("SetHoleSize", size); }
    void SetMicroscopeMode(qint32 mode) override {
        Command("SetMicroscopeMode", mode);
        Mode = mode;
    }
    qint32 MicroscopeMode() const override { return Mode; }
    void SetFilterIndex(qint32 index) override { Command("SetFilterIndex", index); }
    QString EdgeFilterName(qint32 index) const override { return EdgeNames.value(index); }
    qint32 Shutter() const override { return ShutterState; }
    void SetShutter(qint32 state) override {
        Command("SetShutter", state);
        ShutterState = state;
    }
    qint32 DeviceType() const override { return 23; }
    double FilterValue() const override { return 1.5; }
    qint32 Grating() const override { return 600; }
    double SlitSize() const override { return 200.0; }
    double HoleSize() const override { return 75.0; }
    qint32 NumberOfGratings() const override { return Gratings; }
    qint32 NumberOfDiscreteSlits() const override { return Slits; }
    qint32 NumberOfDiscreteHoles() const override { return Holes; }
    qint32 NumberOfEdgeFilters() const override { return Edges; }
    qint32 NumberOfEmissionFilters() const override { return Emissions; }
    QString ActiveEdgeFilterName() const override { return QStringLiteral("LP 500"); }
    QString ActiveEmissionFilterName() const override { return QStringLiteral("BP 650"); }
    void Calibration() override { Command("Calibration"); }
    void LoadConfiguration() override { Command("LoadConfiguration"); }
    void ShowVideo(bool videoOnly) override { Command("ShowVideo", videoOnly); }
    void UnloadVideoForm() override { Command("UnloadVideoForm"); }
    void ShowSetup() override { Command("ShowSetup"); }

    qint32 Type = 0, Mode = 0, ShutterState = 2;
    qint32 Gratings = 2, Slits = 3, Holes = 3, Edges = 2, Emissions = 0;
    QStringList EdgeNames;
};

// The phosphorescence light source "Chromivo": delay and duration editable (10% and 40%), the
// rate not.
class FakeLightSource : public AbsentLightSource, public RecordingFake {
public:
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

    QString Name = QStringLiteral("Chromivo");
    bool DelayOn = true, DurationOn = true, RateOn = false;
    qint32 DelayPercent = 10, DurationPercent = 40;
};

// A temperature controller that initialised and is polled, aiming at 20 degrees C, with no
// reading yet.
class FakeTempControl : public AbsentTempControl {
public:
    bool InitOK() const override { return true; }
    QString CurrentTempStr() const override { return QString(); }
    bool PollEnabled() const override { return true; }
    float TargetTemp() const override { return Target; }
    bool RaiseTargetEvent() const override { return RaiseTarget; }

    float Target = 20.0f;
    bool RaiseTarget = true;
};
