#pragma once
// The stepper-motor box (CMCBox): created at load when configured (MC\Present), released at
// shutdown after the hub. The box registers its motors in the device registry (connector 2),
// which routes their positions, enables, opto positions, calibration, names and homing here.
#include "DevicePos.h"
#include <QString>
#include <QtGlobal>

class IMCBox {
public:
    virtual ~IMCBox() = default;

    // ---- Device registry (by device function)
    // Position in the box's own units and kind; the write moves the motor and returns when done.
    virtual DevicePos Pos(qint32 df) = 0;
    virtual void SetPos(qint32 df, const DevicePos& pos) = 0;
    // The motor is under computer control.
    virtual bool Enabled(qint32 df) = 0;
    // Where the motor's opto switch (home sensor) sits.
    virtual DevicePos OptoPos(qint32 df) = 0;
    virtual void SetOptoPos(qint32 df, const DevicePos& pos) = 0;
    // The box's calibration flag, one for all its motors.
    virtual bool Calibrating() = 0;
    virtual void SetCalibrating(bool on) = 0;
    // The box's name for the device.
    virtual QString Name(qint32 df) = 0;
    // Homes the motor on its opto switch.
    virtual qint32 FindOpto(qint32 df) = 0;
};

// The motor box of a build without its digital I/O library: no positions (Empty), no motor
// under computer control, not calibrating, no names; commands do nothing.
// Not final: test doubles derive from it.
class AbsentMCBox : public IMCBox {
public:
    DevicePos Pos(qint32) override { return {}; }
    void SetPos(qint32, const DevicePos&) override {}
    bool Enabled(qint32) override { return false; }
    DevicePos OptoPos(qint32) override { return {}; }
    void SetOptoPos(qint32, const DevicePos&) override {}
    bool Calibrating() override { return false; }
    void SetCalibrating(bool) override {}
    QString Name(qint32) override { return {}; }
    qint32 FindOpto(qint32) override { return 0; }
};
