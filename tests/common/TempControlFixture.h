#pragma once
// The temperature controller on a real pty: the serial-port map points COM5 at a pty whose far
// end the simulated 8100TW answers; a fake clock that runs fast while the program waits, so a
// 2-second time-out or a minute of warming passes in a few real milliseconds.
#include "AppError.h"
#include "AppPaths.h"
#include "CTempControl.h"
#include "CTempControlEurotherm.h"
#include "CTempControlModbus.h"
#include "SimTempControl.h"
#include "Clock.h"
#include "ComMap.h"
#include "CommControl.h"
#include "ICOMPortManager.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "TestMain.h"
#include "TestSettings.h"
#include <QMap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace TempTest {

inline QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

using TestSettings::Save;
inline QString Get(const QString& section, const QString& key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QString());
}

// Ports the test names valid; claims kept; opened and closed as the registry does.
class TestPorts : public AbsentCOMPortManager {
public:
    explicit TestPorts(QList<int> valid) : Valid(std::move(valid)) {}
    int NumberOfPorts() const override { return static_cast<int>(Valid.size()); }
    int NumberOfUnassignedPorts() const override { return NumberOfPorts() - static_cast<int>(Owners.size()); }
    int ValidateCOMPort(int port, bool getValidIfRequired) override {
        if (Valid.contains(port) && !Owners.contains(port)) return port;
        if (!getValidIfRequired) return Valid.contains(port) ? PortInUse : PortNotImplemented;
        return Chosen;
    }
    bool IsPortValid(int port) const override { return Valid.contains(port); }
    bool IsPortAssigned(int port) const override { return Owners.contains(port); }
    QString PortAssignedAs(int port) const override { return Owners.value(port); }
    bool AssignPort(int port, const QString& owner) override {
        if (Owners.contains(port)) return false;
        Owners.insert(port, owner);
        return true;
    }
    void UnassignPort(int port) override { Owners.remove(port); }
    void OpenPort(ICommPort& port) override {
        ++Opens;
        try { port.SetPortOpen(true); } catch (const AppError&) { ++Failures; }
    }
    void ClosePort(ICommPort& port) override {
        if (port.PortOpen()) ++Closes;
        port.SetPortOpen(false);
    }
    QList<int> Valid;
    QMap<int, QString> Owners;
    int Chosen = UserCancelled;   // what the user picks when asked
    int Opens = 0, Closes = 0, Failures = 0;
};

// Installs a fake clock that moves StepMs every real millisecond or so while the event loop
// runs (waits, time-outs and the thermal model all read it).
class FastClock {
public:
    explicit FastClock(qint64 stepMs = 50) {
        Clock::Install(&clock);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, stepMs] { clock.AdvanceMs(stepMs); });
        timer.start();
    }
    ~FastClock() { Clock::Install(nullptr); }
    FakeClock clock;
    QTimer timer;
};

class TempLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Open()) << line.LastError().toStdString();
        ASSERT_TRUE(Serial::WriteSerialComm(AppPaths::Registry(), {{5, line.SlavePath()}}));
        com.SetResolver(Serial::CommControl::RegistryResolver(AppPaths::Registry()));
        Save(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port"), 5);
        model.NowMs = [this] { return fast.clock.MonotonicMs(); };
        model.NoiseC = 0;
        model.SetSetPoint(20);
        model.SetTemperature(20);
    }
    std::vector<QByteArray> FramesAfter(const std::function<void()>& call) {
        const size_t before = sim.Frames.size();
        call();
        QTest::qWait(20);
        return {sim.Frames.begin() + static_cast<long>(before), sim.Frames.end()};
    }
    size_t Boxes(const QString& title) const {
        size_t n = 0;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox && a.Title == title) ++n;
        return n;
    }

    TestHome home;
    FastClock fast;
    Ui::ScriptedPrompt prompt;
    Serial::PtyPeer line;
    SimTempModel model;
    SimTempPeer sim{model, line};
    Serial::CommControl com;
    TestPorts ports{{5}};
};

} // namespace TempTest
