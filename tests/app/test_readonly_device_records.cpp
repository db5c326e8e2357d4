// The demonstration instrument run by a user who may not write the settings folder: what a scan
// or a device records on its own (where a drive stands, the stored LED password kept as a hash)
// cannot be saved, is held for the run and named in the log only. No box is raised for a write
// the user did not make, so a scan never stops to wait on one.
#include "CommandDispatcher.h"
#include "FFocusScan.h"
#include "FMotorControl.h"
#include "FNewMeasurement.h"
#include "FTurretControl.h"
#include "FTurretWizard2.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MGlobalsSettings.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "Registry.h"
#include "SimFocus.h"
#include "UNumeric.h"
#include "TestMain.h"
#include "WaitUntil.h"
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

namespace {

class ReadOnlyDeviceRecords : public MainWindowTest {
protected:
    void TearDown() override {
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
        MGlobals::SetReportUnsavedSettings(false);
        MainWindowTest::TearDown();
        Sim::FocusState::Forget();
    }
    // The demonstration loaded and lit as a user leaves it before measuring; from here on the
    // settings folder may not be written, as for a user without write access to it.
    void LoadThenMakeSettingsReadOnly(std::function<int(QDialog&)> newMeasurement = [](QDialog&) { return int(QDialog::Rejected); }) {
        RegisterTDCDriver();
        LoadDemonstration(std::move(newMeasurement));
        LightTheSample();
        MGlobals::SetReportUnsavedSettings(true);
        ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0555), 0);
        before = Hive();
    }
    QByteArray Hive() const {
        QFile f(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool LoggedUnsaved(const QString& setting) {
        for (const QString& line : LogLines())
            if (line.contains(QStringLiteral("MGlobals.SaveSetting: the setting ") + setting + QStringLiteral(" could not be saved")) &&
                line.contains(QStringLiteral("it is held for this run")))
                return true;
        return false;
    }
    QByteArray before;
};

} // namespace

// Tools > Focus Scan: each lens is driven through its range and left at the sample's focus.
// Where a lens stands cannot be saved; the scan ends with its own box alone, and the run knows
// where the lenses stand.
TEST_F(ReadOnlyDeviceRecords, AFocusScanRaisesNoBoxForWhereItsLensesStand) {
    LoadThenMakeSettingsReadOnly();
    IKVHub* hub = window->Instruments->KVHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->FocusPresent(1));

    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (auto* w = window->findChild<FFocusScan*>(); w && w->isVisible() && !w->fInput) w->cmdStart->click();
    });
    start.start(20);
    prompt.QueueMsgBox(Ui::OK);   // "Focus scan complete."
    host->Commands().Run(QStringLiteral("FocusScan"));
    start.stop();

    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Focus scan complete.")});
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FLOAT_EQ(hub->FocusPos(1), 60.0f);
    EXPECT_FLOAT_EQ(hub->FocusPos(2), 40.0f);
    EXPECT_TRUE(LoggedUnsaved(QStringLiteral("KVHub\\Focus\\Pos1")));
    EXPECT_TRUE(LoggedUnsaved(QStringLiteral("KVHub\\Focus\\Pos2")));
    EXPECT_EQ(Hive(), before);
}

// A TCSPC turret scan of two samples: the turret is turned to each, and where it stands cannot
// be saved. The scan runs to its end with no box but its own.
TEST_F(ReadOnlyDeviceRecords, ATurretScanRaisesNoBoxForWhereTheTurretStands) {
    const auto turretScan = [this](QDialog& d) {
        auto& chooser = dynamic_cast<FNewMeasurement&>(d);
        const qsizetype row = chooser.Captions().indexOf(QStringLiteral("TCSPC Turret Scan"));
        if (row < 0) return int(QDialog::Rejected);
        chooser.List()->setCurrentRow(static_cast<int>(row));
        chooser.ButtonClick(0);
        prompt.QueueModal([](QDialog& wizard) {
            dynamic_cast<FTurretWizard2&>(wizard).AcceptWizard();
            return int(QDialog::Accepted);
        });
        return int(QDialog::Accepted);
    };
    for (int n = 1; n <= 4; ++n) {
        Save("Settings\\TurretScan2", QStringLiteral("afIncluded%1").arg(n).toLatin1().constData(), n <= 2 ? "True" : "False");
        Save("Settings\\TurretScan2", QStringLiteral("afIsPrompt%1").arg(n).toLatin1().constData(), "False");
    }
    Save("Settings\\TurretScan2", "fUsePeakPreset", "False");
    Save("Settings\\TurretScan2", "rTimeDwell", 1);
    Save("Settings\\TurretScan2", "iTimeReps", 1);
    LoadThenMakeSettingsReadOnly(turretScan);
    ASSERT_EQ(prompt.Pending(), 0u);
    ASSERT_TRUE(window->Instruments->Devices()->Valid(MGlobals::EDeviceFunctionValues::SampleTurret));

    prompt.QueueMsgBox(Ui::OK);   // "Sample turret scan complete."
    window->DispatchTool(QStringLiteral("Start"));
    QElapsedTimer waited;
    waited.start();
    while (MGlobals::fSystemBusy && waited.elapsed() < 60000) WaitUntil::Pause(20);

    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Sample turret scan complete.")})
        << LogLines().filter(QStringLiteral("could not be saved")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompt.Pending(), 0u);
    // The run reads where the turret stands from what it holds.
    const double standsAt = window->Instruments->Devices()->Pos(MGlobals::EDeviceFunctionValues::SampleTurret);
    EXPECT_EQ(Get("KVHub\\Motor", "SampleTurretPos"), QString::number(static_cast<int>(standsAt)));
    EXPECT_TRUE(LoggedUnsaved(QStringLiteral("KVHub\\Motor\\SampleTurretPos")));
    EXPECT_EQ(Hive(), before);
}

