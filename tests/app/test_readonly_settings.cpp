// The program started as a user starts it (the whole start-up, its main window the
// demonstration's with the program's own objects) by a user who may only read the settings:
// a read-only settings file. The program starts; the settings it writes on its own go to the
// log, and each change the user makes that cannot be saved is named in a box of its own.
#include "MainWindowFixture.h"
#include "AMMain.h"
#include "VersionInfo.h"
#include "MGlobalsSettings.h"
#include "FNewMeasurement.h"
#include "FSSParams.h"
#include "ScanParamsDialog.h"
#include "FSettings.h"
#include "FSyncMode.h"
#include "FTACRange.h"
#include "FTurretWizard2.h"
#include "CommandDispatcher.h"
#include "SettingsPrefsPage.h"
#include "MGlobals.h"
#include <QPushButton>
#include <QSpinBox>
#include "MExceptionFilter.h"
#include "MTDC.h"
#include "MRegistryUtil.h"
#include "Registry.h"
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include "FRegConfig.h"
#include <sys/stat.h>

namespace {

const QString kUnsaved = QStringLiteral("could not be saved");

class ReadOnlySettingsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    }
    void TearDown() override {
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
        MGlobals::SetReportUnsavedSettings(false);
        AMMain::ResetHooks();
        AMMain::ReleaseInstance();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
        MainWindowTest::TearDown();
    }

    // The start-up; its main window's load makes the program's own objects, takes the
    // spectrometer's first configuration and cancels the new-measurement chooser, or chooses the
    // measurement named; `chosen` queues the answers to what that measurement then asks.
    AMMain::StartResult StartTheProgram(const QString& measurement = QString(), const std::function<void()>& chosen = {}) {
        AMMain::StartupHooks().LaunchMainForm = [this, measurement, chosen] {
            MakeWindowAndHost();
            ChooseFirstSpectrometerConfiguration();
            if (measurement.isEmpty()) {
                prompt.QueueModal(int(QDialog::Rejected));
            } else {
                prompt.QueueModal([measurement](QDialog& d) {
                    auto& chooser = dynamic_cast<FNewMeasurement&>(d);
                    chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(measurement)));
                    chooser.ButtonClick(0);
                    return int(QDialog::Accepted);
                });
                if (chosen) chosen();
            }
            host->Load();
        };
        return AMMain::Start();
    }
    // The run ends as the user closes the window.
    void EndTheProgram() {
        host->Unload();
        host.reset();
        window.reset();
        WorkingStore::Release();
        AMMain::ReleaseInstance();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
        prompt.Clear();
    }
    void MakeSettingsReadOnly() {
        ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE)).constData(), 0444), 0);
    }
    // The files stay writable; new ones cannot be made beside them.
    void MakeSettingsFolderReadOnly() { ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0555), 0); }
    QStringList UnsavedBoxes() const {
        QStringList found;
        for (const QString& text : prompt.MsgBoxTexts())
            if (text.contains(kUnsaved)) found << text;
        return found;
    }
    QByteArray Hive() const {
        QFile f(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool LoggedSomewhere(const QString& part) {
        for (const QString& line : LogLines())
            if (line.contains(part)) return true;
        return false;
    }
    void LoadTheDemonstration() {
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedInstrument.reg")));
    }
};

} // namespace

// The settings of an earlier run hold what this one would save at its start (the card's
// presets it reads and writes back, the version records): nothing is to be saved, so nothing
// is refused and nothing is said.
TEST_F(ReadOnlySettingsTest, AfterAnEarlierRunTheProgramStartsWithoutAWord) {
    LoadTheDemonstration();
    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    EndTheProgram();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();

    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EXPECT_TRUE(host->Loaded());
    EXPECT_EQ(UnsavedBoxes(), QStringList());
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting")));
    EXPECT_EQ(Hive(), before);
}

// A first run: the version records and the card's presets are all to be written, and none
// can be. The user changed none of them: the program starts without a box, and the log names
// each one.
TEST_F(ReadOnlySettingsTest, AFirstRunStartsWithWhatItCannotSaveInTheLogOnly) {
    LoadTheDemonstration();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();

    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EXPECT_TRUE(host->Loaded());
    EXPECT_EQ(UnsavedBoxes(), QStringList());
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\PrevMajor could not be saved: 26001, ")));
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("MGlobals.FatalError")));
    EXPECT_EQ(Hive(), before);
}

