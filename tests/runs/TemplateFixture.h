#pragma once
// The window of RunFixture over an instrument that keeps its state and writes every change it
// is told to make into the run's trace: a device registry (positions, enables, shutters of the
// registered devices) and a hub (LED source, TAC range, coaxial delay).
#include "AppError.h"
#include "FakeDevices.h"
#include "IInstrumentObjects.h"
#include "FakeKVHub.h"
#include "RunFixture.h"
#include <QSet>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TemplateInstruments : public AbsentInstrumentObjects {
public:
    // A valid hub with its LED source, TAC board and delays: 1 MHz on internal sync, TAC range
    // code 1 at multiplier 1, no delays.
    explicit TemplateInstruments(std::vector<std::string>& trace) {
        Devices_.Calls.ForwardTo(trace);
        Hub.Calls.ForwardTo(trace);
        Hub.Valid = Hub.Brevita = Hub.TAC = Hub.Delays = true;
        Hub.RangeCode = 1;
        Hub.Mul = 1;
    }
    IKVHub* KVHub() const override { return &Hub; }
    IDevices* Devices() const override { return &Devices_; }

    mutable FakeDevices Devices_;
    mutable FakeKVHub Hub;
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
    FakeKVHub& hub() { return rig.Hub; }

    TemplateInstruments rig{trace};
};
