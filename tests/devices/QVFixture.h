#pragma once
// The spectrometer optics against the simulated spectrometer: a small description with every
// kind of device, a clock that moves on by itself with every reading (so the library's moves
// and the optics' time-outs pass in a few thousand polls), a private settings store and log,
// the scripted prompt, a real device registry, and ways to pick a configuration in the chooser.
#include "CDevices.h"
#include "ProgramEnded.h"
#include "CQV.h"
#include "CRQConfig.h"
#include "Clock.h"
#include "FRQConfig.h"
#include "ICOMPortManager.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "SimQuorvane.h"
#include "TestHome.h"
#include "TestLog.h"
#include "Vb.h"
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

namespace QVTest {

// Every reading of the time is 10 ms after the one before.
class TickingClock : public Clock {
public:
    qint64 MonotonicNs() const override { return m_ns += 10000000; }
    QDateTime Now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)).addMSecs(m_ns / 1000000); }
    qint64 Ms() const { return m_ns / 1000000; }

private:
    mutable qint64 m_ns = 0;
};

// Ports 3 and 4 exist and are free.
class Ports : public AbsentCOMPortManager {
public:
    int ValidateCOMPort(int port, bool) override { return port == 3 || port == 4 ? port : PortNotImplemented; }
    bool AssignPort(int port, const QString& owner) override {
        Assigned.push_back({port, owner});
        return true;
    }
    void ListPortsToLogfile() const override { ++Listed; }
    std::vector<std::pair<int, QString>> Assigned;
    mutable int Listed = 0;
};

// "Full": excitation and emission 1 monochromators, two polarisers, an excitation filter
// wheel, S and R channels on the USB controller and a CCD, all under their standard names.
// "Named": the same monochromators and channels under names that only the slots resolve.
// "Bare": one emission monochromator and a T channel on the older controller.
inline const char* kDescription = R"({
  "configurations": [
    {"id": "Full", "devices": ["ExMono", "EmMono", "Pol0", "Pol1", "FW0", "ScdS", "ScdR", "Ccd"]},
    {"id": "Named", "devices": ["ExMonoN", "EmMonoN", "ScdSN", "ScdRN"],
     "slots": [{"slot": 1, "kind": 2, "device": "ExMonoN"}, {"slot": 5, "kind": 2, "device": "EmMonoN"},
               {"slot": 10, "kind": 1, "device": "ScdSN"}, {"slot": 16, "kind": 1, "device": "ScdRN"}]},
    {"id": "Bare", "devices": ["Em2Mono", "ScdT"]}
  ],
  "devices": [
    {"id": "ExMono", "kind": "monochromator", "name": "Excitation 1", "port": 3, "moveTimeMs": 100,
     "wavelength": [200, 950], "position": 300, "slit": [0, 30], "slitWidth": 2, "slitLocations": [0, 2],
     "gratings": [1200, 600, 0], "turret": 0, "dispersion": 4.2, "accessories": [0, 2, 10]},
    {"id": "EmMono", "kind": "monochromator", "name": "Emission 1", "port": 4, "moveTimeMs": 100,
     "wavelength": [250, 850], "position": 400, "slit": [0.5, 25], "slitWidth": 2, "slitLocations": [0, 1, 3, 4],
     "gratings": [1200], "dispersion": 4.0, "accessories": [0, 1, 3, 4, 6]},
    {"id": "Em2Mono", "kind": "monochromator", "name": "Emission 2", "port": 5, "moveTimeMs": 50,
     "wavelength": [600, 1600], "position": 900, "slit": [0, 20], "slitLocations": [0], "gratings": [600, 300],
     "dispersion": 0, "accessories": [0]},
    {"id": "ExMonoN", "kind": "monochromator", "name": "Double excitation", "port": 3, "wavelength": [200, 950],
     "slit": [0, 30], "slitLocations": [0], "gratings": [1200]},
    {"id": "EmMonoN", "kind": "monochromator", "name": "Emission", "port": 3, "wavelength": [250, 850],
     "slit": [0, 30], "slitLocations": [0], "gratings": [1200]},
    {"id": "Pol0", "kind": "polariser", "name": "Ex Pol", "number": 0, "moveTimeMs": 50, "position": 45},
    {"id": "Pol1", "kind": "polariser", "name": "Em Pol", "number": 1, "moveTimeMs": 50, "position": 90, "out": true},
    {"id": "FW0", "kind": "filterwheel", "name": "Ex Wheel", "number": 0, "moveTimeMs": 30,
     "positions": ["0 Open", "450 nm band pass", "ND 1.0"], "position": 1},
    {"id": "ScdS", "kind": "detector", "name": "S", "description": "Signal PMT", "type": 4, "signal": 1000, "biasMax": 1500},
    {"id": "ScdR", "kind": "detector", "name": "R", "description": "Reference diode", "type": 4, "signal": 5000, "biasMax": 100},
    {"id": "ScdSN", "kind": "detector", "name": "Signal", "type": 1, "biasMax": 1000},
    {"id": "ScdRN", "kind": "detector", "name": "Reference", "type": 1, "biasMax": 100},
    {"id": "ScdT", "kind": "detector", "name": "T", "description": "T PMT", "type": 1, "biasMax": 1200},
    {"id": "Ccd", "kind": "ccd", "name": "CCD"}
  ]
})";

