#pragma once
// The Raman link against the simulated Raman instrument: a clock that moves on by itself with
// every reading (so the instrument's moves and the link's time-outs pass in a few hundred
// polls), a private settings store and log, the scripted prompt, a real device registry, and
// the instrument's call log with repeated polls folded into one entry.
#include "CCelvista.h"
#include "CDevices.h"
#include "Clock.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ProgramEnded.h"
#include "ScriptedPrompt.h"
#include "SimRamanControl.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace CelvistaTest {

// Every reading of the time is 50 ms after the one before.
class StepClock : public Clock {
public:
    qint64 MonotonicNs() const override { return m_ns += 50000000; }
    QDateTime Now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)).addMSecs(m_ns / 1000000); }
    qint64 Ms() const { return m_ns / 1000000; }

private:
    mutable qint64 m_ns = 0;
};

inline const QString kRaman = QStringLiteral("Settings\\Raman");

class CelvistaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        control = std::make_shared<SimRamanControl>([this] { return clock.Ms(); }, 5);
        Save(kRaman, "Present", "True");
        Save(kRaman, "DeviceType", "2");
        Save(kRaman, "DoNotInit", "True");
        // Grating 0 (600 g/mm) covers 200 to 600 nm, grating 1 (1800 g/mm) 500 to 900 nm.
        Save(kRaman, "MonoPosMin0", "200");
        Save(kRaman, "MonoPosMax0", "600");
        Save(kRaman, "MonoPosMin1", "500");
        Save(kRaman, "MonoPosMax1", "900");
    }
    void TearDown() override {
        link.reset();
        MGlobals::SetProcessEndHook(nullptr);
        Clock::Install(nullptr);
    }

    static void Save(const QString& section, const char* key, const QVariant& value) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QString::fromLatin1(key), value);
    }
    static QString Setting(const QString& section, const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, QString::fromLatin1(key), QStringLiteral("<none>"));
    }

    CCelvista& Make(CCelvista::Limits limits = {2000, 1000, 2000}) {
        CCelvista::Surroundings around;
        around.Control = control;
        around.Devices = &devices;
        around.UpdateHardwareTree = [this] { ++treeUpdates; };
        around.SetOutputLine = [this](qint32 level) { outputLine.push_back(level); };
        around.SetMicroscopeWhiteLamp = [this](qint32 on) { microscopeLamp = on; };
        around.MicroscopeWhiteLamp = [this] { return microscopeLamp; };
        around.FinalClose = [this] { return finalClose; };
        around.Splash = [this](const QString& text) { splash << text; };
        around.WindowParent = windowParent;
        link = std::make_unique<CCelvista>(std::move(around), limits);
        return *link;
    }
    // Made and initialised, with the call log emptied.
    CCelvista& Started(CCelvista::Limits limits = {2000, 1000, 2000}) {
        Make(limits);
        link->Initialise();
        control->ClearCalls();
        return *link;
    }

    // The instrument's calls without the reads and with each run of one repeated poll folded
    // into one entry.
    QStringList Commands() const {
        QStringList out;
        for (const QString& c : control->Calls()) {
            if (c.startsWith(QLatin1String("Read("))) continue;
            if (!out.isEmpty() && out.last() == c) continue;
            out << c;
        }
        return out;
    }
    // The moves only.
    QStringList Moves() const { return Commands().filter(QRegularExpression(QStringLiteral("^Move\\("))); }

    TestHome home;
    StepClock clock;
    Ui::ScriptedPrompt prompt;
    CDevices devices;
    std::shared_ptr<SimRamanControl> control;
    std::unique_ptr<CCelvista> link;
    int treeUpdates = 0;
    std::vector<qint32> outputLine;
    qint32 microscopeLamp = 0;
    bool finalClose = false;
    QStringList splash;
    QWidget* windowParent = nullptr;   // the main window the link's windows belong to
};

} // namespace CelvistaTest
