#pragma once
// The Raman microscope link (CCelvista) as the main window uses it at load and shutdown.
#include <QString>
#include <QtGlobal>

class ICelvista {
public:
    virtual ~ICelvista() = default;
    virtual bool Present() const = 0;
    virtual QString SystemName() const = 0;
    virtual void Initialise() = 0;
    // True after a successful initialisation.
    virtual bool InitOK() const = 0;
    // 1: a microscope type that uses the microscope library.
    virtual qint32 RamanType() const = 0;
    virtual void SetHoleSize(float size) = 0;
    // 0 image mode, 1 time-resolved mode.
    virtual void SetMicroscopeMode(qint32 mode) = 0;

    // ---- Hardware tree clicks
    // The microscope's present mode: 0 image, 1 time resolved (-1: unknown).
    virtual qint32 MicroscopeMode() const { return -1; }
    // Moves the ND filter wheel to a position (index from 0) and waits for the motor.
    virtual void SetFilterIndex(qint32 index) { Q_UNUSED(index); }
    // The name of the edge filter at an index from 0.
    virtual QString EdgeFilterName(qint32 index) const { Q_UNUSED(index); return {}; }
    // Detector shutter (EShutter: 1 auto, 2 open, 3 closed, -1 error).
    virtual qint32 Shutter() const { return -1; }
    virtual void SetShutter(qint32 state) { Q_UNUSED(state); }

    // ---- Hardware tree
    // Settings\Raman DeviceType: its digits name the monochromator functions the system provides.
    virtual qint32 DeviceType() const { return 0; }
    // The spectrograph's ND filter value, grating (g/mm), slit and pinhole sizes (um).
    virtual double FilterValue() const { return 0.0; }
    virtual qint32 Grating() const { return 0; }
    virtual double SlitSize() const { return 0.0; }
    virtual double HoleSize() const { return 0.0; }
    // Counts of the spectrograph's choices (emission filters only on RamanType 1).
    virtual qint32 NumberOfGratings() const { return 0; }
    virtual qint32 NumberOfDiscreteSlits() const { return 0; }
    virtual qint32 NumberOfDiscreteHoles() const { return 0; }
    virtual qint32 NumberOfEdgeFilters() const { return 0; }
    virtual qint32 NumberOfEmissionFilters() const { return 0; }
    virtual QString ActiveEdgeFilterName() const { return {}; }
    virtual QString ActiveEmissionFilterName() const { return {}; }
};

// A build without the maker's Raman control: the link is never present.
class AbsentCelvista final : public ICelvista {
public:
    bool Present() const override { return false; }
    QString SystemName() const override { return QString(); }
    void Initialise() override {}
    bool InitOK() const override { return false; }
    qint32 RamanType() const override { return 0; }
    void SetHoleSize(float) override {}
    void SetMicroscopeMode(qint32) override {}
};
