/*
 * Stands in for the optical device registry in tests, holding one Device record per device
 * function in an ordered map. Every query goes through Of, which falls back to one shared record
 * of the absent registry's answers, so asking about an unregistered function never adds it.
 * Setters log their command first, then store through Find, which writes to any registered record,
 * or through Kept, which writes only while KeepsSettings is true; neither creates a record.
 * Register, D and Add create records through the map's subscript with a default Device's values,
 * and Remove erases one.
 */
#pragma once
// The optical device registry as tests need it: it records its commands and questions
// (RecordingFake) and answers, device function by device function, from the Device records the
// test lays out (Register, or D to reach a record). A device in Devices is registered (Valid);
// one that is not answers as the absent registry does (connector 0, position -1, shutter in
// error, "INVALID DEVICE", no options). A registered device keeps what it is told (position,
// enable, shutter, opto position, calibration flag, options); it starts under computer
// control, its polariser in the beam and moving when told to, and its shutter in error until
// set. Without KeepsSettings the shutters, opto positions and options keep the answers the
// test set whatever the registry is told, as devices that report back what they really did. A device marked Stuck raises the program's error when moved, and the move is not
// recorded. Positions are recorded as the device's text ("SetPosValue(1,450)").
#include "AppError.h"
#include "DevicePos.h"
#include "IDevices.h"
#include "RecordingFake.h"
#include <QStringList>
#include <map>
#include <vector>

class FakeDevices : public IDevices, public RecordingFake {
public:
    // One device function's answers. Fields the test leaves alone keep these defaults, which
    // differ from the absent record's in Enabled, MopolMoves and Name.
    struct Device {
        // 0 is also the absent registry's connector, so a device made through D or Add answers
        // Connector like an unregistered one; only Valid tells the two apart.
        qint32 Connector = 0;
        qint32 Channel = 0;
        // Register overwrites this, while D and Add leave it, so PosValue of such a device answers
        // as an absent one does.
        DevicePos Position = DevicePos::Unregistered();
        bool Enabled = true;
        // MopolIn is what IsMopolIn answers. With MopolMoves false, MoveMopolIn and MoveMopolOut
        // return false and leave MopolIn as it was.
        bool MopolIn = true, MopolMoves = true;
        // Stays ShutterError until SetShutter stores a state, which it does only while
        // KeepsSettings is true.
        qint32 Shutter = EShutter::ShutterError;
        DevicePos Opto = DevicePos::Unregistered();
        bool Calibrating = false;
        // Answered by CanSetEnable, CanCalibrate and Is8100KSeries; all false by default, for a
        // registered device too.
        bool CanEnable = false, CanCalibrate = false, Is8100K = false;
        // MinPos answers CalibMin when asked with fCalibMin true and Min otherwise; MaxPos answers
        // Max.
        float Min = 0.0f, CalibMin = 0.0f, Max = 0.0f;
        QString Name;
        // What FindOpto returns. FindOpto is logged as a command, not a question.
        qint32 FindOptoResult = 0;
        // Makes SetPosValue and SetPos throw before anything is logged or stored.
        bool Stuck = false;
        QString GratingText = QStringLiteral("0g/mm");
        float Dispersion = 0.0f;
        QString DispersionText = QStringLiteral("Unknown");
        float GratingMin = 0.0f;
        DevicePos GratingMax;
        std::vector<qint32> Gratings;   // the turret's positions (grooves per mm)
        qint32 Grating = 0;
        bool Slits = false;
        double SlitMin = 0.0, SlitMax = 0.0, Slit = 0.0;
        std::vector<double> DiscreteSlits;
        bool Hole = false;
        double HoleMin = 0.0, HoleMax = 0.0, HoleSize = 0.0;
        std::vector<double> DiscreteHoles;
        std::vector<double> Filters;   // the filter wheel's positions, from 0
        QStringList FilterNames;
        double Filter = 0.0;
        std::vector<double> EdgeFilters;
        qint32 ActiveEdge = 0;
        std::vector<double> Emission;
        QStringList EmissionNames;
        double EmissionValue = 0.0;
        std::map<qint32, qint32> Mirrors;   // location -> position
    };

