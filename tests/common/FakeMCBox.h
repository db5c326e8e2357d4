#pragma once
// The stepper-motor box as tests need it: it starts from the absent box's answers, answers from
// public fields the test sets (every motor alike; the name with the device function for "%1")
// and records its commands (RecordingFake: "SetPos(2,1,33)" - device function, position kind,
// position text - "SetCalibrating(True)", "FindOpto(2)").
#include "IMCBox.h"
#include "RecordingFake.h"

class FakeMCBox : public AbsentMCBox, public RecordingFake {
public:
    DevicePos Pos(qint32) override { return Position; }
    void SetPos(qint32 df, const DevicePos& p) override { Command("SetPos", df, static_cast<int>(p.GetKind()), p.Text()); }
    bool Enabled(qint32) override { return IsEnabled; }
    DevicePos OptoPos(qint32) override { return Opto; }
    void SetOptoPos(qint32 df, const DevicePos& p) override { Command("SetOptoPos", df, p.Text()); }
    bool Calibrating() override { return Calib; }
    void SetCalibrating(bool on) override { Command("SetCalibrating", on); }
    QString Name(qint32 df) override { return DeviceName.contains(QLatin1String("%1")) ? DeviceName.arg(df) : DeviceName; }
    qint32 FindOpto(qint32 df) override {
        Command("FindOpto", df);
        return OptoFound;
    }

    DevicePos Position, Opto;
    bool IsEnabled = false, Calib = false;
    QString DeviceName;
    qint32 OptoFound = 0;
};
