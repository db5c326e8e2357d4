#pragma once
// The Raman link as tests need it: it starts from the absent link's answers and answers from
// public fields the test sets (its presence and initialisation, Raman and microscope mode, the
// shutter, the optics' positions, options and their lists; the name with the device function
// for "%1"). It records its commands (RecordingFake: "SetShutter(2)", "SetPos(640.25)",
// "SetCalibrating(True)") and the Raman type question, and raises the program's error from the
// members named in Failing. It keeps the microscope mode it is told, and the shutter state while
// KeepsShutter says so (a link that reports back what it really did does not).
#include "ICelvista.h"
#include "RecordingFake.h"
#include <QList>
#include <QStringList>

class FakeCelvista : public AbsentCelvista, public RecordingFake {
public:
    bool Present() const override { return IsPresent; }
    QString SystemName() const override { return System; }
    void Initialise() override { Command("Initialise"); }
    bool InitOK() const override { return Initialised; }
    qint32 RamanType() const override {
        Ask("RamanType");
        return Type;
    }
    QString Name(qint32 df) override { return DeviceName.contains(QLatin1String("%1")) ? DeviceName.arg(df) : DeviceName; }
    qint32 DeviceType() const override { return DeviceTypeValue; }

    // ---- Microscope mode and shutter.
    void SetMicroscopeMode(qint32 mode) override {
        Command("SetMicroscopeMode", mode);
        Mode = mode;
    }
    qint32 MicroscopeMode() const override { return Mode; }
    qint32 Shutter() const override { return ShutterState; }
    void SetShutter(qint32 state) override {
        Command("SetShutter", state);
        if (KeepsShutter) ShutterState = state;
    }

    // ---- Position and calibration.
    float Pos() override { return Position; }
    void SetPos(float p) override { Command("SetPos", p); }
    float MinPos() override { return MinPosition; }
    float MaxPos() override { return MaxPosition; }
    bool Calibrating() override { return Calib; }
    void SetCalibrating(bool on) override { Command("SetCalibrating", on); }

    // ---- Gratings.
    qint32 Grating() const override { return GratingValue; }
    void SetGrating(qint32 g) override { Command("SetGrating", g); }
    qint32 NumberOfGratings() const override { return Gratings; }
    qint32 GratingTurretItem(qint32 i) override { return GratingItems.value(i); }
    float CurrentGratingMinPos() override { return GratingMinPos; }
    float CurrentGratingMaxPos() override { return GratingMaxPos; }

    // ---- Slit and hole.
    bool HasSlits() override { return SlitsFitted; }
    double SlitMin() override { return SlitLow; }
    double SlitMax() override { return SlitHigh; }
    double SlitSize() const override { return Slit; }
    void SetSlitSize(double s) override { Command("SetSlitSize", s); }
    qint32 NumberOfDiscreteSlits() const override { return Slits; }
    double DiscreteSlitSizeValue(qint32 i) override { return SlitItems.value(i); }
    bool HasHole() override { return HoleFitted; }
    double HoleMin() override { return HoleLow; }
    double HoleMax() override { return HoleHigh; }
    double HoleSize() const override { return Hole; }
    void SetHoleSize(float s) override { Command("SetHoleSize", s); }
    qint32 NumberOfDiscreteHoles() const override { return Holes; }
    double DiscreteHoleSizeValue(qint32 i) override { return HoleItems.value(i); }

    // ---- Filter wheel, edge and emission filters.
    qint32 NumberOfFilters() override { return static_cast<qint32>(Filters.size()); }
    double FilterWheelItem(qint32 i) override { return Filters.value(i); }
    QString FilterWheelItemName(qint32 i) override { return FilterNames.value(i); }
    double FilterValue() const override { return Filter; }
    void SetFilterIndex(qint32 i) override { Command("SetFilterIndex", i); }
    qint32 NumberOfEdgeFilters() const override { return Edges; }
    QString EdgeFilterName(qint32 i) const override { return EdgeNames.value(i); }
    double EdgeFilterValue(qint32 i) override { return EdgeValues.value(i); }
    qint32 ActiveEdgeFilterIndex() override { return ActiveEdge; }
    void SetActiveEdgeFilterIndex(qint32 i) override { Command("SetActiveEdgeFilterIndex", i); }
    QString ActiveEdgeFilterName() const override { return ActiveEdgeName; }
    qint32 NumberOfEmissionFilters() const override { return Emissions; }
    double EmissionFilterValue() override { return EmissionValues.value(0); }
    void SetEmissionFilterValue(double v) override { Command("SetEmissionFilterValue", v); }
    double EmissionFilterItem(qint32 i) override { return EmissionValues.value(i); }
    QString EmissionFilterItemName(qint32 i) override { return EmissionNames.value(i); }
    QString ActiveEmissionFilterName() const override { return ActiveEmissionName; }

    // ---- The maker's windows.
    void Calibration() override { Command("Calibration"); }
    void LoadConfiguration() override { Command("LoadConfiguration"); }
    void ShowVideo(bool videoOnly) override { Command("ShowVideo", videoOnly); }
    void UnloadVideoForm() override { Command("UnloadVideoForm"); }
    void ShowSetup() override { Command("ShowSetup"); }

    bool IsPresent = false, Initialised = false;
    QString System, DeviceName;
    qint32 Type = 0, DeviceTypeValue = 0, Mode = -1;
    qint32 ShutterState = -1;
    bool KeepsShutter = true;
    float Position = 0.0f, MinPosition = 0.0f, MaxPosition = 0.0f;
    bool Calib = false;
    qint32 GratingValue = 0, Gratings = 0;
    QList<qint32> GratingItems;
    float GratingMinPos = 0.0f, GratingMaxPos = 0.0f;
    bool SlitsFitted = false, HoleFitted = false;
    double SlitLow = 0.0, SlitHigh = 0.0, Slit = 0.0, HoleLow = 0.0, HoleHigh = 0.0, Hole = 0.0;
    qint32 Slits = 0, Holes = 0;
    QList<double> SlitItems, HoleItems;
    QList<double> Filters;
    QStringList FilterNames;
    double Filter = 0.0;
    qint32 Edges = 0, ActiveEdge = 0, Emissions = 0;
    QStringList EdgeNames, EmissionNames;
    QList<double> EdgeValues, EmissionValues;
    QString ActiveEdgeName, ActiveEmissionName;
};
