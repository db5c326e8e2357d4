#pragma once
// What the device registry (CDevices) asks of the instrument hub for the devices the hub
// carries (connector 1): positions, drive enables, opto (home) positions, shutters, the
// calibration flag, names, homing and the monochromators' optics. The hub implements it; the
// registry holds a pointer that is null while there is no hub.
//
// Device functions: 1-3 monochromators, 4-6 polarisers, 7 the motorised sample turret.
// Moves, homing and switching return when the hub has finished (the hub yields to the event
// loop while it waits). Errors the hub raises pass through the registry to its caller.
#include <QString>
#include <QtGlobal>

class IHubDevices {
public:
    virtual ~IHubDevices() = default;

    // Monochromator (DF 1-3) wavelength in whole nm; the write moves it.
    virtual qint32 MonoPos(qint32 df) = 0;
    virtual void SetMonoPos(qint32 df, qint32 nm) = 0;
    // Polariser (DF 4-6) angle in degrees; the write moves it.
    virtual float MopolPos(qint32 df) = 0;
    virtual void SetMopolPos(qint32 df, float degrees) = 0;
    // Sample turret position 1-4; the write moves it (a move to 1 homes it first).
    virtual qint32 SampleTurretPos() = 0;
    virtual void SetSampleTurretPos(qint32 position) = 0;
    // A motorised sample turret is configured on the hub.
    virtual bool SampleTurretPresent() = 0;

    // Whether a monochromator drive is enabled; the write switches it and saves the state.
    virtual bool MonoEnabled(qint32 df) = 0;
    virtual void SetMonoEnabled(qint32 df, bool enabled) = 0;

    // Where the opto switch (home sensor) sits: monochromators in whole nm, polarisers in degrees.
    virtual qint32 MonoOptoPos(qint32 df) = 0;
    virtual void SetMonoOptoPos(qint32 df, qint32 pos) = 0;
    virtual float MopolOptoPos(qint32 df) = 0;
    virtual void SetMopolOptoPos(qint32 df, float pos) = 0;

    // The monochromator's shutter (EShutter: 1 auto, 2 open, 3 closed); the write sends and saves it.
    virtual qint32 MonoShutter(qint32 df) = 0;
    virtual void SetMonoShutter(qint32 df, qint32 state) = 0;

    // The hub's calibration flag, one for all its devices.
    virtual bool Calibrating() = 0;
    virtual void SetCalibrating(bool on) = 0;

    // The configured name of the device.
    virtual QString DeviceName(qint32 df) = 0;

    // Homes the motor of a device on its opto switch.
    virtual qint32 FindOpto(qint32 df) = 0;
    // Homes the turret on an external I2C motor board at the address, then adds the configured
    // calibration offset.
    virtual qint32 FindOptoExt(quint8 address) = 0;

    // A monochromator's grating (grooves per mm) and dispersion (nm per mm) from its
    // configuration; -1 where it is not known.
    virtual qint32 Grating(qint32 df) = 0;
    virtual float Dispersion(qint32 df) = 0;
};

// No hub: what the registry routes to when the hub is not there. Positions 0, drives off, no
// turret, shutter in error, not calibrating, no name, homing does nothing, optics unknown.
// Not final: test doubles that need only a few answers derive from it.
class AbsentHubDevices : public IHubDevices {
public:
    qint32 MonoPos(qint32) override { return 0; }
    void SetMonoPos(qint32, qint32) override {}
    float MopolPos(qint32) override { return 0.0f; }
    void SetMopolPos(qint32, float) override {}
    qint32 SampleTurretPos() override { return 0; }
    void SetSampleTurretPos(qint32) override {}
    bool SampleTurretPresent() override { return false; }
    bool MonoEnabled(qint32) override { return false; }
    void SetMonoEnabled(qint32, bool) override {}
    qint32 MonoOptoPos(qint32) override { return 0; }
    void SetMonoOptoPos(qint32, qint32) override {}
    float MopolOptoPos(qint32) override { return 0.0f; }
    void SetMopolOptoPos(qint32, float) override {}
    qint32 MonoShutter(qint32) override { return -1; }
    void SetMonoShutter(qint32, qint32) override {}
    bool Calibrating() override { return false; }
    void SetCalibrating(bool) override {}
    QString DeviceName(qint32) override { return {}; }
    qint32 FindOpto(qint32) override { return 0; }
    qint32 FindOptoExt(quint8) override { return 0; }
    qint32 Grating(qint32) override { return -1; }
    float Dispersion(qint32) override { return -1.0f; }
};
