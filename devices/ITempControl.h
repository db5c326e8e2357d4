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
    virtual float TargetTemp() const { return 0.0f; }
    virtual bool RaiseTargetEvent() const { return false; }
};

// A build without the controller drivers: it never initialises.
class AbsentTempControl final : public ITempControl {
public:
    bool InitOK() const override { return false; }
    QString CurrentTempStr() const override { return QString(); }
    bool PollEnabled() const override { return false; }
};
