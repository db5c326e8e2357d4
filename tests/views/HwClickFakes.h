#pragma once
// Instrument doubles for the hardware-tree click tests: each keeps its state in public fields
// and writes what it was told to do into one shared call list. Each starts from the object's
// absent answers and overrides what the clicks use.
#include "AppError.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "FakeQV.h"
#include "FakeTavorin.h"
#include "ITempControl.h"
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class HwCalls {
public:
    QStringList list;
    void Add(const QString& s) { list << s; }
};

// A device that stops answering: the members named in Failing raise the program's error.
class HwFailing {
public:
    QSet<QString> Failing;
    void MayFail(const char* member) const {
        if (Failing.contains(QLatin1String(member)))
            throw AppError(57, QStringLiteral("Fake"), QStringLiteral("%1 failed").arg(QLatin1String(member)));
    }
};

class FakeHub : public AbsentKVHub, public HwFailing {
public:
    explicit FakeHub(HwCalls& c) : calls(c) {}
    bool HubPresent() const override { return true; }
    bool fHubIsUSB() const override { return false; }
    bool TACPresent() const override { return true; }
    bool SampleThermoPresent() const override { return true; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    double GetTACRange() override { return tacRange; }
    void SetBVPowerOn(bool on) override {
        calls.Add(QStringLiteral("SetBVPowerOn(%1)").arg(on));
        bvPowerOn = on;
    }
    void Shutdown() override {}

    bool BrevitaPresent() const override {
        MayFail("BrevitaPresent");
        return brevitaPresent;
    }
    bool BVPowerOn() const override {
        MayFail("BVPowerOn");
        return bvPowerOn;
    }
    qint32 BVDelay() const override { return bvDelay; }
    bool HasBVPassword() const override {
        MayFail("HasBVPassword");
        return !password.isEmpty();
    }
    bool CheckBVPassword(const QString& typed) const override {
        const_cast<FakeHub*>(this)->calls.Add(QStringLiteral("CheckBVPassword(%1)").arg(typed));
        return !password.isEmpty() && typed == password;
    }
    qint32 NsDelay() const override { return nsDelay; }
    void SetNsDelay(qint32 ns) override {
        calls.Add(QStringLiteral("SetNsDelay(%1)").arg(ns));
        if (duringExchange) duringExchange();   // the hub's wait, with the event loop running
        nsDelay = ns;
    }
    std::function<void()> duringExchange;
    bool MRV_IsPresent() override { return mrvPresent; }
    QString GetTACRangeStr() override {
        MayFail("GetTACRangeStr");
        return tacRangeStr;
    }
    float GetSampleTemp() override {
        calls.Add(QStringLiteral("GetSampleTemp"));
        return sampleTemp;
    }
    bool SendStringActive() const override { return sendStringActive; }

    HwCalls& calls;
    double tacRange = 50.0;
    QString tacRangeStr = QStringLiteral("50ns");
    bool brevitaPresent = true, bvPowerOn = false, mrvPresent = false, sendStringActive = false;
    qint32 bvDelay = 12, nsDelay = 0;
    QString password;   // "" no password
    float sampleTemp = 0.0f;
};

// One device function's choices and present values.
struct FakeDevice {
    qint32 connector = 6;
    double pos = 1.0;
    std::vector<double> filterValues;
    QStringList filterNames;
    double filterValue = 0.0;
    std::vector<qint32> gratings;
    qint32 grating = 0;
    std::vector<double> slits;
    double slitSize = 0.0;
    std::vector<double> holes;
    double holeSize = 0.0;
    qint32 edgeFilters = 0, activeEdge = 0;
    std::vector<double> emissionValues;
    QStringList emissionNames;
    double emissionValue = 0.0;
};

class FakeDevices : public AbsentDevices {
public:
    explicit FakeDevices(HwCalls& c) : calls(c) {}
    qint32 Connector(qint32 df) override { return D(df).connector; }
    double Pos(qint32 df) override { return D(df).pos; }
    void SetPos(qint32 df, double pos) override {
        calls.Add(QStringLiteral("SetPos(%1,%2)").arg(df).arg(pos));
        if (onMove) onMove();
        D(df).pos = pos;
    }
    qint32 NumberOfFilters(qint32 df) override { return static_cast<qint32>(D(df).filterValues.size()); }
    double FilterWheelItem(qint32 df, qint32 i) override { return D(df).filterValues.at(static_cast<size_t>(i)); }
    QString FilterWheelItemName(qint32 df, qint32 i) override { return D(df).filterNames.value(i); }
    double FilterValue(qint32 df) override { return D(df).filterValue; }
    qint32 NumberOfGratings(qint32 df) override { return static_cast<qint32>(D(df).gratings.size()); }
    qint32 GratingTurretItem(qint32 df, qint32 i) override { return D(df).gratings.at(static_cast<size_t>(i)); }
    qint32 Grating(qint32 df) override { return D(df).grating; }
    void SetGrating(qint32 df, qint32 g) override {
        calls.Add(QStringLiteral("SetGrating(%1,%2)").arg(df).arg(g));
        D(df).grating = g;
    }
    qint32 NumberOfDiscreteSlits(qint32 df) override { return static_cast<qint32>(D(df).slits.size()); }
    double DiscreteSlitValue(qint32 df, qint32 i) override { return D(df).slits.at(static_cast<size_t>(i)); }
    double SlitSize(qint32 df) override { return D(df).slitSize; }
    void SetSlitSize(qint32 df, double s) override {
        calls.Add(QStringLiteral("SetSlitSize(%1,%2)").arg(df).arg(s));
        D(df).slitSize = s;
    }
    qint32 NumberOfDiscreteHoles(qint32 df) override { return static_cast<qint32>(D(df).holes.size()); }
    double DiscreteHoleValue(qint32 df, qint32 i) override { return D(df).holes.at(static_cast<size_t>(i)); }
    double HoleSize(qint32 df) override { return D(df).holeSize; }
    void SetHoleSize(qint32 df, double s) override {
        calls.Add(QStringLiteral("SetHoleSize(%1,%2)").arg(df).arg(s));
        D(df).holeSize = s;
    }
    qint32 NumberOfEdgeFilters(qint32 df) override { return D(df).edgeFilters; }
    qint32 ActiveEdgeFilterIndex(qint32 df) override { return D(df).activeEdge; }
    void SetActiveEdgeFilterIndex(qint32 df, qint32 i) override {
        calls.Add(QStringLiteral("SetActiveEdgeFilterIndex(%1,%2)").arg(df).arg(i));
        D(df).activeEdge = i;
    }
    qint32 NumberOfEmissionFilters(qint32 df) override { return static_cast<qint32>(D(df).emissionValues.size()); }
    double EmissionFilterItem(qint32 df, qint32 i) override { return D(df).emissionValues.at(static_cast<size_t>(i)); }
    QString EmissionFilterItemName(qint32 df, qint32 i) override { return D(df).emissionNames.value(i); }
    double EmissionFilterValue(qint32 df) override { return D(df).emissionValue; }
    void SetEmissionFilterValue(qint32 df, double v) override {
        calls.Add(QStringLiteral("SetEmissionFilterValue(%1,%2)").arg(df).arg(v));
        D(df).emissionValue = v;
    }