// A first run on settings the user may not write: a Lifetime run started and stopped and File >
// Exit, with nothing changed by the user, write only the program's own records (the card's
// times, the window's place), which go to the log; no box is shown and nothing is written.
TEST_F(ReadOnlySettingsTest, ALifetimeRunAndExitWithNothingChangedSayNothing) {
    LoadTheDemonstration();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();
    ASSERT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    const qint32 decay = window->TreeModel->HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_NE(decay, 0);
    window->TreeModel->SetSelected(decay);
    window->tvMain_ItemClick(decay, false);

    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(window->DAQCard->IsRunning());
    window->DispatchTool(QStringLiteral("Stop"));
    prompt.QueueMsgBox(Ui::Yes);   // the measured decay is let go
    window->DispatchTool(QStringLiteral("Exit"));
    EXPECT_TRUE(host->Unloaded());

    EXPECT_EQ(UnsavedBoxes(), QStringList()) << LogLines().filter(QStringLiteral("could not be saved")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1) << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt.Pending(), 0u);
    for (const char* setting : {"DAQCard\\RT", "DAQCard\\LT", "Settings\\SizePos\\Maximised"})
        EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting ") + QLatin1String(setting) +
                                    QStringLiteral(" could not be saved")))
            << setting;
    EXPECT_EQ(Hive(), before);
    host.reset();
    window.reset();
    WorkingStore::Release();
}

// The turret scan's wizard OK'd on settings the user may not write, whether it opened from the
// start-up's new-measurement chooser or later from File > New Measurement: a value the user
// changed in it is their choice, so the one box its OK gets says it will not be kept.
TEST_F(ReadOnlySettingsTest, TheTurretWizardChosenAtStartUpTellsWhatItCannotSave) {
    const QString caption = QStringLiteral("TCSPC Turret Scan");
    const auto acceptWizard = [this] {
        prompt.QueueModal([](QDialog& d) {
            auto& wizard = dynamic_cast<FTurretWizard2&>(d);
            wizard.DwellField()->setValue(wizard.DwellField()->value() + 1);
            EXPECT_TRUE(wizard.AcceptWizard());
            return int(QDialog::Accepted);
        });
        prompt.QueueMsgBox(Ui::OK);   // the wizard's values last for this run only
    };
    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "start-up chooser" : "File > New Measurement");
        const TestHome computer;
        LoadTheDemonstration();
        ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
        // Two positions, so that the wizard's OK is taken.
        for (const char* included : {"afIncluded1", "afIncluded2"}) Save("Settings\\TurretScan2", included, "True");
        EndTheProgram();
        MakeSettingsFolderReadOnly();
        const QByteArray before = Hive();

        if (atStartUp) {
            ASSERT_EQ(StartTheProgram(caption, acceptWizard), AMMain::StartResult::Continue);
        } else {
            ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
            prompt.QueueModal([caption](QDialog& d) {
                auto& chooser = dynamic_cast<FNewMeasurement&>(d);
                chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(caption)));
                chooser.ButtonClick(0);
                return int(QDialog::Accepted);
            });
            acceptWizard();
            window->DispatchTool(QStringLiteral("New"));
        }
        ASSERT_TRUE(host->Loaded());
        EXPECT_EQ(UnsavedBoxes(), QStringList{QStringLiteral("A setting could not be saved: you may not write in the settings folder ") +
                                              AppPaths::RegistryRoot() +
                                              QStringLiteral(".\r\n\r\nKestrova goes on, and what you change lasts until it ends; it "
                                                             "will not be kept for the next start.")})
            << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\TurretScan2\\")));
        EXPECT_EQ(Hive(), before);
        EndTheProgram();
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
    }
}

