#pragma once
// The temperature controller (CTempControl) as the main window uses it: made at load when
// configured, kept only when it initialised, released at shutdown. The temperature scan and
// the settings dialog drive it through the same members.
#include <QString>
#include <optional>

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

    // ---- The controller, its limits and its polling
    // The settings' type code (0 none, 1 8100TW, 2 cryostat, 3 water bath, 4 circulator).
    virtual qint32 ControllerType() const = 0;
    virtual QString ControllerTypeAsString() const = 0;
    virtual qint32 ControllerPort() const = 0;
    virtual void SetControllerPort(qint32) = 0;
    virtual qint32 MinTemp() const = 0;
    virtual qint32 MaxTemp() const = 0;
    virtual void SetMinTemp(qint32) = 0;
    virtual void SetMaxTemp(qint32) = 0;
    // A reading from the device; nullopt when the device could not be read.
    virtual std::optional<float> CurrentTemp() = 0;
    // Keeps and writes a new target; false when it is outside the limits or the device
    // write failed (the kept target changes in the second case all the same).
    virtual bool SetTargetTemp(float) = 0;
    virtual void SetRaiseTargetEvent(bool) = 0;
    virtual void SetPollEnabled(bool) = 0;
    virtual qint32 PollInterval() const = 0;
    virtual void SetPollInterval(qint32) = 0;
    // One poll at once; polling runs afterwards.
    virtual void UpdateNow() = 0;
    // The last reading the device gave (nullopt: none yet, or the last read failed); asks
    // nothing of the device.
    virtual std::optional<float> LastReading() const { return std::nullopt; }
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
    qint32 ControllerType() const override { return 0; }
    QString ControllerTypeAsString() const override { return QString(); }
    qint32 ControllerPort() const override { return 0; }
    qint32 MinTemp() const override { return 0; }
    qint32 MaxTemp() const override { return 0; }
    std::optional<float> CurrentTemp() override { return std::nullopt; }
    bool SetTargetTemp(float) override { return false; }
    qint32 PollInterval() const override { return 0; }
    void SetControllerPort(qint32) override {}
    void SetMinTemp(qint32) override {}
    void SetMaxTemp(qint32) override {}
    void SetRaiseTargetEvent(bool) override {}
    void SetPollEnabled(bool) override {}
    void SetPollInterval(qint32) override {}
    void UpdateNow() override {}
};
