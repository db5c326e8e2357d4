/*
 * Stands in for the spectrometer optics. Each question is logged and answered from a public field,
 * and each command is logged, with the commands that set a value storing it. The device-function
 * argument is only logged, so all devices share one position, calibration, grating, slit, filter
 * and mirror state; names are the one exception, since Names can vary them per device. Turret and
 * wheel lists are indexed differently: Gratings from 0, Filters from 1. No field is checked
 * against another, so SetPos ignores MinPos and MaxPos, and SetSCDBias ignores SCDLimit.
 */
#pragma once
// The spectrometer optics as tests need them: they record their commands and questions
// (RecordingFake), keep what they are told (shutter, lamps, detector voltage, positions,
// calibrations, grating and turret index, slit, filter and mirror positions) and answer from
// public fields the test sets; each device answers the same. They are present, initialise and
// have their shutter closed; everything else starts as the absent optics answer, except that a
// polariser moves when told to. The xenon lamp switches only while XeSwitchable says so.
#include "IQV.h"
#include "RecordingFake.h"
#include <algorithm>
#include <map>
#include <vector>

class FakeQV : public IQV, public RecordingFake {
public:
    bool Present() const override {
        Ask("Present");
        return IsPresent;
    }
    // Returns Initialises without touching IsPresent, so a test can make a present device fail to
    // start.
    bool Initialise() override {
        Command("Initialise");
        return Initialises;
    }
    bool fBrisquelUSB() const override {
        Ask("fBrisquelUSB");
        return USB;
    }
    // The CCD shutter calls are only logged. They do not change ShutterState, which only
    // SetShutter moves.
    void OpenCCDshutter() override { Command("OpenCCDshutter"); }
    void CloseCCDshutter() override { Command("CloseCCDshutter"); }
    qint32 Shutter() const override {
        Ask("Shutter");
        return ShutterState;
    }
    void SetShutter(qint32 state) override {
        Command("SetShutter", state);
        ShutterState = state;
    }
    bool XePower() const override {
        Ask("XePower");
        return Xe;
    }
    // The command is logged even when XeSwitchable is false; Xe then keeps its value, so XePower
    // shows that the lamp did not switch.
    void SetXePower(bool on) override {
        Command("SetXePower", on);
        if (XeSwitchable) Xe = on;
    }
    bool PhosLampIn() const override {
        Ask("PhosLampIn");
        return PhosIn;
    }
    QString scdName() const override {
        Ask("scdName");
        return SCDName;
    }
    qint32 SCDBias() const override {
        Ask("SCDBias");
        return Bias;
    }
    void SetSCDBias(qint32 volts) override {
        Command("SetSCDBias", volts);
        Bias = volts;
    }
    qint32 SCDLimit() const override {
        Ask("SCDLimit");
        return Limit;
    }
    bool SCDPresent() const override {
        Ask("SCDPresent");
        return SCD;
    }
    void SetPhosLampIn(bool in) override {
        Command("SetPhosLampIn", in);
        PhosIn = in;
    }
    // Only logged; no field changes.
    void GoSteadyState() override { Command("GoSteadyState"); }
    bool Em2MopolValid() const override {
        Ask("Em2MopolValid");
        return Em2Mopol;
    }
    bool SCD_RPresent() const override {
        Ask("SCD_RPresent");
        return ReferencePresent;
    }
    void SetSCD_R_Units() override { Command("SetSCD_R_Units"); }
    void SetSCD_R_IntegrationTime(double seconds) override { Command("SetSCD_R_IntegrationTime", seconds); }
    // Both the one-step acquire and the finishing half return ReferenceValue, and
    // StartSCD_R_Acquire returns nothing, so a split acquire reads the same value as a single one.
    double SCD_R_Acquire() override {
        Command("SCD_R_Acquire");
        return ReferenceValue;
    }
    void StartSCD_R_Acquire() override { Command("StartSCD_R_Acquire"); }
    double FinishSCD_R_Acquire() override {
        Command("FinishSCD_R_Acquire");
        return ReferenceValue;
    }
    // df is logged but not used: SetPos(1, 400) followed by Pos(2) returns 400.
    float Pos(qint32 df) override {
        Ask("Pos", df);
        return Position;
    }
    void SetPos(qint32 df, float pos) override {
        Command("SetPos", df, pos);
        Position = pos;
    }
    float Calibration(qint32 df) override {
        Ask("Calibration", df);
        return CalibrationValue;
    }
    void SetCalibration(qint32 df, float value) override {
        Command("SetCalibration", df, value);
        CalibrationValue = value;
    }
    bool Calibrating() override {
        Ask("Calibrating");
        return Calib;
    }
    // Stored, so Calibrating reports what was last set.
    void SetCalibrating(bool on) override {
        Command("SetCalibrating", on);
        Calib = on;
    }
    // A device listed in Names gets its own name; every other device gets DeviceName, which is
    // empty unless the test sets it.
    QString Name(qint32 df) override {
        Ask("Name", df);
        const auto it = Names.find(df);
        return it == Names.end() ? DeviceName : it->second;
    }
    bool IsMopolIn(qint32 df) override {
        Ask("IsMopolIn", df);
        return MopolIn;
    }
    // When MopolMoves is false, both moves return false and leave MopolIn as it was; when it is
    // true, they report success and set it.
    bool MoveMopolIn(qint32 df) override {
        Command("MoveMopolIn", df);
        if (MopolMoves) MopolIn = true;
        return MopolMoves;
    }
    bool MoveMopolOut(qint32 df) override {
        Command("MoveMopolOut", df);
        if (MopolMoves) MopolIn = false;
        return MopolMoves;
    }
    float MinPos(qint32 df) override {
        Ask("MinPos", df);
        return Min;
    }
    float MaxPos(qint32 df) override {
        Ask("MaxPos", df);
        return Max;
    }
    qint32 Grating(qint32 df) override {
        Ask("Grating", df);
        return GratingValue;
    }
    void SetGrating(qint32 df, qint32 grooves) override {
        Command("SetGrating", df, grooves);
        GratingValue = grooves;
    }
    // Index counts from 0. With Gratings {1200, 600}, index 1 gives 600, while index 2 or -1 gives
    // 0, the same answer as an empty turret.
    qint32 GratingTurretItem(qint32 df, qint32 index) override {
        Ask("GratingTurretItem", df, index);
        return index >= 0 && index < static_cast<qint32>(Gratings.size()) ? Gratings[static_cast<size_t>(index)] : 0;
    }
    // Follows the list's size, so an empty Gratings reports no gratings whatever GratingValue
    // holds.
    qint32 NumberOfGratings(qint32 df) override {
        Ask("NumberOfGratings", df);
        return static_cast<qint32>(Gratings.size());
    }
    qint32 GratingTurretIndex(qint32 df) override {
        Ask("GratingTurretIndex", df);
        return TurretIndex;
    }
    // The index is stored as given, without a check against Gratings, and it does not change
    // GratingValue.
    void SetGratingTurretIndex(qint32 df, qint32 index) override {
        Command("SetGratingTurretIndex", df, index);
        TurretIndex = index;
    }
    float Dispersion(qint32 df) override {
        Ask("Dispersion", df);
        return DispersionValue;
    }
    bool QVHasSlits(qint32 df) override {
        Ask("QVHasSlits", df);
        return Slits;
    }
    double SlitMin(qint32 df) override {
        Ask("SlitMin", df);
        return SlitLow;
    }
    double SlitMax(qint32 df) override {
        Ask("SlitMax", df);
        return SlitHigh;
    }
    double SlitSize(qint32 df) override {
        Ask("SlitSize", df);
        return Slit;
    }
    // Any size is stored, even one outside SlitMin to SlitMax.
    void SetSlitSize(qint32 df, double size) override {
        Command("SetSlitSize", df, size);
        Slit = size;
    }
    bool QVHasFW(qint32 df) override {
        Ask("QVHasFW", df);
        return Wheel;
    }
    qint32 NbOfFilters(qint32 df) override {
        Ask("NbOfFilters", df);
        return static_cast<qint32>(Filters.size());
    }
    // Positions count from 1; 0 and positions past the wheel read 0.
    double FilterDescription(qint32 df, qint32 position) override {
        // With Filters {0.5, 1.0}, position 2 gives 1.0, and positions 0 and 3 give 0.0.
        Ask("FilterDescription", df, position);
        return position >= 1 && position <= static_cast<qint32>(Filters.size()) ? Filters[static_cast<size_t>(position - 1)] : 0.0;
    }
    qint32 FilterPosition(qint32 df) override {
        Ask("FilterPosition", df);
        return WheelPos;
    }
    // Stored as given, so FilterPosition reads back even a position past the wheel.
    void SetFilterPosition(qint32 df, qint32 position) override {
        Command("SetFilterPosition", df, position);
        WheelPos = position;
    }
    // Mirrors sit at the locations listed in Mirrors.
    bool HasMirror(qint32 df, qint32 location) override {
        Ask("HasMirror", df, location);
        return std::find(Mirrors.begin(), Mirrors.end(), location) != Mirrors.end();
    }
    // One position is shared by every location, whether or not HasMirror reports a mirror there.
    qint32 MirrorPosition(qint32 df, qint32 location) override {
        Ask("MirrorPosition", df, location);
        return Mirror;
    }
    void SetMirrorPosition(qint32 df, qint32 location, qint32 position) override {
        Command("SetMirrorPosition", df, location, position);
        Mirror = position;
    }