// A click on the LED's "Output: Off" with the installed password still in the clear: the
// program keeps it as a hash from then on, which the settings cannot keep. The LED window opens
// with no box before it, the hash is held for the run, and no log line carries the hash or the
// word itself.
TEST_F(ReadOnlyDeviceRecords, TheLedPasswordKeptAsAHashIsHeldForTheRunAndNeverLogged) {
    RegisterTDCDriver();
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    IKVHub* hub = window->Instruments->KVHub();
    ASSERT_NE(hub, nullptr);
    if (hub->BVPowerOn()) hub->SetBVPowerOn(false);
    Save("KVHub\\Brevita", "Password", "gemstyle");   // as the configuration installs it
    MGlobals::SetReportUnsavedSettings(true);
    ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0555), 0);
    before = Hive();
    ASSERT_EQ(window->HardwareTree().Find(QStringLiteral("BVPOWER"))->Text, QStringLiteral("Output: Off"));

    QString opened;
    prompt.QueueModal([&opened](QDialog& d) {
        opened = QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("BVPOWER"));

    EXPECT_EQ(opened, QStringLiteral("FBrevita"));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    EXPECT_EQ(prompt.Pending(), 0u);
    const QString held = Get("KVHub\\Brevita", "Password");
    EXPECT_TRUE(held.startsWith(QStringLiteral("pbkdf2-sha256$"))) << held.toStdString();
    EXPECT_TRUE(hub->CheckBVPassword(QStringLiteral("gemstyle")));
    EXPECT_EQ(Get("KVHub\\Brevita", "Password"), held);   // hashed once, not again at every read
    EXPECT_TRUE(LoggedUnsaved(QStringLiteral("KVHub\\Brevita\\Password")));
    for (const QString& line : LogLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("pbkdf2"))) << line.toStdString();
        EXPECT_FALSE(line.contains(held.section(QLatin1Char('$'), 3))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("gemstyle"))) << line.toStdString();
    }
    EXPECT_EQ(Hive(), before);
}

// The user moves a drive from the hardware tree: the turret from its node, the excitation
// monochromator from the motor window its node opens. Where the drive then stands is the
// user's own change, which the settings cannot keep: one box names it as the tree does, the
// run goes on with the drive where the user put it, and the file stays as it was.
TEST_F(ReadOnlyDeviceRecords, ADriveTheUserMovesFromTheTreeIsTheUsersChange) {
    struct Case {
        const char* node;
        const char* setting;   // what the move writes, as the log names it
        std::function<int(QDialog&)> move;
    };
    const Case cases[] = {
        {"TURRET", "KVHub\\Motor\\SampleTurretPos",
         [](QDialog& d) {
             auto& turret = dynamic_cast<FTurretControl&>(d);
             turret.SelectPosition(3);
             turret.OK();
             return turret.result();
         }},
        {"EXMONO", "\\QVDevicePos1",
         [](QDialog& d) {
             auto& motors = dynamic_cast<FMotorControl&>(d);
             motors.Mono(0).Wavelength->SetValue(372.0f);
             EXPECT_TRUE(motors.Marked(FMotorControl::Wavelength, 0));
             motors.CmdOK();
             return motors.result();
         }},
    };
    LoadThenMakeSettingsReadOnly();
    const QString why = QStringLiteral("you may not write in the settings folder ") + AppPaths::RegistryRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        prompt.Clear();
        const HardwareNode* node = window->HardwareTree().Find(QString::fromLatin1(c.node));
        ASSERT_NE(node, nullptr);
        // The box names the change as the tree does ("Sample Turret: Position 1").
        const QString caption = node->Text.section(QLatin1Char(':'), 0, 0).trimmed();
        ASSERT_FALSE(caption.isEmpty());
        prompt.QueueModal(c.move);
        prompt.QueueMsgBox(Ui::OK);   // the move cannot be kept for the next start
        window->fForceNodeClick = true;
        window->tvHardware_NodeClick(QString::fromLatin1(c.node));

        EXPECT_EQ(prompt.MsgBoxTexts(),
                  QStringList{QStringLiteral("Your change to \"") + caption + QStringLiteral("\" could not be saved: ") +
                              why +
                              QStringLiteral(".\r\n\r\nKestrova goes on with it until it ends, but it will not be kept for the next start.")})
            << LogLines().filter(QStringLiteral("could not be saved")).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(prompt.Pending(), 0u);
        bool logged = false;
        for (const QString& line : LogLines())
            logged = logged || (line.contains(QStringLiteral("MGlobals.SaveSetting: the setting ")) &&
                                line.contains(QString::fromLatin1(c.setting) + QStringLiteral(" could not be saved")));
        EXPECT_TRUE(logged);
    }
    // The run knows where the user put them.
    IDevices* devices = window->Instruments->Devices();
    EXPECT_EQ(static_cast<int>(devices->Pos(MGlobals::EDeviceFunctionValues::SampleTurret)), 3);
    EXPECT_EQ(Get("KVHub\\Motor", "SampleTurretPos"), QStringLiteral("3"));
    EXPECT_EQ(static_cast<int>(devices->Pos(MGlobals::EDeviceFunctionValues::ExMono)), 372);
    EXPECT_EQ(Hive(), before);

    // The program moving the same drive on its own (a scan, the start-up) keeps its record in
    // the log alone.
    prompt.Clear();
    devices->SetPos(MGlobals::EDeviceFunctionValues::SampleTurret, 2);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    EXPECT_EQ(Get("KVHub\\Motor", "SampleTurretPos"), QStringLiteral("2"));
    EXPECT_EQ(Hive(), before);
}
