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
    virtual qint32 MicroscopeMode() const = 0;
    // Moves the ND filter wheel to a position (index from 0) and waits for the motor.
    virtual void SetFilterIndex(qint32 index) = 0;
    // The name of the edge filter at an index from 0.
    virtual QString EdgeFilterName(qint32 index) const = 0;
    // Detector shutter (EShutter: 1 auto, 2 open, 3 closed, -1 error).
    virtual qint32 Shutter() const = 0;
    virtual void SetShutter(qint32 state) = 0;

    // ---- Hardware tree
    // Settings\Raman DeviceType: its digits name the monochromator functions the system provides.
    virtual qint32 DeviceType() const = 0;
    // The spectrograph's ND filter value, grating (g/mm), slit and pinhole sizes (um).
    virtual double FilterValue() const = 0;
    virtual qint32 Grating() const = 0;
    virtual double SlitSize() const = 0;
    virtual double HoleSize() const = 0;
    // Counts of the spectrograph's choices (emission filters only on RamanType 1).
    virtual qint32 NumberOfGratings() const = 0;
    virtual qint32 NumberOfDiscreteSlits() const = 0;
    virtual qint32 NumberOfDiscreteHoles() const = 0;
    virtual qint32 NumberOfEdgeFilters() const = 0;
    virtual qint32 NumberOfEmissionFilters() const = 0;
    virtual QString ActiveEdgeFilterName() const = 0;
    virtual QString ActiveEmissionFilterName() const = 0;

    // ---- Device registry (connector 6: the spectrograph's monochromators)
    // Position in nm; the write moves the spectrograph and returns when done.
    virtual float Pos() = 0;
    virtual void SetPos(float pos) = 0;
    virtual float MinPos() = 0;
    virtual float MaxPos() = 0;
    virtual QString Name(qint32 df) = 0;
    // The link's calibration flag.
    virtual bool Calibrating() = 0;
    virtual void SetCalibrating(bool on) = 0;

    // ---- Optics options (indexes from 0)
    virtual void SetGrating(qint32 grooves) = 0;
    virtual qint32 GratingTurretItem(qint32 index) = 0;
    // The travel of the present grating.
    virtual float CurrentGratingMinPos() = 0;
    virtual float CurrentGratingMaxPos() = 0;
    virtual bool HasSlits() = 0;
    virtual double SlitMin() = 0;
    virtual double SlitMax() = 0;
    virtual void SetSlitSize(double size) = 0;
    virtual double DiscreteSlitSizeValue(qint32 index) = 0;
    // The confocal pinhole.
    virtual bool HasHole() = 0;
    virtual double HoleMin() = 0;
    virtual double HoleMax() = 0;
    virtual double DiscreteHoleSizeValue(qint32 index) = 0;
    // The ND filter wheel: positions with their values and names.
    virtual qint32 NumberOfFilters() = 0;
    virtual double FilterWheelItem(qint32 index) = 0;
    virtual QString FilterWheelItemName(qint32 index) = 0;
    // Edge (laser) filters.
    virtual qint32 ActiveEdgeFilterIndex() = 0;
    // Where the ND and emission wheels are now (index from 0).
    virtual qint32 FilterIndex() { return 0; }
    virtual qint32 ActiveEmissionFilterIndex() const { return 0; }
    virtual void SetActiveEdgeFilterIndex(qint32 index) = 0;
    virtual double EdgeFilterValue(qint32 index) = 0;
    // Emission filters: the present value (the write selects the filter of that value), the
    // value and name of a position.
    virtual double EmissionFilterValue() = 0;
    virtual void SetEmissionFilterValue(double value) = 0;
    virtual double EmissionFilterItem(qint32 index) = 0;
    virtual QString EmissionFilterItemName(qint32 index) = 0;

    // ---- Calibration and windows
    // Initialises every motor of the instrument (System Optics Control's calibrate command).
    virtual void Calibration() = 0;
    // The instrument takes its stored configuration; returns when every motor has stopped.
    virtual void LoadConfiguration() = 0;
    // The Raman video window, modeless and in front: camera only (True) or camera and spectra.
    virtual void ShowVideo(bool videoOnly) = 0;
    // Runs the video window's closing steps when it is loaded (it hides unless the program ends).
    virtual void UnloadVideoForm() = 0;
    // The microscope set-up window, modal.
    virtual void ShowSetup() = 0;
};

