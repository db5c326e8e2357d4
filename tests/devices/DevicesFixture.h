#pragma once
// A device registry with recording owners: a hub, a motor box, spectrometer optics and a Raman
// link whose answers the test sets and whose calls it reads back, a private settings store and
// log, and the scripted prompt for the boxes.
#include "CDevices.h"
#include "FakeCelvista.h"
#include "IHubDevices.h"
#include "FakeMCBox.h"
#include "FakeQV.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace DevTest {

inline QString Call(const char* name, const QString& args) { return QLatin1String(name) + QLatin1Char('(') + args + QLatin1Char(')'); }

class FakeHub : public AbsentHubDevices {
public:
    QStringList Calls;
    std::map<qint32, qint32> Mono{{1, 500}, {2, 510}, {3, 520}};
    std::map<qint32, float> Mopol{{4, 45.5f}, {5, 90.0f}, {6, 0.0f}};
    std::map<qint32, bool> Enabled{{1, true}, {2, true}, {3, true}};
    qint32 Turret = 3;
    bool TurretPresent = true;
    qint32 ShutterState = 2;
    bool Calib = false;
    qint32 GratingValue = 1200;
    float DispersionValue = 2.5f;

    qint32 MonoPos(qint32 df) override { return Mono[df]; }
    void SetMonoPos(qint32 df, qint32 nm) override { Calls << Call("SetMonoPos", QStringLiteral("%1,%2").arg(df).arg(nm)); }
    float MopolPos(qint32 df) override { return Mopol[df]; }
    void SetMopolPos(qint32 df, float d) override { Calls << Call("SetMopolPos", QStringLiteral("%1,%2").arg(df).arg(d)); }
    qint32 SampleTurretPos() override { return Turret; }
    void SetSampleTurretPos(qint32 p) override { Calls << Call("SetSampleTurretPos", QString::number(p)); }
    bool SampleTurretPresent() override { return TurretPresent; }
    bool MonoEnabled(qint32 df) override { return Enabled[df]; }
    void SetMonoEnabled(qint32 df, bool on) override { Calls << Call("SetMonoEnabled", QStringLiteral("%1,%2").arg(df).arg(on)); }
    qint32 MonoOptoPos(qint32 df) override { return 300 + df; }
    void SetMonoOptoPos(qint32 df, qint32 p) override { Calls << Call("SetMonoOptoPos", QStringLiteral("%1,%2").arg(df).arg(p)); }
    float MopolOptoPos(qint32 df) override { return 1.5f + static_cast<float>(df); }
    void SetMopolOptoPos(qint32 df, float p) override { Calls << Call("SetMopolOptoPos", QStringLiteral("%1,%2").arg(df).arg(p)); }
    qint32 MonoShutter(qint32) override { return ShutterState; }
    void SetMonoShutter(qint32 df, qint32 s) override { Calls << Call("SetMonoShutter", QStringLiteral("%1,%2").arg(df).arg(s)); }
    bool Calibrating() override { return Calib; }
    void SetCalibrating(bool on) override { Calls << Call("SetCalibrating", QString::number(on)); }
    QString DeviceName(qint32 df) override { return QStringLiteral("Hub device %1").arg(df); }
    qint32 FindOpto(qint32 df) override { Calls << Call("FindOpto", QString::number(df)); return 11; }
    qint32 FindOptoExt(quint8 a) override { Calls << Call("FindOptoExt", QString::number(a)); return 12; }
    qint32 Grating(qint32) override { return GratingValue; }
    float Dispersion(qint32) override { return DispersionValue; }
};

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The optics' devices: at 432.5 nm, calibrated at 7.5, in 200-1000.5, out of the beam,
        // a 600 g/mm grating of three (300, 600, 900), 4 nm/mm, slits of 0.1-5 (1.5), a wheel
        // of three filters at position 0, and an entrance mirror at position 2.
        Optics.Position = 432.5f;
        Optics.CalibrationValue = 7.5f;
        Optics.Min = 200.0f;
        Optics.Max = 1000.5f;
        Optics.MopolIn = false;
        Optics.GratingValue = 600;
        Optics.Gratings = {300, 600, 900};
        Optics.DispersionValue = 4.0f;
        Optics.Slits = true;
        Optics.SlitLow = 0.1;
        Optics.SlitHigh = 5.0;
        Optics.Slit = 1.5;
        Optics.Wheel = true;
        Optics.Filters = {static_cast<double>(0.3f), 1.0, 2.0};   // the wheel keeps single precision
        Optics.Mirrors = {0};
        Optics.Mirror = 2;
        for (qint32 df = 1; df <= 7; ++df) Optics.Names[df] = QStringLiteral("QV device %1").arg(df);
        // The motor box: its motors at 12.25 under computer control, opto switches at 17 (homing
        // finds 21), not calibrating.
        Box.Position = DevicePos::Single(12.25f);
        Box.Opto = DevicePos::Integer(17);
        Box.IsEnabled = true;
        Box.DeviceName = QStringLiteral("MC device %1");
        Box.OptoFound = 21;
        // The Raman link: at 632.8 in 100-900, calibrating, its shutter reading 1 whatever it is
        // told, a 1800 g/mm grating of two (600 g/mm steps) with 150-850.5 of
        // travel, slits of 10-200 (50; four sizes in steps of 25), a hole of 20-1000 (300; five
        // sizes in steps of 100), a wheel of three filters ("ND 0"...) at 1.0, two edge filters
        // (532 and 533, the second active) and one emission filter at 550 ("Em 0").
        Raman.DeviceName = QStringLiteral("Raman device %1");
        Raman.Position = 632.8f;
        Raman.MinPosition = 100.0f;
        Raman.MaxPosition = 900.0f;
        Raman.Calib = true;
        Raman.ShutterState = 1;
        Raman.KeepsShutter = false;
        Raman.GratingValue = 1800;
        Raman.Gratings = 2;
        Raman.GratingMinPos = 150.0f;
        Raman.GratingMaxPos = 850.5f;
        Raman.SlitsFitted = Raman.HoleFitted = true;
        Raman.SlitLow = 10.0;
        Raman.SlitHigh = 200.0;
        Raman.Slit = 50.0;
        Raman.Slits = 4;
        Raman.HoleLow = 20.0;
        Raman.HoleHigh = 1000.0;
        Raman.Hole = 300.0;
        Raman.Holes = 5;
        for (qint32 i = 0; i < 8; ++i) {
            Raman.GratingItems << 600 * (i + 1);
            Raman.SlitItems << 25.0 * (i + 1);
            Raman.HoleItems << 100.0 * (i + 1);
            Raman.FilterNames << QStringLiteral("ND %1").arg(i);
            Raman.EdgeValues << 532.0 + i;
            Raman.EmissionNames << QStringLiteral("Em %1").arg(i);
        }
        Raman.Filters = {0.5, 1.0, 3.0};
        Raman.Filter = 1.0;
        Raman.Edges = 2;
        Raman.ActiveEdge = 1;
        Raman.Emissions = 1;
        Raman.EmissionValues = {550.0};
        Dev.SetHub(&Hub);
        Dev.SetMCBox(&Box);
        Dev.SetQV(&Optics);
        Dev.SetCelvista(&Raman);
    }
    // Registers a device function on a connector, as an owner does at start.
    void Register(qint32 df, qint32 connector, qint32 channel = 0) {
        Dev.Add(df);
        Dev.SetConnector(df, connector);
        if (channel) Dev.SetChannel(df, channel);
    }
    void Save(const char* section, const QString& key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QLatin1String(section), key, v);
    }
    // The log lines written since the last call, without their time.
    QStringList NewLog() { return m_log.Take(); }
    static QString W(const QString& text) { return QStringLiteral(" :Warning - ") + text; }
    static QString I(const QString& text) { return QStringLiteral(" :Information - ") + text; }

    TestHome Home;
    Ui::ScriptedPrompt Prompt;
    FakeHub Hub;
    FakeMCBox Box;
    FakeQV Optics;
    FakeCelvista Raman;
    CDevices Dev;

private:
    LogSince m_log;
};

} // namespace DevTest