    // The registered devices.
    std::map<qint32, Device> Devices;
    // When false, the setters that go through Kept log their command but store nothing. Connector,
    // channel, position, enable and calibration still take what they are told.
    bool KeepsSettings = true;
    bool TurretExternal = false;
    double MaxMono = 0.0;   // MaxOfAllMonos

    // Registers a device (or reaches one registered) and sets where it is carried and stands.
    Device& Register(qint32 df, qint32 connector, DevicePos pos = DevicePos::Unregistered()) {
        // The subscript creates a default Device for a new function and keeps every other field of
        // an existing one, so a second Register only changes its connector and position.
        Device& d = Devices[df];
        d.Connector = connector;
        d.Position = pos;
        return d;
    }
    // The record of a device function; reaching one registers it.
    Device& D(qint32 df) { return Devices[df]; }
    // The simulated spectrometer as the shipped configurations start it: the excitation
    // monochromator (200-950 nm) at 350 nm, the emission one (250-850 nm) at 450 nm, both on the
    // hub, and the turret at position 1.
    void RegisterSimulatedSpectrometer() {
        // Functions 1 and 2 count towards NumMonos; function 7 does not, and none of the three
        // counts towards NumMopols.
        Device& ex = Register(1, EConnectorValues::ConnectorHub, DevicePos::Integer(350));
        ex.Min = 200;
        ex.Max = 950;
        Device& em = Register(2, EConnectorValues::ConnectorHub, DevicePos::Integer(450));
        em.Min = 250;
        em.Max = 850;
        Register(7, EConnectorValues::ConnectorHub, DevicePos::Integer(1));
    }

    // Only whether a pointer was given is logged, so the entry does not depend on addresses that
    // change between runs.
    void SetHub(IHubDevices* hub) override { Command("SetHub", hub ? "hub" : "null"); }
    void SetMCBox(IMCBox* box) override { Command("SetMCBox", box ? "box" : "null"); }
    void SetQV(IQV* qv) override { Command("SetQV", qv ? "qv" : "null"); }
    void SetCelvista(ICelvista* celvista) override { Command("SetCelvista", celvista ? "celvista" : "null"); }
    void Add(qint32 df) override {
        Command("Add", df);
        // Subscripting registers the function with a default record, or leaves an existing record
        // as it was, so a second Add resets nothing.
        Devices[df];
    }
    void Remove(qint32 df) override {
        Command("Remove", df);
        // Erasing an unregistered function changes nothing beyond the logged command; later
        // queries for it answer from the absent record.
        Devices.erase(df);
    }
    void SetConnector(qint32 df, qint32 connector) override {
        Command("SetConnector", df, connector);
        // Find yields null for an unregistered function, so the command is logged but no record is
        // created.
        if (Device* d = Find(df)) d->Connector = connector;
    }
    qint32 Channel(qint32 df) override {
        Ask("Channel", df);
        return Of(df).Channel;
    }
    void SetChannel(qint32 df, qint32 channel) override {
        Command("SetChannel", df, channel);
        if (Device* d = Find(df)) d->Channel = channel;
    }
    bool AnyDevices() const override {
        Ask("AnyDevices");
        return !Devices.empty();
    }
    qint32 NumMonos() const override {
        Ask("NumMonos");
        // Each count is 0 or 1, so with functions 1, 2 and 7 registered this answers 2.
        return static_cast<qint32>(Devices.count(1) + Devices.count(2) + Devices.count(3));
    }
    qint32 NumMopols() const override {
        Ask("NumMopols");
        return static_cast<qint32>(Devices.count(4) + Devices.count(5) + Devices.count(6));
    }
    bool CanSetEnable(qint32 df) const override {
        Ask("CanSetEnable", df);
        return Of(df).CanEnable;
    }
    bool CanCalibrate(qint32 df) const override {
        Ask("CanCalibrate", df);
        return Of(df).CanCalibrate;
    }
    bool Is8100KSeries(qint32 df) const override {
        Ask("Is8100KSeries", df);
        return Of(df).Is8100K;
    }
    bool TurretIsExternal() const override {
        Ask("TurretIsExternal");
        return TurretExternal;
    }