// A steady-state scan's parameters typed in its dialog on settings the user may not write are
// the ones the scan runs with and the ones the dialog opens on again; one box names the dialog,
// and the settings file stays byte for byte.
TEST_F(ReadOnlySettingsTest, AScanRunsWithTheParametersTypedInItsDialog) {
    LoadTheDemonstration();
    ASSERT_EQ(StartTheProgram(QStringLiteral("Steady State")), AMMain::StartResult::Continue);
    EndTheProgram();
    MakeSettingsFolderReadOnly();
    const QByteArray before = Hive();
    ASSERT_EQ(StartTheProgram(QStringLiteral("Steady State")), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());

    qint32 shownStop = 0;
    prompt.QueueModal([&shownStop](QDialog& d) {
        auto& params = dynamic_cast<FSSParams&>(d);
        shownStop = params.cwStopWL->value();
        params.cwStopWL->setValue(params.cwStartWL->value() + 20);
        params.cmdOK->click();
        return d.result();
    });
    prompt.QueueMsgBox(Ui::OK);   // the change cannot be kept for the next start
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_NE(shownStop, 0);
    const QStringList boxes = UnsavedBoxes();
    ASSERT_EQ(boxes.size(), 1) << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Your change to \"Steady State Parameters\" could not be saved: "))) << boxes[0].toStdString();

    const auto ranStop = [] {
        QString last;
        for (const QString& line : LogLines())
            if (line.contains(QStringLiteral("AFMain.StartSteadyState: iStop = "))) last = line.section(QStringLiteral("= "), 1);
        return last;
    };
    const QString ran = ranStop();
    if (MGlobals::fSystemBusy) window->DispatchTool(QStringLiteral("Stop"));
    // Opened again, the dialog shows what was typed.
    qint32 reopenedStop = 0, start = 0;
    prompt.Clear();
    prompt.QueueModal([&reopenedStop, &start](QDialog& d) {
        auto& params = dynamic_cast<FSSParams&>(d);
        start = params.cwStartWL->value();
        reopenedStop = params.cwStopWL->value();
        params.cmdCancel->click();
        return int(QDialog::Rejected);
    });
    window->DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(reopenedStop, start + 20);
    EXPECT_NE(reopenedStop, shownStop);
    EXPECT_EQ(ran, QString::number(start + 20));
    EXPECT_EQ(UnsavedBoxes(), QStringList());
    EXPECT_EQ(Hive(), before);
}

// A user who may not write the settings (the file, or its folder, through which the file is
// replaced) types a new run time preset into the tree: the box names it as the tree does and
// says why it cannot be kept, and the settings stay as they were.
TEST_F(ReadOnlySettingsTest, AValueTypedIntoTheTreeThatCannotBeSavedIsNamedWithTheReason) {
    struct Case {
        const char* what;
        bool folder;
    };
    for (const Case& c : {Case{"read-only folder", true}, Case{"read-only file", false}}) {
        SCOPED_TRACE(c.what);
        // Each case is a computer of its own: what one run holds is not the next one's.
        const TestHome computer;
        const QString file = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
        const QString why = c.folder ? QStringLiteral("you may not write in the settings folder ") + AppPaths::RegistryRoot()
                                     : QStringLiteral("the settings file ") + file + QStringLiteral(" is read-only");
        LoadTheDemonstration();
        ASSERT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
        EndTheProgram();
        if (c.folder) MakeSettingsFolderReadOnly();
        else MakeSettingsReadOnly();
        const QByteArray before = Hive();
        ASSERT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
        ASSERT_TRUE(host->Loaded());
        EXPECT_EQ(UnsavedBoxes(), QStringList());

        prompt.QueueInput(QStringLiteral("5"));
        prompt.QueueMsgBox(Ui::OK);
        window->fForceNodeClick = true;   // the click, as the mouse makes it
        window->tvHardware_NodeClick(QStringLiteral("RTPRESET"));
        const QStringList boxes = UnsavedBoxes();
        ASSERT_EQ(boxes.size(), 1) << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(boxes[0], QStringLiteral("Your change to \"RT Preset\" could not be saved: ") + why +
                                QStringLiteral(".\r\n\r\nKestrova goes on with it until it ends, but it will not be kept for the "
                                               "next start."));
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(Hive(), before);
        EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting DAQCard\\HubB\\RTPreset could not be saved")));
        // The run goes on with what the user typed.
        EXPECT_EQ(Get("DAQCard\\HubB", "RTPreset"), QStringLiteral("5"));
        EXPECT_EQ(window->HardwareTree().Find(QStringLiteral("RTPRESET"))->Text.section(QLatin1Char(':'), 1).trimmed().left(1),
                  QStringLiteral("5"));

        // A dialog's OK that names no change of its own still tells the user, once a run; the
        // program's own records never do.
        prompt.Clear();
        {
            const MGlobals::ProgramSettingWrite records;
            MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("Revision"), 1);
        }
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QStringLiteral(" | ")).toStdString();
        prompt.QueueMsgBox(Ui::OK);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Graph"), QStringLiteral("PlotColour1"), 255);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Graph"), QStringLiteral("PlotColour2"), 255);
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_EQ(prompt.MsgBoxTexts()[0], QStringLiteral("A setting could not be saved: ") + why +
                                               QStringLiteral(".\r\n\r\nKestrova goes on, and what you change lasts until it ends; it "
                                                              "will not be kept for the next start."));
        EXPECT_EQ(Hive(), before);
        EndTheProgram();
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
        ::chmod(QFile::encodeName(file).constData(), 0644);
    }
}

