#pragma once
// Instrument doubles for the hardware-tree click tests: each keeps its state in public fields
// and writes what it was told to do into one shared call list. Each starts from the object's
// absent answers and overrides what the clicks use.
#include "AppError.h"
#include "ICelvista.h"
#include "FakeDevices.h"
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