    DevicePos PosValue(qint32 df) override {
        Ask("PosValue", df);
        return Of(df).Position;
    }
    void SetPosValue(qint32 df, const DevicePos& pos) override {
        // The check comes before Command, so a stuck device's move leaves neither a log entry nor
        // a new position.
        MayStick(df);
        Command("SetPosValue", df, pos.Text());
        if (Device* d = Find(df)) d->Position = pos;
    }
    void SetEnabled(qint32 df, bool enabled) override {
        Command("SetEnabled", df, enabled);
        if (Device* d = Find(df)) d->Enabled = enabled;
    }
    DevicePos OptoPos(qint32 df) override {
        Ask("OptoPos", df);
        return Of(df).Opto;
    }
    void SetOptoPos(qint32 df, const DevicePos& pos) override {
        Command("SetOptoPos", df, pos.Text());
        // Goes through Kept, so with KeepsSettings false OptoPos keeps answering the Opto the test
        // set.
        if (Device* d = Kept(df)) d->Opto = pos;
    }
    qint32 Shutter(qint32 df) override {
        Ask("Shutter", df);
        return Of(df).Shutter;
    }
    void SetShutter(qint32 df, qint32 state) override {
        Command("SetShutter", df, state);
        if (Device* d = Kept(df)) d->Shutter = state;
    }
    bool Calibrating(qint32 df) override {
        Ask("Calibrating", df);
        return Of(df).Calibrating;
    }
    void SetCalibrating(qint32 df, bool on) override {
        Command("SetCalibrating", df, on);
        if (Device* d = Find(df)) d->Calibrating = on;
    }
    float MinPos(qint32 df, bool fCalibMin) const override {
        Ask("MinPos", df, fCalibMin);
        return fCalibMin ? Of(df).CalibMin : Of(df).Min;
    }
    float MaxPos(qint32 df) const override {
        Ask("MaxPos", df);
        return Of(df).Max;
    }
    QString Name(qint32 df) override {
        Ask("Name", df);
        // A registered device answers its own Name, even one the test never set; only an
        // unregistered function gets the absent record's name.
        return Find(df) ? Of(df).Name : QStringLiteral("INVALID DEVICE");
    }
    qint32 FindOpto(qint32 df) override {
        Command("FindOpto", df);
        return Of(df).FindOptoResult;
    }
    bool MoveMopolIn(qint32 df) override {
        Command("MoveMopolIn", df);
        return MoveMopol(df, true);
    }
    bool MoveMopolOut(qint32 df) override {
        Command("MoveMopolOut", df);
        return MoveMopol(df, false);
    }

    QString GratingString(qint32 df) override {
        Ask("GratingString", df);
        return Of(df).GratingText;
    }
    float Dispersion(qint32 df) override {
        Ask("Dispersion", df);
        return Of(df).Dispersion;
    }
    QString DispersionString(qint32 df) override {
        Ask("DispersionString", df);
        return Of(df).DispersionText;
    }
    float CurrentGratingMinPos(qint32 df) override {
        Ask("CurrentGratingMinPos", df);
        return Of(df).GratingMin;
    }
    DevicePos CurrentGratingMaxPos(qint32 df) override {
        Ask("CurrentGratingMaxPos", df);
        return Of(df).GratingMax;
    }
    bool HasSlits(qint32 df) override {
        Ask("HasSlits", df);
        return Of(df).Slits;
    }
    double SlitMin(qint32 df) override {
        Ask("SlitMin", df);
        return Of(df).SlitMin;
    }
    double SlitMax(qint32 df) override {
        Ask("SlitMax", df);
        return Of(df).SlitMax;
    }
    bool HasHole(qint32 df) override {
        Ask("HasHole", df);
        return Of(df).Hole;
    }
    double HoleMin(qint32 df) override {
        Ask("HoleMin", df);
        return Of(df).HoleMin;
    }
    double HoleMax(qint32 df) override {
        Ask("HoleMax", df);
        return Of(df).HoleMax;
    }
    bool HasFilters(qint32 df) override {
        Ask("HasFilters", df);
        return !Of(df).Filters.empty();
    }
    void SetFilterValue(qint32 df, double value) override {
        Command("SetFilterValue", df, value);
        if (Device* d = Kept(df)) d->Filter = value;
    }
    double EdgeFilterValue(qint32 df, qint32 index) override {
        Ask("EdgeFilterValue", df, index);
        // At answers 0 for an index outside the list, so index 3 of a two-entry list gives 0.0
        // without throwing.
        return At(Of(df).EdgeFilters, index);
    }
    bool HasMirror(qint32 df, qint32 location) override {
        Ask("HasMirror", df, location);
        // A location counts as fitted once Mirrors has any entry for it, including one
        // SetMirrorPosition added.
        return Of(df).Mirrors.count(location) > 0;
    }
    qint32 MirrorPosition(qint32 df, qint32 location) override {
        Ask("MirrorPosition", df, location);
        const auto& m = Of(df).Mirrors;
        const auto it = m.find(location);
        // A location without an entry answers 0.
        return it == m.end() ? 0 : it->second;
    }
    void SetMirrorPosition(qint32 df, qint32 location, qint32 position) override {
        Command("SetMirrorPosition", df, location, position);
        // With KeepsSettings true this can add a new location, so HasMirror then answers true for
        // it.
        if (Device* d = Kept(df)) d->Mirrors[location] = position;
    }