    FakeDevice& D(qint32 df) { return devices[df]; }
    HwCalls& calls;
    std::map<qint32, FakeDevice> devices;
    std::function<void()> onMove;   // runs inside a move, before it arrives
};

class FakeCelvista : public AbsentCelvista, public HwFailing {
public:
    explicit FakeCelvista(HwCalls& c) : calls(c) {}
    bool Present() const override { return true; }
    QString SystemName() const override { return QStringLiteral("Raman"); }
    void Initialise() override {}
    bool InitOK() const override { return true; }
    qint32 RamanType() const override {
        MayFail("RamanType");
        return ramanType;
    }
    void SetHoleSize(float) override {}
    void SetMicroscopeMode(qint32 mode) override {
        calls.Add(QStringLiteral("SetMicroscopeMode(%1)").arg(mode));
        microscopeMode = mode;
    }
    qint32 MicroscopeMode() const override { return microscopeMode; }
    void SetFilterIndex(qint32 index) override { calls.Add(QStringLiteral("SetFilterIndex(%1)").arg(index)); }
    QString EdgeFilterName(qint32 index) const override { return edgeNames.value(index); }
    qint32 Shutter() const override { return shutter; }
    void SetShutter(qint32 state) override {
        calls.Add(QStringLiteral("Celvista.SetShutter(%1)").arg(state));
        shutter = state;
    }

    HwCalls& calls;
    qint32 ramanType = 1, microscopeMode = 0, shutter = 3;
    QStringList edgeNames;
};

class FakeLightSource : public AbsentLightSource, public HwFailing {
public:
    QString Source() const override { return QStringLiteral("Xe flash"); }
    bool DelayEdit() const override { return true; }
    bool DurationEdit() const override {
        MayFail("DurationEdit");
        return durationEdit;
    }
    qint32 Delay() const override {
        MayFail("Delay");
        return delay;
    }
    void SetDelay(qint32 p) override { delay = p; }
    qint32 Duration() const override {
        MayFail("Duration");
        return duration;
    }
    void SetDuration(qint32 p) override { duration = p; }

    qint32 delay = 10, duration = 50;
    bool durationEdit = true;
};

class FakeTempControl : public AbsentTempControl {
public:
    bool InitOK() const override { return true; }
    QString CurrentTempStr() const override { return QString(); }
    bool PollEnabled() const override { return true; }
    float TargetTemp() const override { return target; }
    bool RaiseTargetEvent() const override { return raiseTarget; }

    float target = 20.0f;
    bool raiseTarget = true;
};

class FakeInstruments : public AbsentInstrumentObjects {
public:
    IKVHub* KVHub() const override { return hub; }
    IDevices* Devices() const override { return devices; }
    ITavorin* Tavorin() const override { return tavorin; }
    IQV* QV() const override { return qv; }
    ICelvista* Celvista() const override { return celvista; }
    ITempControl* TempControl() const override { return temp; }
    ILightSource* LightSource() const override { return light; }

    IKVHub* hub = nullptr;
    IDevices* devices = nullptr;
    ITavorin* tavorin = nullptr;
    IQV* qv = nullptr;
    ICelvista* celvista = nullptr;
    ITempControl* temp = nullptr;
    ILightSource* light = nullptr;
};
