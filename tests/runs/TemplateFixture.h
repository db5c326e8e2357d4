#pragma once
// The window of RunFixture over an instrument that keeps its state and writes every change it
// is told to make into the run's trace: a device registry (positions, enables, shutters of the
// registered devices) and a hub (LED source, TAC range, coaxial delay). A device named in
// FailingMoves raises the program's error when it is moved.
#include "AppError.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "RunFixture.h"
#include <QSet>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TemplateDevices : public AbsentDevices {
public:
    explicit TemplateDevices(std::vector<std::string>& trace) : m_trace(trace) {}

    DevicePos PosValue(qint32 df) override { return Valid(df) ? Positions[df] : DevicePos::Unregistered(); }
    double Pos(qint32 df) override { return PosValue(df).ToDouble(); }
    void SetPosValue(qint32 df, const DevicePos& pos) override {
        if (FailingMoves.contains(df)) throw AppError(57, QStringLiteral("Fake"), QStringLiteral("device %1 did not move").arg(df));
        if (DuringMove) DuringMove();   // the device's wait, with the event loop running
        Record("Pos(" + std::to_string(df) + ")=" + pos.Text().toStdString());
        Positions[df] = pos;
    }
    void SetEnabled(qint32 df, bool enabled) override {
        Record("Enabled(" + std::to_string(df) + ")=" + (enabled ? "True" : "False"));
        Enables[df] = enabled;
    }
    qint32 Shutter(qint32 df) override { return Valid(df) ? Shutters[df] : EShutter::ShutterError; }
    void SetShutter(qint32 df, qint32 state) override {
        Record("Shutter(" + std::to_string(df) + ")=" + std::to_string(state));
        Shutters[df] = state;
    }
    bool Valid(qint32 df) const override { return Registered.contains(df); }
    bool Enabled(qint32 df) const override {
        const auto it = Enables.find(df);
        return Valid(df) && it != Enables.end() && it->second;
    }

    QSet<qint32> Registered;
    QSet<qint32> FailingMoves;
    std::function<void()> DuringMove;
    std::map<qint32, DevicePos> Positions;
    std::map<qint32, bool> Enables;
    std::map<qint32, qint32> Shutters;

private:
    void Record(const std::string& s) { m_trace.push_back(s); }
    std::vector<std::string>& m_trace;
};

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
    explicit TemplateInstruments(std::vector<std::string>& trace) : Devices_(trace), Hub(trace) {}
    IKVHub* KVHub() const override { return &Hub; }
    IDevices* Devices() const override { return &Devices_; }

    mutable TemplateDevices Devices_;
    mutable TemplateHub Hub;
};

class TemplateTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        w.Instruments = &rig;
    }

    TemplateDevices& devices() { return rig.Devices_; }
    TemplateHub& hub() { return rig.Hub; }

    TemplateInstruments rig{trace};
};
