#pragma once
// The spectrometer optics (CQV) as the main window and the card use them. The main window
// creates the object at load, keeps it only when the optics are configured and initialise,
// and releases it at shutdown right after the acquisition card (which closes its shutters).
#include <QString>
#include <QtGlobal>

class IQV {
public:
    virtual ~IQV() = default;
    // The spectrometer optics are configured.
    virtual bool Present() const = 0;
    // True on success.
    virtual bool Initialise() = 0;
    // The optics are the USB model.
    virtual bool fBrisquelUSB() const = 0;
    virtual void OpenCCDshutter() = 0;
    virtual void CloseCCDshutter() = 0;

    // ---- Hardware tree clicks
    // Spectrometer shutter (EShutter: 1 auto, 2 open, 3 closed, -1 error).
    virtual qint32 Shutter() const = 0;
    virtual void SetShutter(qint32 state) = 0;
    // Xenon lamp power (reads False where it cannot be switched) and the phosphorimeter lamp mirror.
    virtual bool XePower() const = 0;
    virtual void SetXePower(bool on) = 0;
    virtual bool PhosLampIn() const = 0;
    // The S or T detector channel: name, high voltage and its limit (V).
    virtual QString scdName() const = 0;
    virtual qint32 SCDBias() const = 0;
    virtual void SetSCDBias(qint32 volts) = 0;
    virtual qint32 SCDLimit() const = 0;

    // ---- Hardware tree
    // An S or T detector channel exists.
    virtual bool SCDPresent() const = 0;

    // ---- Measurement runs
    // Moves the phosphorescence lamp into or out of the beam (the reset takes it out).
    virtual void SetPhosLampIn(bool in) = 0;
    // Steady-state operation on the USB model: phosphorimeter mirror out, xenon lamp on.
    virtual void GoSteadyState() = 0;
    // A second emission polariser exists (the anisotropy runs move it through Pos(6)).
    virtual bool Em2MopolValid() const = 0;
    // The reference (R) detector channel: present, its units and integration time (s), and one
    // acquisition that waits for its value.
    virtual bool SCD_RPresent() const = 0;
    virtual void SetSCD_R_Units() = 0;
    virtual void SetSCD_R_IntegrationTime(double seconds) = 0;
    virtual double SCD_R_Acquire() = 0;
    // The same acquisition in two halves, so the reference integrates while the signal channel
    // counts: the start returns at once, the finish waits for the value. Without a start, the
    // finish is a whole acquisition.
    virtual void StartSCD_R_Acquire() {}
    virtual double FinishSCD_R_Acquire() { return SCD_R_Acquire(); }

    // ---- Device registry (connector 5, by device function 1-6)
    // Position (nm or degrees); the write moves the device and returns when done.
    virtual float Pos(qint32 df) = 0;
    virtual void SetPos(qint32 df, float pos) = 0;
    // The device's calibration (where its home position sits).
    virtual float Calibration(qint32 df) = 0;
    virtual void SetCalibration(qint32 df, float value) = 0;
    // The optics' calibration flag, one for all devices.
    virtual bool Calibrating() = 0;
    virtual void SetCalibrating(bool on) = 0;
    virtual QString Name(qint32 df) = 0;
    // A polariser in the beam; moving it in or out returns True on success.
    virtual bool IsMopolIn(qint32 df) = 0;
    virtual bool MoveMopolIn(qint32 df) = 0;
    virtual bool MoveMopolOut(qint32 df) = 0;
    // The device's travel from the component library.
    virtual float MinPos(qint32 df) = 0;
    virtual float MaxPos(qint32 df) = 0;

