// The devices' dialogs whose OK (or Apply) stores several values: each is one write of the
// settings file, however many values it stores, since on a settings file of tens of megabytes a
// write costs a second or more; an OK that changes nothing writes nothing.
#include "FMotorControl.h"
#include "FSyncMode.h"
#include "FTavorinDetails.h"
#include "FTurretControl.h"
#include "FakeDevices.h"
#include "KestrovaApplication.h"
#include "ScriptedPrompt.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "TestHome.h"
#include "TurretSamples.h"
#include "UNumeric.h"
#include <QComboBox>
#include <QPushButton>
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

// Every entry into an instrument's window is one action of the settings: what a button sets,
// however many drives it moves and records, is one write (before a box it opens, what it set so
// far). The window takes its entries as actions (as the program shows it), and each click is
// delivered as the application delivers it.
TEST(DeviceDialogWrites, EachButtonOfSystemOpticsControlIsOneWrite) {
    const struct {
        const char* button;
        QStringList answers;    // the input boxes' answers, in turn
        bool closingBox;        // a box says the test is done
        QStringList calls;      // what the devices were told
        int writes;
    } cases[] = {
        // A motor-box monochromator's Find Home: its position and the reference of its opto
        // switch, which a crash between two writes would leave apart.
        {"Find Home", {QStringLiteral("500")}, false,
         {QStringLiteral("FindOpto(1)"), QStringLiteral("SetCalibrating(1,True)"), QStringLiteral("SetPosValue(1,500)"),
          QStringLiteral("SetOptoPos(1,500)"), QStringLiteral("SetCalibrating(1,False)")},
         1},
        // The test buttons: three cycles of two moves, written once (before the closing box).
        {"MoveMono", {QStringLiteral("0"), QStringLiteral("400"), QStringLiteral("600"), QStringLiteral("3")}, true,
         {QStringLiteral("SetPosValue(1,400)"), QStringLiteral("SetPosValue(1,600)"), QStringLiteral("SetPosValue(1,400)"),
          QStringLiteral("SetPosValue(1,600)"), QStringLiteral("SetPosValue(1,400)"), QStringLiteral("SetPosValue(1,600)")},
         1},
        {"MoveMopol", {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("90"), QStringLiteral("2")}, true,
         {QStringLiteral("SetPosValue(4,10)"), QStringLiteral("SetPosValue(4,90)"), QStringLiteral("SetPosValue(4,10)"),
          QStringLiteral("SetPosValue(4,90)")},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const TestHome home;
        Ui::ScriptedPrompt prompt(true);
        // Drives on the motor box that record what they are told in the settings, each as it is
        // told, as the instrument's do.
        FakeDevices dev;
        dev.Register(1, EConnector::ConnectorMCBox, DevicePos::Integer(450)).Min = 200.0f;
        dev.D(1).CalibMin = 200.0f;
        dev.D(1).Max = 800.0f;
        dev.Register(4, EConnector::ConnectorMCBox, DevicePos::Single(0.0f));
        int told = 0;
        QString last;
        dev.OnCommand = [&told, &last](const QString& call) {
            if (!call.startsWith(QLatin1String("Set")) || call.startsWith(QLatin1String("SetCalibrating"))) return;
            last = call;
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Test\\Drives"), QString::number(++told), call);
        };
        MotorControlSurroundings around;
        around.Devices = &dev;
        around.Wait = [](qint32) {};
        FMotorControl d(around, 0);
        KestrovaApplication::TakeEntriesAsActions(&d);
        QPushButton* button = c.button == QLatin1String("Find Home") ? d.Mono(0).FindHome
                              : c.button == QLatin1String("MoveMono")  ? d.MoveMonoButton()
                                                                       : d.MoveMopolButton();
        for (const QString& answer : c.answers) prompt.QueueInput(answer);
        if (c.closingBox) prompt.QueueMsgBox(Ui::OK);
        dev.Calls.Clear();
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        KestrovaApplication::Deliver(button, [button] {
            button->click();
            return true;
        });
        Reg::Hive::SetBeforeReplace(nullptr);
        QStringList sets;
        for (const QString& call : dev.Calls.List)
            if (call.startsWith(QLatin1String("Set")) || call.startsWith(QLatin1String("FindOpto"))) sets << call;
        EXPECT_EQ(sets, c.calls);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(prompt.Pending(), 0u);
        // The last record is in the file with the others.
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Test\\Drives"), QString::number(told), QString()), last);
    }
}
