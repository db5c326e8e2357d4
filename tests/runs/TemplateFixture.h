#pragma once
// The window of RunFixture over an instrument that keeps its state and writes every change it
// is told to make into the run's trace: a device registry (positions, enables, shutters of the
// registered devices) and a hub (LED source, TAC range, coaxial delay).
#include "FakeInstrumentObjects.h"
#include "RunFixture.h"
#include <string>
#include <vector>

class TemplateTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // A valid hub with its LED source, TAC board and delays: 1 MHz on internal sync, TAC
        // range code 1 at multiplier 1, no delays; no laser, no optics.
        rig.Registry.Calls.ForwardTo(trace);
        rig.Hub.Calls.ForwardTo(trace);
        rig.Hub.Valid = rig.Hub.Brevita = rig.Hub.TAC = rig.Hub.Delays = true;
        rig.Hub.RangeCode = 1;
        rig.Hub.Mul = 1;
        rig.Answer.Tavorin = nullptr;
        w.Instruments = &rig;
    }

    FakeDevices& devices() { return rig.Registry; }
    // Registers the device functions (unregistered ones read -1 everywhere).
    void Register(std::initializer_list<qint32> dfs) {
        for (qint32 df : dfs) devices().D(df);
    }
    FakeKVHub& hub() { return rig.Hub; }

    FakeInstrumentObjects rig;
};