    bool IsPresent = true, Initialises = true, USB = false;
    qint32 ShutterState = 3;   // closed
    bool Xe = false, XeSwitchable = true, PhosIn = false;
    QString SCDName;
    qint32 Bias = 0, Limit = 0;
    bool SCD = false, Em2Mopol = false, ReferencePresent = false;
    double ReferenceValue = 0.0;
    float Position = 0.0f, CalibrationValue = 0.0f;
    bool Calib = false;
    QString DeviceName;                 // every device's name but those in Names
    std::map<qint32, QString> Names;
    // A polariser starts in and moves on request.
    bool MopolIn = true, MopolMoves = true;
    float Min = 0.0f, Max = 0.0f;
    qint32 GratingValue = -1;
    std::vector<qint32> Gratings;   // the turret's positions (grooves per mm)
    qint32 TurretIndex = 0;
    float DispersionValue = -1.0f;
    bool Slits = false;
    double SlitLow = 0.0, SlitHigh = 0.0, Slit = 0.0;
    bool Wheel = false;
    std::vector<double> Filters;   // positions 1, 2, ...
    qint32 WheelPos = 0;
    // The locations where HasMirror answers true; an empty list means no mirror anywhere.
    std::vector<qint32> Mirrors;
    qint32 Mirror = 0;
};
