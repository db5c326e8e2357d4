#pragma once
// The optical device registry (CDevices) as the main window holds it: created at load, after
// the acquisition card and before the hub, and never released by the main window. The owners
// of devices (hub, motor box, spectrometer optics, Raman link) register their devices in it.
#include "DevicePos.h"
#include <QString>
#include <QtGlobal>

class ICelvista;
class IHubDevices;
class IMCBox;
class IQV;

// What carries a device (32-bit). Direct and COM connections were never built; 0 is what the
// registry answers for a device function that is not registered.
namespace EConnectorValues {
enum EConnector : qint32 {
    NoConnector = 0,
    ConnectorHub = 1,
    ConnectorMCBox = 2,
    ConnectorDirect = 3,
    ConnectorCOM = 4,
    ConnectorQV = 5,
    ConnectorRaman = 6,
};
}
using EConnectorValues::EConnector;

// The state of a device's shutter (32-bit); the hardware tree shows "Shutter: Auto", "Open",
// "Closed" and "Error!".
namespace EShutterValues {
enum EShutter : qint32 {
    ShutterAuto = 1,
    ShutterOpen = 2,
    ShutterClosed = 3,
    ShutterError = -1,
};
}
using EShutterValues::EShutter;

class IDevices {
public:
    virtual ~IDevices() = default;

    // The longest wavelength any monochromator supports (nm); the text import sizes its arrays by it.
    static constexpr qint32 MAX_SUPPORTED_MONO_WAVELENGTH = 1600;

    // ---- Owners: whoever makes an owner hands it over; null means that owner is not there
    // (its devices then answer as the owner's absent form does).
    virtual void SetHub(IHubDevices* hub) = 0;
    virtual void SetMCBox(IMCBox* box) = 0;
    virtual void SetQV(IQV* qv) = 0;
    virtual void SetCelvista(ICelvista* celvista) = 0;

    // ---- Registration (the owners, while they start)
    virtual void Add(qint32 df) = 0;
    virtual void Remove(qint32 df) = 0;
    virtual void SetConnector(qint32 df, qint32 connector) = 0;
    // The owner's channel of the device (hub and motor box only).
    virtual qint32 Channel(qint32 df) = 0;
    virtual void SetChannel(qint32 df, qint32 channel) = 0;
    virtual bool AnyDevices() const = 0;
    // Add calls for monochromators (1-3) and polarisers (4-6); never decreased.
    virtual qint32 NumMonos() const = 0;
    virtual qint32 NumMopols() const = 0;
    // Carrier abilities: a drive that can be switched (hub), an owner with a calibration mode
    // (hub, motor box, spectrometer, Raman), the maker's own motor drives (hub, motor box).
    virtual bool CanSetEnable(qint32 df) const = 0;
    virtual bool CanCalibrate(qint32 df) const = 0;
    virtual bool Is8100KSeries(qint32 df) const = 0;
    // The sample turret sits on an external I2C board of the hub (KVHub\Motor IsTurretExternal).
    virtual bool TurretIsExternal() const = 0;

    // ---- Positions, enables, shutters, calibration
    // Position in the carrier's kind (DevicePos); an unregistered device reads Integer -1. The
    // write moves the device and returns when it arrives, or asks the user to move it by hand
    // when it is not registered or not under computer control.
    virtual DevicePos PosValue(qint32 df) = 0;
    virtual void SetPosValue(qint32 df, const DevicePos& pos) = 0;
    // Switches a hub monochromator drive.
    virtual void SetEnabled(qint32 df, bool enabled) = 0;
    // Where the device's opto switch (home sensor) sits.
    virtual DevicePos OptoPos(qint32 df) = 0;
    virtual void SetOptoPos(qint32 df, const DevicePos& pos) = 0;
    // EShutter state of the device's shutter (-1 where the carrier reports none).
    virtual qint32 Shutter(qint32 df) = 0;
    virtual void SetShutter(qint32 df, qint32 state) = 0;
    // The carrier's calibration mode (one flag per carrier).
    virtual bool Calibrating(qint32 df) = 0;
    virtual void SetCalibrating(qint32 df, bool on) = 0;
    // Travel limits: stored overrides or the carrier's own; fCalibMin gives the hub's
    // calibration minimum.
    virtual float MinPos(qint32 df, bool fCalibMin) const = 0;
    virtual float MaxPos(qint32 df) const = 0;
    // The carrier's name for the device; "INVALID DEVICE" when not registered.
    virtual QString Name(qint32 df) = 0;
    // Homes the device on its opto switch; the carrier's result, 0 where nothing is done.
    virtual qint32 FindOpto(qint32 df) = 0;
    // Moves a spectrometer polariser into or out of the beam.
    virtual bool MoveMopolIn(qint32 df) = 0;
    virtual bool MoveMopolOut(qint32 df) = 0;

