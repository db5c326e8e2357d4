#pragma once
// The window of RunFixture over an instrument that keeps its state and writes every change it
// is told to make into the run's trace: a device registry (positions, enables, shutters of the
// registered devices) and a hub (LED source, TAC range, coaxial delay).
#include "AppError.h"
#include "FakeDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "RunFixture.h"
#include <QSet>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TemplateHub : public AbsentKVHub {
public:
    explicit TemplateHub(std::vector<std::string>& trace) : m_trace(trace) {}

    bool HubValid() const override { return true; }
    bool BrevitaPresent() const override { return Brevita; }
    bool TACPresent() const override { return Tac; }
    bool DelaysPresent() const override { return Delays; }
    qint32 BVRate() const override { return Rate; }
    bool SetBVRate(qint32 rate) override {
        Record("BVRate=" + std::to_string(rate));
        Rate = rate;
        return true;
    }
    qint32 BVDelay() const override { return LedDelay; }
    void SetBVDelay(qint32 delay) override {
        Record("BVDelay=" + std::to_string(delay));
        LedDelay = delay;
    }
    bool BVSyncInternal() const override { return SyncInternal; }
    void SetBVSyncInternal(bool internal) override {
        Record(std::string("BVSyncInternal=") + (internal ? "True" : "False"));
        SyncInternal = internal;
    }
    qint32 tacrange() const override { return Range; }
    qint16 TACMul() const override { return Mul; }
    void SetTACRange(qint32 range, double mul) override {
        Record("TACRange=" + std::to_string(range) + "," + std::to_string(static_cast<int>(mul)));
        Range = range;
        Mul = static_cast<qint16>(mul);
    }
    qint32 NsDelay() const override { return Ns; }
    void SetNsDelay(qint32 ns) override {
        Record("NsDelay=" + std::to_string(ns));
        Ns = ns;
    }

    bool Brevita = true, Tac = true, Delays = true;
    qint32 Rate = 1000000, LedDelay = 0;
    bool SyncInternal = true;
    qint32 Range = 1;
    qint16 Mul = 1;
    qint32 Ns = 0;

private:
    void Record(const std::string& s) { m_trace.push_back(s); }
    std::vector<std::string>& m_trace;
};

class TemplateInstruments : public AbsentInstrumentObjects {
public:
    explicit TemplateInstruments(std::vector<std::string>& trace) : Hub(trace) { Devices_.Calls.ForwardTo(trace); }
    IKVHub* KVHub() const override { return &Hub; }
    IDevices* Devices() const override { return &Devices_; }

    mutable FakeDevices Devices_;
    mutable TemplateHub Hub;
};

class TemplateTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        w.Instruments = &rig;
        // As the window's host connects them.
        commands.Procs.SaveInstTemplate = [this] { w.SaveInstTemplate(); };
        commands.Procs.LoadInstTemplate = [this] { w.LoadInstTemplate(); };
        commands.Procs.UseSmartSettings = [this](qint32 itemType) { w.UseSmartSettings(itemType); };
    }

    FakeDevices& devices() { return rig.Devices_; }
    // Registers the device functions (unregistered ones read -1 everywhere).
    void Register(std::initializer_list<qint32> dfs) {
        for (qint32 df : dfs) devices().D(df);
    }
    TemplateHub& hub() { return rig.Hub; }

    TemplateInstruments rig{trace};
};