    // ---- Optics options (by device function)
    // Grating turret: the present grating (grooves per mm, -1 unknown), its positions (index
    // from 0), the count; dispersion in nm per mm (-1 unknown).
    virtual qint32 Grating(qint32 df) = 0;
    virtual void SetGrating(qint32 df, qint32 grooves) = 0;
    virtual qint32 GratingTurretItem(qint32 df, qint32 index) = 0;
    virtual qint32 NumberOfGratings(qint32 df) = 0;
    // The turret position in use (from 0); the write moves the turret there.
    virtual qint32 GratingTurretIndex(qint32 df) = 0;
    virtual void SetGratingTurretIndex(qint32 df, qint32 index) = 0;
    virtual float Dispersion(qint32 df) = 0;
    // Motorised slits.
    virtual bool QVHasSlits(qint32 df) = 0;
    virtual double SlitMin(qint32 df) = 0;
    virtual double SlitMax(qint32 df) = 0;
    virtual double SlitSize(qint32 df) = 0;
    virtual void SetSlitSize(qint32 df, double size) = 0;
    // Filter wheel: positions counted from 1 (0: no filter), each with its value.
    virtual bool QVHasFW(qint32 df) = 0;
    virtual qint32 NbOfFilters(qint32 df) = 0;
    virtual double FilterDescription(qint32 df, qint32 position) = 0;
    virtual qint32 FilterPosition(qint32 df) = 0;
    virtual void SetFilterPosition(qint32 df, qint32 position) = 0;
    // Switching mirrors at a location of the device (position codes: 2 front, 3 side).
    virtual bool HasMirror(qint32 df, qint32 location) = 0;
    virtual qint32 MirrorPosition(qint32 df, qint32 location) = 0;
    virtual void SetMirrorPosition(qint32 df, qint32 location, qint32 position) = 0;
};

// A build without the maker's component library: the optics are never present and never
// initialise; the shutter reads as in error, the lamp as off and out of the beam, and there
// is no detector channel (no name, 0 V, limit 0, no reference channel, whose acquisition reads
// 0); every command does nothing. Its devices sit
// at 0 with no travel, no name, a polariser counted in the beam that cannot be moved; it has
// no options (gratings and dispersion unknown, turret index 0), and no second emission polariser.
// Not final: test doubles that need only a few answers derive from it.
class AbsentQV : public IQV {
public:
    bool Present() const override { return false; }
    bool Initialise() override { return false; }
    bool fBrisquelUSB() const override { return false; }
    void OpenCCDshutter() override {}
    void CloseCCDshutter() override {}
    qint32 Shutter() const override { return -1; }
    void SetShutter(qint32) override {}
    bool XePower() const override { return false; }
    void SetXePower(bool) override {}
    bool PhosLampIn() const override { return false; }
    QString scdName() const override { return {}; }
    qint32 SCDBias() const override { return 0; }
    void SetSCDBias(qint32) override {}
    qint32 SCDLimit() const override { return 0; }
    bool SCDPresent() const override { return false; }
    void SetPhosLampIn(bool) override {}
    void GoSteadyState() override {}
    bool Em2MopolValid() const override { return false; }
    bool SCD_RPresent() const override { return false; }
    void SetSCD_R_Units() override {}
    void SetSCD_R_IntegrationTime(double) override {}
    double SCD_R_Acquire() override { return 0.0; }
    float Pos(qint32) override { return 0.0f; }
    void SetPos(qint32, float) override {}
    float Calibration(qint32) override { return 0.0f; }
    void SetCalibration(qint32, float) override {}
    bool Calibrating() override { return false; }
    void SetCalibrating(bool) override {}
    QString Name(qint32) override { return {}; }
    bool IsMopolIn(qint32) override { return true; }
    bool MoveMopolIn(qint32) override { return false; }
    bool MoveMopolOut(qint32) override { return false; }
    float MinPos(qint32) override { return 0.0f; }
    float MaxPos(qint32) override { return 0.0f; }
    qint32 Grating(qint32) override { return -1; }
    void SetGrating(qint32, qint32) override {}
    qint32 GratingTurretItem(qint32, qint32) override { return 0; }
    qint32 NumberOfGratings(qint32) override { return 0; }
    qint32 GratingTurretIndex(qint32) override { return 0; }
    void SetGratingTurretIndex(qint32, qint32) override {}
    float Dispersion(qint32) override { return -1.0f; }
    bool QVHasSlits(qint32) override { return false; }
    double SlitMin(qint32) override { return 0.0; }
    double SlitMax(qint32) override { return 0.0; }
    double SlitSize(qint32) override { return 0.0; }
    void SetSlitSize(qint32, double) override {}
    bool QVHasFW(qint32) override { return false; }
    qint32 NbOfFilters(qint32) override { return 0; }
    double FilterDescription(qint32, qint32) override { return 0.0; }
    qint32 FilterPosition(qint32) override { return 0; }
    void SetFilterPosition(qint32, qint32) override {}
    bool HasMirror(qint32, qint32) override { return false; }
    qint32 MirrorPosition(qint32, qint32) override { return 0; }
    void SetMirrorPosition(qint32, qint32, qint32) override {}
};