    qint32 Connector(qint32 df) override {
        Ask("Connector", df);
        return Of(df).Connector;
    }
    double Pos(qint32 df) override {
        Ask("Pos", df);
        return Of(df).Position.ToDouble();
    }
    void SetPos(qint32 df, double pos) override {
        MayStick(df);
        Command("SetPos", df, pos);
        if (Device* d = Find(df)) d->Position = DevicePos::FromDouble(pos);
    }
    qint32 NumberOfFilters(qint32 df) override {
        Ask("NumberOfFilters", df);
        return Count(Of(df).Filters);
    }
    double FilterWheelItem(qint32 df, qint32 index) override {
        Ask("FilterWheelItem", df, index);
        return At(Of(df).Filters, index);
    }
    QString FilterWheelItemName(qint32 df, qint32 index) override {
        Ask("FilterWheelItemName", df, index);
        return Of(df).FilterNames.value(index);
    }
    double FilterValue(qint32 df) override {
        Ask("FilterValue", df);
        return Of(df).Filter;
    }
    qint32 NumberOfGratings(qint32 df) override {
        Ask("NumberOfGratings", df);
        return Count(Of(df).Gratings);
    }
    qint32 GratingTurretItem(qint32 df, qint32 index) override {
        Ask("GratingTurretItem", df, index);
        return At(Of(df).Gratings, index);
    }
    qint32 Grating(qint32 df) override {
        Ask("Grating", df);
        return Of(df).Grating;
    }
    void SetGrating(qint32 df, qint32 grooves) override {
        Command("SetGrating", df, grooves);
        if (Device* d = Kept(df)) d->Grating = grooves;
    }
    qint32 NumberOfDiscreteSlits(qint32 df) override {
        Ask("NumberOfDiscreteSlits", df);
        return Count(Of(df).DiscreteSlits);
    }
    double DiscreteSlitValue(qint32 df, qint32 index) override {
        Ask("DiscreteSlitValue", df, index);
        return At(Of(df).DiscreteSlits, index);
    }
    double SlitSize(qint32 df) override {
        Ask("SlitSize", df);
        return Of(df).Slit;
    }
    void SetSlitSize(qint32 df, double size) override {
        Command("SetSlitSize", df, size);
        if (Device* d = Kept(df)) d->Slit = size;
    }
    qint32 NumberOfDiscreteHoles(qint32 df) override {
        Ask("NumberOfDiscreteHoles", df);
        return Count(Of(df).DiscreteHoles);
    }
    double DiscreteHoleValue(qint32 df, qint32 index) override {
        Ask("DiscreteHoleValue", df, index);
        return At(Of(df).DiscreteHoles, index);
    }
    double HoleSize(qint32 df) override {
        Ask("HoleSize", df);
        return Of(df).HoleSize;
    }
    void SetHoleSize(qint32 df, double size) override {
        Command("SetHoleSize", df, size);
        if (Device* d = Kept(df)) d->HoleSize = size;
    }
    qint32 NumberOfEdgeFilters(qint32 df) override {
        Ask("NumberOfEdgeFilters", df);
        return Count(Of(df).EdgeFilters);
    }
    qint32 ActiveEdgeFilterIndex(qint32 df) override {
        Ask("ActiveEdgeFilterIndex", df);
        return Of(df).ActiveEdge;
    }
    void SetActiveEdgeFilterIndex(qint32 df, qint32 index) override {
        Command("SetActiveEdgeFilterIndex", df, index);
        if (Device* d = Kept(df)) d->ActiveEdge = index;
    }
    qint32 NumberOfEmissionFilters(qint32 df) override {
        Ask("NumberOfEmissionFilters", df);
        return Count(Of(df).Emission);
    }
    double EmissionFilterItem(qint32 df, qint32 index) override {
        Ask("EmissionFilterItem", df, index);
        return At(Of(df).Emission, index);
    }
    QString EmissionFilterItemName(qint32 df, qint32 index) override {
        Ask("EmissionFilterItemName", df, index);
        return Of(df).EmissionNames.value(index);
    }
    double EmissionFilterValue(qint32 df) override {
        Ask("EmissionFilterValue", df);
        // Answers the stored EmissionValue, not an entry of Emission.
        return Of(df).EmissionValue;
    }
    void SetEmissionFilterValue(qint32 df, double value) override {
        Command("SetEmissionFilterValue", df, value);
        if (Device* d = Kept(df)) d->EmissionValue = value;
    }