    // ---- Optics options not in the tree's menus
    // "1200g/mm", "Unknown" for -1.
    virtual QString GratingString(qint32 df) = 0;
    virtual float Dispersion(qint32 df) = 0;
    // "2.5nm/mm", "Unknown" for -1.
    virtual QString DispersionString(qint32 df) = 0;
    // The travel of the present grating: spectrometer Integer, Raman Single, else Empty.
    virtual float CurrentGratingMinPos(qint32 df) = 0;
    virtual DevicePos CurrentGratingMaxPos(qint32 df) = 0;
    virtual bool HasSlits(qint32 df) = 0;
    virtual double SlitMin(qint32 df) = 0;
    virtual double SlitMax(qint32 df) = 0;
    virtual bool HasHole(qint32 df) = 0;
    virtual double HoleMin(qint32 df) = 0;
    virtual double HoleMax(qint32 df) = 0;
    virtual bool HasFilters(qint32 df) = 0;
    // Selects the filter-wheel position that carries the value.
    virtual void SetFilterValue(qint32 df, double value) = 0;
    virtual double EdgeFilterValue(qint32 df, qint32 index) = 0;
    virtual bool HasMirror(qint32 df, qint32 location) = 0;
    virtual qint32 MirrorPosition(qint32 df, qint32 location) = 0;
    virtual void SetMirrorPosition(qint32 df, qint32 location, qint32 position) = 0;

    // ---- Hardware tree clicks
    // Devices are addressed by their device function (EDeviceFunction).
    // Connector: 1 hub, 2 motor box, 3 direct, 4 COM, 5 spectrometer optics, 6 Raman; 0 (and a
    // warning) for a device that is not registered.
    virtual qint32 Connector(qint32 df) = 0;
    // Position (nm, degrees, turret position) as a number: PosValue and SetPosValue with the
    // kind dropped (Empty reads 0; a whole number is passed on as an Integer, else a Single).
    // The write returns when the move is complete.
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
// unregistered one: connector 0, channel 0, position -1, opto position -1, shutter in error,
// not calibrating, no travel (0), "INVALID DEVICE", no choices, values 0, gratings and
// dispersion "0g/mm" and "Unknown", not valid, not under computer control, a polariser counted
// in the beam that cannot be moved, no monochromator, no devices counted, the turret not
// external; writes, registrations and homing do nothing.
// Not final: test doubles that need only a few answers derive from it.
class AbsentDevices : public IDevices {
public:
    void SetHub(IHubDevices*) override {}
    void SetMCBox(IMCBox*) override {}
    void SetQV(IQV*) override {}
    void SetCelvista(ICelvista*) override {}
    void Add(qint32) override {}
    void Remove(qint32) override {}
    void SetConnector(qint32, qint32) override {}
    qint32 Channel(qint32) override { return 0; }
    void SetChannel(qint32, qint32) override {}
    bool AnyDevices() const override { return false; }
    qint32 NumMonos() const override { return 0; }
    qint32 NumMopols() const override { return 0; }
    bool CanSetEnable(qint32) const override { return false; }
    bool CanCalibrate(qint32) const override { return false; }
    bool Is8100KSeries(qint32) const override { return false; }
    bool TurretIsExternal() const override { return false; }
    DevicePos PosValue(qint32) override { return DevicePos::Unregistered(); }
    void SetPosValue(qint32, const DevicePos&) override {}
    void SetEnabled(qint32, bool) override {}
    DevicePos OptoPos(qint32) override { return DevicePos::Unregistered(); }
    void SetOptoPos(qint32, const DevicePos&) override {}
    qint32 Shutter(qint32) override { return EShutter::ShutterError; }
    void SetShutter(qint32, qint32) override {}
    bool Calibrating(qint32) override { return false; }
    void SetCalibrating(qint32, bool) override {}
    float MinPos(qint32, bool) const override { return 0.0f; }
    float MaxPos(qint32) const override { return 0.0f; }
    QString Name(qint32) override { return QStringLiteral("INVALID DEVICE"); }
    qint32 FindOpto(qint32) override { return 0; }
    bool MoveMopolIn(qint32) override { return false; }
    bool MoveMopolOut(qint32) override { return false; }
    QString GratingString(qint32) override { return QStringLiteral("0g/mm"); }
    float Dispersion(qint32) override { return 0.0f; }
    QString DispersionString(qint32) override { return QStringLiteral("Unknown"); }
    float CurrentGratingMinPos(qint32) override { return 0.0f; }
    DevicePos CurrentGratingMaxPos(qint32) override { return {}; }
    bool HasSlits(qint32) override { return false; }
    double SlitMin(qint32) override { return 0.0; }
    double SlitMax(qint32) override { return 0.0; }
    bool HasHole(qint32) override { return false; }
    double HoleMin(qint32) override { return 0.0; }
    double HoleMax(qint32) override { return 0.0; }
    bool HasFilters(qint32) override { return false; }
    void SetFilterValue(qint32, double) override {}
    double EdgeFilterValue(qint32, qint32) override { return 0.0; }
    bool HasMirror(qint32, qint32) override { return false; }
    qint32 MirrorPosition(qint32, qint32) override { return 0; }
    void SetMirrorPosition(qint32, qint32, qint32) override {}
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
