// The devices' dialogs whose OK (or Apply) stores several values: each is one write of the
// settings file, however many values it stores, since on a settings file of tens of megabytes a
// write costs a second or more; an OK that changes nothing writes nothing.
#include "FMotorControl.h"
#include "FSyncMode.h"
#include "FTavorinDetails.h"
#include "FTurretControl.h"
#include "FakeDevices.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "TestHome.h"
#include "TurretSamples.h"
#include "UNumeric.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(DeviceDialogWrites, EachOKIsOneWriteOfTheSettings) {
    const struct {
        const char* dialog;
        std::function<void()> ok;   // opens the dialog on fresh settings, changes it and applies
        const char* section;
        const char* key;            // one of the values the OK stores
        const char* value;
    } cases[] = {
        {"Synchronisation Mode", [] {
             FSyncMode d;
             ASSERT_TRUE(d.ApplyChanges());
         }, "DAQcard\\HubB", "TrigLimitRate", "1000"},
        {"Tavorin details", [] {
             FTavorinDetails d;
             d.RateField()->setValue(40000000);
             d.DividerField()->setValue(8);
             d.ApplyOK();
         }, "Settings\\Microscope", "ZVClockDivider", "8"},
        {"System Optics Control", [] {
             // A registry whose drives record where they stand in the settings, each as it is
             // told, as the instrument's do: an Apply that moves three is still one write.
             FakeDevices dev;
             dev.Register(1, EConnector::ConnectorHub, DevicePos::Integer(450)).Min = 200.0f;
             dev.D(1).Max = 800.0f;
             dev.D(1).Filters = {0.0, 400.0};
             dev.Register(4, EConnector::ConnectorHub, DevicePos::Single(10.0f));
             dev.OnCommand = [](const QString& call) {
                 MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Test\\Drives"), call.section(QLatin1Char('('), 0, 0), call);
             };
             MotorControlSurroundings around;
             around.Devices = &dev;
             around.Wait = [](qint32) {};
             FMotorControl d(around, 0);
             d.Mono(0).Wavelength->SetValue(520.0f);
             d.Mono(0).Filter->setCurrentIndex(1);
             d.Mopol(0).Angle->setValue(33.5);
             ASSERT_TRUE(d.ApplyChanges());
             EXPECT_EQ(dev.Calls.List.size(), 3) << dev.Calls.List.join(QLatin1Char(' ')).toStdString();
         }, "Test\\Drives", "SetFilterValue", "SetFilterValue(1,400)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const TestHome home;
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        c.ok();
        Reg::Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("-")),
                  QString::fromLatin1(c.value));
    }
}

// Turret Control's OK writes the program's four sample names back: those the settings already
// give (the hub's "No Sample" where they hold none) are not written again, the others in one
// write.
TEST(DeviceDialogWrites, TurretControlsOKWritesOnlyTheNamesTheSettingsLackInOneWrite) {
    const struct {
        const char* what;
        QStringList stored;   // SampleNames1-4 as the settings hold them; empty: none held
        QStringList names;    // the program's list
        int writes;
    } cases[] = {
        {"untouched, on settings that hold no names", {}, {"No Sample", "No Sample", "No Sample", "No Sample"}, 0},
        {"untouched, on settings that hold them", {"Water", "Dye A", "No Sample", "Dye B"}, {"Water", "Dye A", "No Sample", "Dye B"}, 0},
        {"two names set by a turret scan", {}, {"Water", "No Sample", "Dye C", "No Sample"}, 1},
        {"one name renamed, one changed in case", {"Water", "Dye A", "No Sample", "Dye B"}, {"Water", "dye A", "Ethanol", "Dye B"}, 1},
    };
    const QStringList kept = MGlobals::TurretSampleNames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TestHome home;
        const QString section = QStringLiteral("Settings\\TurretScan");
        for (qsizetype i = 0; i < c.stored.size(); ++i)
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QStringLiteral("SampleNames%1").arg(i + 1), c.stored[i]);
        MGlobals::TurretSampleNames = c.names;
        FTurretControl d{TurretSurroundings{}};
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        d.OK();
        Reg::Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        for (qint32 n = 1; n <= 4; ++n)
            EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), section, QStringLiteral("SampleNames%1").arg(n), QStringLiteral("No Sample")),
                      c.names[n - 1]) << n;
    }
    MGlobals::TurretSampleNames = kept;
}

} // namespace
