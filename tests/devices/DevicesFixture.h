#pragma once
// A device registry with recording owners: a hub, a motor box, spectrometer optics and a Raman
// link whose answers the test sets and whose calls it reads back, a private settings store and
// log, and the scripted prompt for the boxes.
#include "CDevices.h"
#include "ICelvista.h"
#include "IHubDevices.h"
#include "IMCBox.h"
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

class FakeMCBox : public AbsentMCBox {
public:
    QStringList Calls;
    DevicePos Position = DevicePos::Single(12.25f);
    bool IsEnabled = true;
    bool Calib = false;
    DevicePos Pos(qint32) override { return Position; }
    void SetPos(qint32 df, const DevicePos& p) override {
        Calls << Call("SetPos", QStringLiteral("%1,%2,%3").arg(df).arg(static_cast<int>(p.GetKind())).arg(p.Text()));
    }
    bool Enabled(qint32) override { return IsEnabled; }
    DevicePos OptoPos(qint32) override { return DevicePos::Integer(17); }
    void SetOptoPos(qint32 df, const DevicePos& p) override { Calls << Call("SetOptoPos", QStringLiteral("%1,%2").arg(df).arg(p.Text())); }
    bool Calibrating() override { return Calib; }
    void SetCalibrating(bool on) override { Calls << Call("SetCalibrating", QString::number(on)); }
    QString Name(qint32 df) override { return QStringLiteral("MC device %1").arg(df); }
    qint32 FindOpto(qint32 df) override { Calls << Call("FindOpto", QString::number(df)); return 21; }
};

class FakeCelvista : public AbsentCelvista {
public:
    QStringList Calls;
    float Position = 632.8f;
    qint32 ShutterState = 1;
    bool Calib = true;
    bool Slits = true, Hole = true;
    std::vector<double> Filters{0.5, 1.0, 3.0};
    std::vector<double> Emission{550.0};
    qint32 GratingValue = 1800;

    qint32 Shutter() const override { return ShutterState; }
    void SetShutter(qint32 s) override { Calls << Call("SetShutter", QString::number(s)); }
    float Pos() override { return Position; }
    void SetPos(float p) override { Calls << Call("SetPos", QString::number(p)); }
    float MinPos() override { return 100.0f; }
    float MaxPos() override { return 900.0f; }
    QString Name(qint32 df) override { return QStringLiteral("Raman device %1").arg(df); }
    bool Calibrating() override { return Calib; }
    void SetCalibrating(bool on) override { Calls << Call("SetCalibrating", QString::number(on)); }
    qint32 Grating() const override { return GratingValue; }
    void SetGrating(qint32 g) override { Calls << Call("SetGrating", QString::number(g)); }
    qint32 GratingTurretItem(qint32 i) override { return 600 * (i + 1); }
    qint32 NumberOfGratings() const override { return 2; }
    float CurrentGratingMinPos() override { return 150.0f; }
    float CurrentGratingMaxPos() override { return 850.5f; }
    bool HasSlits() override { return Slits; }
    double SlitMin() override { return 10.0; }
    double SlitMax() override { return 200.0; }
    double SlitSize() const override { return 50.0; }
    void SetSlitSize(double s) override { Calls << Call("SetSlitSize", QString::number(s)); }
    qint32 NumberOfDiscreteSlits() const override { return 4; }
    double DiscreteSlitSizeValue(qint32 i) override { return 25.0 * (i + 1); }
    bool HasHole() override { return Hole; }
    double HoleMin() override { return 20.0; }
    double HoleMax() override { return 1000.0; }
    double HoleSize() const override { return 300.0; }
    void SetHoleSize(float s) override { Calls << Call("SetHoleSize", QString::number(s)); }
    qint32 NumberOfDiscreteHoles() const override { return 5; }
    double DiscreteHoleSizeValue(qint32 i) override { return 100.0 * (i + 1); }
    qint32 NumberOfFilters() override { return static_cast<qint32>(Filters.size()); }
    double FilterWheelItem(qint32 i) override { return Filters.at(static_cast<size_t>(i)); }
    QString FilterWheelItemName(qint32 i) override { return QStringLiteral("ND %1").arg(i); }
    double FilterValue() const override { return 1.0; }
    void SetFilterIndex(qint32 i) override { Calls << Call("SetFilterIndex", QString::number(i)); }
    qint32 NumberOfEdgeFilters() const override { return 2; }
    qint32 ActiveEdgeFilterIndex() override { return 1; }
    void SetActiveEdgeFilterIndex(qint32 i) override { Calls << Call("SetActiveEdgeFilterIndex", QString::number(i)); }
    double EdgeFilterValue(qint32 i) override { return 532.0 + i; }
    qint32 NumberOfEmissionFilters() const override { return static_cast<qint32>(Emission.size()); }
    double EmissionFilterValue() override { return Emission.at(0); }
    void SetEmissionFilterValue(double v) override { Calls << Call("SetEmissionFilterValue", QString::number(v)); }
    double EmissionFilterItem(qint32 i) override { return Emission.at(static_cast<size_t>(i)); }
    QString EmissionFilterItemName(qint32 i) override { return QStringLiteral("Em %1").arg(i); }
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