// A first start by a user who may not write the settings folder, with configurations to choose
// from: the one chosen is held for this run, so the program starts with its instrument, and one
// box says it will not be kept for the next start. Nothing is written.
TEST_F(ReadOnlySettingsTest, AFirstStartRunsTheChosenConfigurationForThisRun) {
    const QString config = AppPaths::ProgramFolder() + QStringLiteral("/Config/");
    ASSERT_TRUE(QDir().mkpath(config));
    for (const char* name : {"NoInstrument.reg", "SimulatedInstrument.reg"})
        ASSERT_TRUE(QFile::copy(TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QLatin1String(name),
                                config + QLatin1String(name)));
    ASSERT_TRUE(QDir().mkpath(AppPaths::RegistryRoot()));
    MakeSettingsFolderReadOnly();
    AMMain::StartupHooks().RunChooser = [](FRegConfig& chooser) {
        chooser.Load();
        const QList<QListWidgetItem*> found = chooser.lstConfigs->findItems(QStringLiteral("Simulated instrument"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        chooser.lstConfigs->setCurrentItem(found[0]);
        chooser.cmdButton_Click(0);
        EXPECT_FALSE(chooser.Cancel());
    };
    prompt.QueueMsgBox(Ui::OK);

    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EXPECT_TRUE(host->Loaded());
    EXPECT_EQ(MGlobals::GetDAQCardType(), 4);   // the configuration's hub TDC card
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("could not find any DAQ card type information")));
    EXPECT_EQ(prompt.MsgBoxTexts(),
              QStringList{QStringLiteral("The configuration \"Simulated instrument\" is used for this run, but it will not be kept for "
                                         "the next start: you may not write in the settings folder ") +
                          AppPaths::RegistryRoot() + QLatin1Char('.')});
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("MGlobals.FatalError")));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE)));
}