// A build without the maker's Raman control: the link is never present, never initialises,
// has no Raman type, an unknown microscope mode and a shutter in error; it offers no choices
// (no slits, pinhole or filters), its values, positions and travel are 0 and its names empty;
// every command does nothing and it has no windows.
// Not final: test doubles that need only a few answers derive from it.
class AbsentCelvista : public ICelvista {
public:
    bool Present() const override { return false; }
    QString SystemName() const override { return QString(); }
    void Initialise() override {}
    bool InitOK() const override { return false; }
    qint32 RamanType() const override { return 0; }
    void SetHoleSize(float) override {}
    void SetMicroscopeMode(qint32) override {}
    qint32 MicroscopeMode() const override { return -1; }
    void SetFilterIndex(qint32) override {}
    QString EdgeFilterName(qint32) const override { return {}; }
    qint32 Shutter() const override { return -1; }
    void SetShutter(qint32) override {}
    qint32 DeviceType() const override { return 0; }
    double FilterValue() const override { return 0.0; }
    qint32 Grating() const override { return 0; }
    double SlitSize() const override { return 0.0; }
    double HoleSize() const override { return 0.0; }
    qint32 NumberOfGratings() const override { return 0; }
    qint32 NumberOfDiscreteSlits() const override { return 0; }
    qint32 NumberOfDiscreteHoles() const override { return 0; }
    qint32 NumberOfEdgeFilters() const override { return 0; }
    qint32 NumberOfEmissionFilters() const override { return 0; }
    QString ActiveEdgeFilterName() const override { return {}; }
    QString ActiveEmissionFilterName() const override { return {}; }
    float Pos() override { return 0.0f; }
    void SetPos(float) override {}
    float MinPos() override { return 0.0f; }
    float MaxPos() override { return 0.0f; }
    QString Name(qint32) override { return {}; }
    bool Calibrating() override { return false; }
    void SetCalibrating(bool) override {}
    void SetGrating(qint32) override {}
    qint32 GratingTurretItem(qint32) override { return 0; }
    float CurrentGratingMinPos() override { return 0.0f; }
    float CurrentGratingMaxPos() override { return 0.0f; }
    bool HasSlits() override { return false; }
    double SlitMin() override { return 0.0; }
    double SlitMax() override { return 0.0; }
    void SetSlitSize(double) override {}
    double DiscreteSlitSizeValue(qint32) override { return 0.0; }
    bool HasHole() override { return false; }
    double HoleMin() override { return 0.0; }
    double HoleMax() override { return 0.0; }
    double DiscreteHoleSizeValue(qint32) override { return 0.0; }
    qint32 NumberOfFilters() override { return 0; }
    double FilterWheelItem(qint32) override { return 0.0; }
    QString FilterWheelItemName(qint32) override { return {}; }
    qint32 ActiveEdgeFilterIndex() override { return 0; }
    void SetActiveEdgeFilterIndex(qint32) override {}
    double EdgeFilterValue(qint32) override { return 0.0; }
    double EmissionFilterValue() override { return 0.0; }
    void SetEmissionFilterValue(double) override {}
    double EmissionFilterItem(qint32) override { return 0.0; }
    QString EmissionFilterItemName(qint32) override { return {}; }
    void Calibration() override {}
    void LoadConfiguration() override {}
    void ShowVideo(bool) override {}
    void UnloadVideoForm() override {}
    void ShowSetup() override {}
};