inline const QString kApp = QStringLiteral("Kestrova");
inline const QString kBase = QStringLiteral("Settings\\Quorvane");
inline const QString kConfigs = QStringLiteral("Settings\\Quorvane\\Configs");

class QVTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        Save(kBase, QStringLiteral("Present"), QStringLiteral("True"));
        library = std::make_shared<Quorvane::SimQuorvaneLibrary>(
            Quorvane::SimQuorvaneDescription::Parse(kDescription, QStringLiteral("test")),
            [this] { return clock.Ms(); });
    }
    void TearDown() override {
        qv.reset();
        CRQConfig::ReleaseGlobal();
        MGlobals::SetProcessEndHook(nullptr);
        Clock::Install(nullptr);
    }

    static void Save(const QString& section, const QString& key, const QVariant& value) {
        MGlobals::SaveSetting(kApp, section, key, value);
    }
    static QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(kApp, section, key, QStringLiteral("<none>"));
    }

    // The chooser's answer: click configuration `row`, optionally pick a detector list
    // position and tick the pulsed-LED optics, then OK.
    void Choose(int row, int detectorIndex = -1, bool brevita = false) {
        prompt.QueueModal([row, detectorIndex, brevita](QDialog& d) {
            auto& f = dynamic_cast<FRQConfig&>(d);
            f.ConfigList()->setCurrentRow(row);
            if (detectorIndex >= 0) f.DetectorList()->setCurrentIndex(detectorIndex);
            f.BrevitaCheck()->setChecked(brevita);
            f.ButtonClick(0);
            return f.result();
        });
    }

    CQV& Make(CQV::Limits limits = {2000, 2000, 2000}) {
        CQV::Surroundings links;
        links.Library = library;
        links.Devices = &devices;
        links.COMPorts = &ports;
        links.AddSCDNode = [this] { ++scdNodes; };
        links.UpdateHardwareTree = [this] { ++treeUpdates; };
        qv = std::make_unique<CQV>(links, limits);
        return *qv;
    }
    // Made and started on a configuration.
    CQV& Started(int row = 0, int detectorIndex = -1) {
        Make();
        Choose(row, detectorIndex);
        EXPECT_TRUE(qv->Initialise());
        library->ClearCallLog();
        return *qv;
    }

    // Released and started again (the registry forgets the devices, as a new program would).
    CQV& Restarted(int row = 0, int detectorIndex = -1) {
        qv.reset();
        CRQConfig::ReleaseGlobal();
        for (qint32 df = 1; df <= 6; ++df) devices.Remove(df);
        return Started(row, detectorIndex);
    }

    // The library's calls whose member is one of `members`.
    QStringList Calls(const QStringList& members) const {
        QStringList out;
        for (const QString& c : library->CallLog()) {
            const QString member = c.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0);
            if (members.contains(member)) out << c;
        }
        return out;
    }
    bool Logged(const QString& line) const {
        for (const QString& l : TestLogLines())
            if (l.contains(line)) return true;
        return false;
    }

    TestHome home;
    TickingClock clock;
    Ui::ScriptedPrompt prompt;
    CDevices devices;
    Ports ports;
    std::shared_ptr<Quorvane::SimQuorvaneLibrary> library;
    std::unique_ptr<CQV> qv;
    int scdNodes = 0;
    int treeUpdates = 0;
};

} // namespace QVTest
