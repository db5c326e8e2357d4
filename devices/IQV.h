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
};

// A build without the maker's component library: the optics are never present and never
// initialise; the shutter reads as in error, the lamp as off and out of the beam, and there
// is no detector channel (no name, 0 V, limit 0); every command does nothing.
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
};