// What the hub finds at its first start (its focus mounts, its stirrers, the time range its
// card is set to) is saved as it is found and read back by the tree: on settings held for the
// run it shows as on settings the user may write, and the settings folder is left empty.
TEST_F(ReadOnlySettingsTest, AHeldFirstStartShowsTheHardwareTheHubFound) {
    const auto firstStart = [this](bool readOnly) {
        const QString config = AppPaths::ProgramFolder() + QStringLiteral("/Config/");
        EXPECT_TRUE(QDir().mkpath(config));
        for (const char* name : {"NoInstrument.reg", "SimulatedInstrument.reg"})
            EXPECT_TRUE(QFile::copy(TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QLatin1String(name),
                                    config + QLatin1String(name)));
        EXPECT_TRUE(QDir().mkpath(AppPaths::RegistryRoot()));
        if (readOnly) {
            MakeSettingsFolderReadOnly();
            prompt.QueueMsgBox(Ui::OK);   // the configuration is used for this run only
        }
        AMMain::StartupHooks().RunChooser = [](FRegConfig& chooser) {
            chooser.Load();
            const QList<QListWidgetItem*> found =
                chooser.lstConfigs->findItems(QStringLiteral("Simulated instrument"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            chooser.lstConfigs->setCurrentItem(found[0]);
            chooser.cmdButton_Click(0);
        };
        EXPECT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
        EXPECT_TRUE(host->Loaded());
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(UnsavedBoxes(), QStringList());
        const QString tree = window->HardwareTree().Dump();
        EndTheProgram();
        ::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0700);
        return tree;
    };
    QString writable;
    {
        const TestHome other;
        writable = firstStart(false);
    }
    for (const char* node : {"Measurement Range: 200 ns", "Sample Stirrers", "Excitation Focus: "})
        EXPECT_TRUE(writable.contains(QLatin1String(node))) << node << " not in\n" << writable.toStdString();

    EXPECT_EQ(firstStart(true), writable);
    EXPECT_TRUE(AppPaths::Registry().Held(Reg::HKEY_LOCAL_MACHINE));
    EXPECT_EQ(QDir(AppPaths::RegistryRoot()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The changes a user makes through a window of its own, named as the user reached them: the
// synchronisation window's OK, reached from the hardware tree's Measurement Range node, is a
// change to "Measurement Range"; the preferences' "do not show" reset names nothing of its own
// and gets the general box.
TEST_F(ReadOnlySettingsTest, AChangeMadeInAWindowIsNamedAsTheUserReachedIt) {
    LoadTheDemonstration();
    ASSERT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
    // A user who earlier asked not to see the TRES and SMART notes again.
    Save("Settings\\TRES", "DoNotShow", "True");
    Save("Settings\\SMART", "DoNotShowWarning", "True");
    EndTheProgram();
    MakeSettingsReadOnly();
    const QString why = QStringLiteral("the settings file ") + AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE) +
                        QStringLiteral(" is read-only");
    const QByteArray before = Hive();
    ASSERT_EQ(StartTheProgram(QStringLiteral("Lifetime")), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    ASSERT_TRUE(window->HardwareTree().Find(QStringLiteral("TACRANGE"))->Text.startsWith(QStringLiteral("Measurement Range")));
    const QString delayBefore = Get("DAQcard\\HubB", "TrigDelayTime");

    prompt.QueueModal([](QDialog& d) {
        auto& range = dynamic_cast<FTACRange&>(d);
        range.SyncModeButton()->click();
        return int(QDialog::Rejected);
    });
    prompt.QueueModal([](QDialog& d) {
        auto& sync = dynamic_cast<FSyncMode&>(d);
        sync.DelayBox()->setValue(sync.DelayBox()->value() == 10 ? 20 : 10);
        sync.OKButton()->click();
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("TACRANGE"));
    EXPECT_EQ(UnsavedBoxes(), QStringList{QStringLiteral("Your change to \"Measurement Range\" could not be saved: ") + why +
                                          QStringLiteral(".\r\n\r\nKestrova goes on with it until it ends, but it will not be "
                                                         "kept for the next start.")});
    EXPECT_NE(Get("DAQcard\\HubB", "TrigDelayTime"), delayBefore);
    EXPECT_EQ(prompt.Pending(), 0u);

    prompt.Clear();
    prompt.QueueModal([](QDialog& d) {
        auto& settings = dynamic_cast<FSettings&>(d);
        settings.PrefsPage()->cmdClearDoNotShow->click();
        settings.Button(0)->click();   // Cancel: the reset is made at its click
        return int(QDialog::Rejected);
    });
    prompt.QueueMsgBox(Ui::OK);
    window->Commands->ShowSettingsAt(-1);
    EXPECT_EQ(UnsavedBoxes(), QStringList{QStringLiteral("A setting could not be saved: ") + why +
                                          QStringLiteral(".\r\n\r\nKestrova goes on, and what you change lasts until it ends; it "
                                                         "will not be kept for the next start.")});
    EXPECT_EQ(Get("Settings\\TRES", "DoNotShow"), QStringLiteral("False"));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(Hive(), before);
    EndTheProgram();
    ::chmod(QFile::encodeName(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE)).constData(), 0644);
}

// Tools > Load Registry File on settings the user may not write: the file's values are used for
// this run and are not kept, and one box says so (as the chooser says it of a configuration), at
// the first import and at one after it alike. The settings file stays byte for byte.
TEST_F(ReadOnlySettingsTest, ARegistryFileImportedOnReadOnlySettingsIsUsedForThisRunAndSaysSo) {
    LoadTheDemonstration();
    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EndTheProgram();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();
    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    const QString file = home.Path() + QStringLiteral("/import.reg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Import]\r\n"
                "\"Dwell\"=\"0.25\"\r\n\"Label\"=\"imported\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit\\Mono]\r\n\"Grating\"=\"2\"\r\n");
    }
    const QString why = QStringLiteral("the settings file ") + AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE) +
                        QStringLiteral(" is read-only");
    for (const char* import : {"first import", "second import"}) {
        SCOPED_TRACE(import);
        prompt.Clear();
        prompt.QueueOpenFile(file);
        prompt.QueueMsgBox(Ui::OK);
        window->DispatchTool(QStringLiteral("LoadReg"));
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The settings in ") + file +
                                                    QStringLiteral(" are used for this run, but they will not be kept for the next start: ") +
                                                    why + QLatin1Char('.')});
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        EXPECT_EQ(prompt.Pending(), 0u);
    }
    EXPECT_EQ(Get("Settings\\Import", "Dwell"), QStringLiteral("0.25"));
    EXPECT_EQ(Get("Settings\\Import", "Label"), QStringLiteral("imported"));
    // The spectrometer's values the file gives are held with the rest, not refused after them.
    QByteArray grating;
    quint32 type = 0;
    EXPECT_EQ(AppPaths::Registry().QueryValue(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Corvel Aslit\\Mono"),
                                              QStringLiteral("Grating"), &type, &grating),
              Reg::ERROR_SUCCESS);
    EXPECT_EQ(grating, QByteArray("2"));
    // Held as one change, as the chooser holds a configuration: one log line, not one a value.
    EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MRegistryUtil.LoadV5RegFile: the settings refuse the file (") + why +
                                QStringLiteral("), it is held for this run")));
    // Where the file was chosen is kept for the run as the program's record, in the log alone.
    EXPECT_TRUE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\Folders\\reg could not be saved")));
    EXPECT_EQ(Hive(), before);
}

