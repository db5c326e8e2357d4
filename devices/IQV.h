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
    virtual qint32 Shutter() const { return -1; }
    virtual void SetShutter(qint32 state) { Q_UNUSED(state); }
    // Xenon lamp power (reads False where it cannot be switched) and the phosphorimeter lamp mirror.
    virtual bool XePower() const { return false; }
    virtual void SetXePower(bool on) { Q_UNUSED(on); }
    virtual bool PhosLampIn() const { return false; }
    // The S or T detector channel: name, high voltage and its limit (V).
    virtual QString scdName() const { return {}; }
    virtual qint32 SCDBias() const { return 0; }
    virtual void SetSCDBias(qint32 volts) { Q_UNUSED(volts); }
    virtual qint32 SCDLimit() const { return 0; }

    // ---- Hardware tree
    // An S or T detector channel exists.
    virtual bool SCDPresent() const { return false; }

    // ---- Measurement runs
    // Moves the phosphorescence lamp into or out of the beam (the reset takes it out).
    virtual void SetPhosLampIn(bool in) { Q_UNUSED(in); }
};

// A build without the maker's component library: the optics are never present.
class AbsentQV final : public IQV {
public:
    bool Present() const override { return false; }
    bool Initialise() override { return false; }
    bool fBrisquelUSB() const override { return false; }
    void OpenCCDshutter() override {}
    void CloseCCDshutter() override {}
};