    bool Valid(qint32 df) const override {
        Ask("Valid", df);
        // Registration alone decides this: a registered device with Enabled false is still valid.
        return Devices.count(df) > 0;
    }
    bool Enabled(qint32 df) const override {
        Ask("Enabled", df);
        // False for an unregistered function, and for a registered one whose Enabled the test or
        // SetEnabled turned off.
        return Devices.count(df) > 0 && Of(df).Enabled;
    }
    bool IsMopolIn(qint32 df) const override {
        Ask("IsMopolIn", df);
        // An unregistered function answers true, since the absent record keeps Device's default
        // MopolIn.
        return Of(df).MopolIn;
    }
    double MaxOfAllMonos() const override {
        Ask("MaxOfAllMonos");
        return MaxMono;
    }

private:
    // An unregistered device: the absent registry's answers.
    static Device Unregistered() {
        // Only Enabled, MopolMoves and Name are changed; every other field keeps Device's
        // defaults, such as connector 0 and the shutter in error.
        Device d;
        d.Enabled = false;
        d.MopolMoves = false;
        d.Name = QStringLiteral("INVALID DEVICE");
        return d;
    }
    const Device& Of(qint32 df) const {
        // Built once and shared by every FakeDevices. Of hands out only a const reference, so
        // nothing writes to it.
        static const Device absent = Unregistered();
        const auto it = Devices.find(df);
        return it == Devices.end() ? absent : it->second;
    }
    // Unlike D, never creates a record.
    Device* Find(qint32 df) {
        const auto it = Devices.find(df);
        return it == Devices.end() ? nullptr : &it->second;
    }
    // A device whose settings take what it is told.
    Device* Kept(qint32 df) { return KeepsSettings ? Find(df) : nullptr; }
    bool MoveMopol(qint32 df, bool in) {
        Device* d = Find(df);
        // Returns false without changing anything when the function is unregistered or its
        // polariser does not move.
        if (!d || !d->MopolMoves) return false;
        d->MopolIn = in;
        return true;
    }
    void MayStick(qint32 df) const {
        // count comes before at, so an unregistered function neither throws here nor is inserted.
        if (Devices.count(df) && Devices.at(df).Stuck)
            throw AppError(57, QStringLiteral("Fake"), QStringLiteral("device %1 did not move").arg(df));
    }
    template <class T>
    static qint32 Count(const std::vector<T>& v) { return static_cast<qint32>(v.size()); }
    template <class T>
    static T At(const std::vector<T>& v, qint32 i) { return i >= 0 && i < Count(v) ? v[static_cast<size_t>(i)] : T(); }
};
