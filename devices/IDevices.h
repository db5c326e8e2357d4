#pragma once
// The optical device registry (CDevices) as the main window holds it: created at load, after
// the acquisition card and before the hub, and never released by the main window. The owners
// of devices (hub, motor box, spectrometer optics, Raman link) register their devices in it.
#include <QString>
#include <QtGlobal>

class IDevices {
public:
    virtual ~IDevices() = default;

    // ---- Hardware tree clicks
    // Devices are addressed by their device function (EDeviceFunction).
    // Connector: 1 hub, 2 motor box, 3 direct, 4 COM, 5 spectrometer optics, 6 Raman.
    virtual qint32 Connector(qint32 df) = 0;
    // Position (nm, degrees, turret position); the write returns when the move is complete.
    virtual double Pos(qint32 df) = 0;
    virtual void SetPos(qint32 df, double pos) = 0;
    // Filter wheel: positions, the value and name of a position (index from 0), the current value.
    virtual qint32 NumberOfFilters(qint32 df) = 0;
    virtual double FilterWheelItem(qint32 df, qint32 index) = 0;
    virtual QString FilterWheelItemName(qint32 df, qint32 index) = 0;
    virtual double FilterValue(qint32 df) = 0;
    // Grating turret (grooves per mm); the write selects a grating.
    virtual qint32 NumberOfGratings(qint32 df) = 0;
    virtual qint32 GratingTurretItem(qint32 df, qint32 index) = 0;
    virtual qint32 Grating(qint32 df) = 0;
    virtual void SetGrating(qint32 df, qint32 grooves) = 0;
    // Slit and confocal pinhole: the discrete sizes and the present size (writing moves).
    virtual qint32 NumberOfDiscreteSlits(qint32 df) = 0;
    virtual double DiscreteSlitValue(qint32 df, qint32 index) = 0;
    virtual double SlitSize(qint32 df) = 0;
    virtual void SetSlitSize(qint32 df, double size) = 0;
    virtual qint32 NumberOfDiscreteHoles(qint32 df) = 0;
    virtual double DiscreteHoleValue(qint32 df, qint32 index) = 0;
    virtual double HoleSize(qint32 df) = 0;
    virtual void SetHoleSize(qint32 df, double size) = 0;
    // Edge filters (index from 0).
    virtual qint32 NumberOfEdgeFilters(qint32 df) = 0;
    virtual qint32 ActiveEdgeFilterIndex(qint32 df) = 0;
    virtual void SetActiveEdgeFilterIndex(qint32 df, qint32 index) = 0;
    // Emission filters: the value and name of a position, the current value.
    virtual qint32 NumberOfEmissionFilters(qint32 df) = 0;
    virtual double EmissionFilterItem(qint32 df, qint32 index) = 0;
    virtual QString EmissionFilterItemName(qint32 df, qint32 index) = 0;
    virtual double EmissionFilterValue(qint32 df) = 0;
    virtual void SetEmissionFilterValue(qint32 df, double value) = 0;

    // ---- Hardware tree
    // By device function (1-3 monochromators, 4-6 polarisers, 7 turret): registered, under
    // computer control, polariser in the beam.
    virtual bool Valid(qint32 df) const = 0;
    virtual bool Enabled(qint32 df) const = 0;
    virtual bool IsMopolIn(qint32 df) const = 0;

    // ---- Graph
    // The longest wavelength any registered monochromator reaches (nm); 0 when there is no
    // monochromator, and the steady-state graph then keeps its X range.
    virtual double MaxOfAllMonos() const = 0;
};

// No device registry in this build: no device is registered. Every function answers as an
// unregistered one: connector 0, position -1, no choices, values 0, not valid, not under
// computer control, a polariser counted in the beam, no monochromator; writes do nothing.
// Not final: test doubles that need only a few answers derive from it.
class AbsentDevices : public IDevices {
public:
    qint32 Connector(qint32) override { return 0; }
    double Pos(qint32) override { return -1.0; }
    void SetPos(qint32, double) override {}
    qint32 NumberOfFilters(qint32) override { return 0; }
    double FilterWheelItem(qint32, qint32) override { return 0.0; }
    QString FilterWheelItemName(qint32, qint32) override { return {}; }
    double FilterValue(qint32) override { return 0.0; }
    qint32 NumberOfGratings(qint32) override { return 0; }
    qint32 GratingTurretItem(qint32, qint32) override { return 0; }
    qint32 Grating(qint32) override { return 0; }
    void SetGrating(qint32, qint32) override {}
    qint32 NumberOfDiscreteSlits(qint32) override { return 0; }
    double DiscreteSlitValue(qint32, qint32) override { return 0.0; }
    double SlitSize(qint32) override { return 0.0; }
    void SetSlitSize(qint32, double) override {}
    qint32 NumberOfDiscreteHoles(qint32) override { return 0; }
    double DiscreteHoleValue(qint32, qint32) override { return 0.0; }
    double HoleSize(qint32) override { return 0.0; }
    void SetHoleSize(qint32, double) override {}
    qint32 NumberOfEdgeFilters(qint32) override { return 0; }
    qint32 ActiveEdgeFilterIndex(qint32) override { return 0; }
    void SetActiveEdgeFilterIndex(qint32, qint32) override {}
    qint32 NumberOfEmissionFilters(qint32) override { return 0; }
    double EmissionFilterItem(qint32, qint32) override { return 0.0; }
    QString EmissionFilterItemName(qint32, qint32) override { return {}; }
    double EmissionFilterValue(qint32) override { return 0.0; }
    void SetEmissionFilterValue(qint32, double) override {}
    bool Valid(qint32) const override { return false; }
    bool Enabled(qint32) const override { return false; }
    bool IsMopolIn(qint32) const override { return true; }
    double MaxOfAllMonos() const override { return 0.0; }
};