// A shipped configuration as it is, chosen on a writable start; then the settings are made
// read-only. OK on an untouched "Steady State Parameters" or "Gated Steady State" dialog saves
// what the dialog showed: the configuration's values, and for the rest (the dwell, the reverse
// scan, the gate's times) the defaults the program reads where the file holds none. None of
// that is a change, so no box is shown and the file stays byte for byte.
TEST_F(ReadOnlySettingsTest, OkOnAnUntouchedScanDialogOverAShippedConfigurationSaysNothing) {
    struct Case {
        const char* configuration;
        const char* measurement;
    };
    for (const Case& c : {Case{"SimulatedSampleTurret.reg", "Steady State"}, Case{"SimulatedGatedSteadyState.reg", "Gated Steady State"}}) {
        SCOPED_TRACE(std::string(c.configuration) + ", " + c.measurement);
        // Fresh settings of their own, as a first start finds them.
        qputenv("KESTROVA_REGISTRY", QFile::encodeName(home.Path() + QStringLiteral("/registry-") + QString::fromLatin1(c.configuration)));
        AppPaths::Reset();
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/") +
                                               QString::fromLatin1(c.configuration)));
        ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
        EndTheProgram();
        MakeSettingsReadOnly();
        const QByteArray before = Hive();
        ASSERT_EQ(StartTheProgram(QString::fromLatin1(c.measurement)), AMMain::StartResult::Continue);
        ASSERT_TRUE(host->Loaded());
        prompt.Clear();
        QString shown;
        prompt.QueueModal([&shown](QDialog& d) {
            auto& params = dynamic_cast<ScanParamsDialog&>(d);
            shown = d.windowTitle();
            params.cmdOK->click();
            return d.result();
        });
        window->DispatchTool(QStringLiteral("Start"));
        EXPECT_EQ(shown, QString::fromLatin1(c.measurement) + QStringLiteral(" Parameters"));
        if (MGlobals::fSystemBusy) window->DispatchTool(QStringLiteral("Stop"));
        EXPECT_EQ(UnsavedBoxes(), QStringList()) << LogLines().filter(kUnsaved).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Hive(), before);
        EndTheProgram();
    }
}

// "TRES" chosen on read-only settings that a shipped configuration filled on a writable start:
// OK on "Instructions" without ticking its box leaves the window as it opened, which is no
// change, so nothing is said and the file stays byte for byte.
TEST_F(ReadOnlySettingsTest, InstructionsClosedAsTheyOpenedSayNothing) {
    qputenv("KESTROVA_REGISTRY", QFile::encodeName(home.Path() + QStringLiteral("/registry-tres")));
    AppPaths::Reset();
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedTRES.reg")));
    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EndTheProgram();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();
    QString shown;
    ASSERT_EQ(StartTheProgram(QStringLiteral("TRES"),
                              [this, &shown] {
                                  prompt.QueueModal([&shown](QDialog& d) {
                                      shown = d.windowTitle();
                                      return int(QDialog::Accepted);
                                  });
                              }),
              AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    EXPECT_EQ(shown, QStringLiteral("Instructions"));
    EXPECT_EQ(UnsavedBoxes(), QStringList()) << LogLines().filter(kUnsaved).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Hive(), before);
    EndTheProgram();
}
