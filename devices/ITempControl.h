#pragma once
// The temperature controller (CTempControl) as the main window uses it: made at load when
// configured, kept only when it initialised, released at shutdown.
#include <QString>

class ITempControl {
public:
    virtual ~ITempControl() = default;
    virtual bool InitOK() const = 0;
    // Text for the TEMP status panel.
    virtual QString CurrentTempStr() const = 0;
    virtual bool PollEnabled() const = 0;

    // ---- Hardware tree clicks
    // The target in degrees C and whether a reading at the target raises TargetReached.
    virtual float TargetTemp() const = 0;
    virtual bool RaiseTargetEvent() const = 0;
};

// A build without the controller drivers: it never initialises, shows no temperature, is
// not polled, aims at 0 degrees C and raises no TargetReached.
// Not final: test doubles that need only a few answers derive from it.
class AbsentTempControl : public ITempControl {
public:
    bool InitOK() const override { return false; }
    QString CurrentTempStr() const override { return QString(); }
    bool PollEnabled() const override { return false; }
    float TargetTemp() const override { return 0.0f; }
    bool RaiseTargetEvent() const override { return false; }
};
