// The window's own temperature controller: with the 8100TW configured on a port whose pty the
// simulated controller answers, the load keeps a working controller, and its poll readings
// reach the TEMP panel, a failed read as "No reading", never as a temperature.
#include "CTempControl.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "SettingsTempPage.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include "SimTempControl.h"
#include "MainWindowFixture.h"
#include "MGlobalsSettings.h"
#include "StatusPanelBar.h"
#include "ComMap.h"
#include "Registry.h"
#include <QTest>
#include <sys/stat.h>

namespace {

class TempControlHostTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(line.Open()) << line.LastError().toStdString();
        qputenv("KESTROVA_COM6", line.SlavePath().toLocal8Bit());
        model.NoiseC = 0;
        model.SetSetPoint(20);
        model.SetTemperature(20);
        SimulatedInstrument();
        Save("Settings", "TempPresent", true);
        Save("Settings\\TempControl", "Type", 1);
        Save("Settings\\TempControl", "PollEnabled", true);
        Save("Settings\\TempControl", "RaiseTargetEvent", true);
        Save("Settings\\TempControl\\Eurotherm", "Port", 6);
    }
    void TearDown() override {
        qunsetenv("KESTROVA_COM6");
        MainWindowTest::TearDown();
    }
    // The load with the program's own serial-port registry and temperature controller.
    MainWindowHost& LoadedWithController() {
        window = std::make_unique<AFMain>();
        MainWindowObjects o = Objects();
        o.COMPortManager = MainWindowObjects::Defaults().COMPortManager;
        o.TempControl = MainWindowObjects::Defaults().TempControl;
        host = std::make_unique<MainWindowHost>(*window, std::move(o));
        host->EndProgram = [](int code) { throw ProgramEnd{code}; };
        FSplash::ShowSplash();
        prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });
        host->Load();
        return *host;
    }
    // The far end answers as a cryostat's controller from now on (for the rest of the fixture's
    // life, since the release talks to it too).
    void AnswerAsCryostat() {
        QObject::disconnect(&line, nullptr, &sim, nullptr);
        QObject::connect(&line, &Serial::ByteLink::ReadyRead, &sim, [this] {
            itcPending += line.Read();
            for (qsizetype cr; (cr = itcPending.indexOf('\r')) >= 0;) {
                const QByteArray c = itcPending.left(cr);
                itcPending.remove(0, cr + 1);
                QByteArray r = c.left(1);
                if (c == "X") r = "X0A1C3S00H1L0";
                else if (c == "R1") r = "R+02982";
                else if (c == "R0") r = "R+02500";
                line.Write(r + '\r');
            }
        });
    }
    QString TempText() const { return window->sbarMain->Panel(QStringLiteral("TEMP"))->Text(); }

    Serial::PtyPeer line;
    SimTempModel model;
    SimTempPeer sim{model, line};
    QByteArray itcPending;
};

TEST_F(TempControlHostTest, PollReadingsReachTheTempPanelAndAFailedReadIsNoTemperature) {
    MainWindowHost& h = LoadedWithController();
    ITempControl* tc = h.TempControl();
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->InitOK());
    EXPECT_EQ(tc->ControllerTypeAsString(), QStringLiteral("Valdane Corvel Aslit 8100TW"));
    EXPECT_TRUE(window->sbarMain->Panel(QStringLiteral("TEMP"))->Visible());
    EXPECT_EQ(tc->TargetTemp(), 20.0f);

    tc->UpdateNow();
    EXPECT_EQ(TempText(), QStringLiteral("20 °C (target reached)"));
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.TempControl_TargetReached: 20")));

    ASSERT_TRUE(tc->SetTargetTemp(30.0f));
    model.TimeConstantS = 1e9;
    tc->UpdateNow();
    EXPECT_EQ(TempText(), QStringLiteral("20 °C (below target)"));

    // The garbled reply of a controller at the target is not a reading.
    model.TimeConstantS = 0;
    sim.CurrentFault = SimTempPeer::Fault::WrongCrc;
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    tc->UpdateNow();
    EXPECT_EQ(TempText(), QStringLiteral(" No reading "));
    EXPECT_FALSE(Logged(QStringLiteral("AFMain.TempControl_TargetReached: 30")));
}

// A later start by a user who may not write the settings: the serial-port map an earlier start
// left there names a pty since gone, and this start cannot replace it. The controller is
// reached where this start found it, with no box.
TEST_F(TempControlHostTest, ASettingsFileThatCannotBeWrittenStillReachesTheController) {
    ASSERT_TRUE(LoadedWithController().TempControl()->InitOK());
    host->Unload();
    host.reset();
    window.reset();
    WorkingStore::Release();
    ASSERT_TRUE(Serial::WriteSerialComm(AppPaths::Registry(), {{6, home.Path() + QStringLiteral("/gone-pty")}}));
    const QByteArray hive = QFile::encodeName(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
    ASSERT_EQ(::chmod(hive.constData(), 0444), 0);
    prompt.Clear();

    MainWindowHost& h = LoadedWithController();
    ITempControl* tc = h.TempControl();
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->InitOK());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    tc->UpdateNow();
    EXPECT_EQ(TempText(), QStringLiteral("20 °C (target reached)"));
    ASSERT_EQ(::chmod(hive.constData(), 0644), 0);
}

// The cryostat's replies are the bytes the window's TempCOM receive handler collects.
TEST_F(TempControlHostTest, TheCryostatReadsItsRepliesFromTheWindowsReplyBuffer) {
    AnswerAsCryostat();
    Save("Settings\\TempControl", "Type", 2);
    Save("Settings\\TempControl\\Cryostat", "Port", 6);
    MainWindowHost& h = LoadedWithController();
    ITempControl* tc = h.TempControl();
    ASSERT_NE(tc, nullptr);
    ASSERT_TRUE(tc->InitOK());
    tc->SetRaiseTargetEvent(false);
    tc->UpdateNow();
    EXPECT_EQ(TempText(), QStringLiteral("25.05 °C "));
}

// The settings dialog over the running window: the temperature page shows the live controller,
// and Apply hands a new target and interval to it at once, while the dialog stays open; the
// poll state comes back when it closes.
TEST_F(TempControlHostTest, SettingsPageShowsTheControllerAndApplyReachesItAtOnce) {
    MainWindowHost& h = LoadedWithController();
    ITempControl* tc = h.TempControl();
    ASSERT_NE(tc, nullptr);
    ASSERT_TRUE(tc->InitOK());
    ASSERT_TRUE(tc->PollEnabled());
    bool seen = false;
    prompt.QueueModal([&](QDialog& dialog) {
        auto& d = dynamic_cast<FSettings&>(dialog);
        SettingsTempPage* p = d.TempPage();
        seen = true;
        EXPECT_EQ(d.CurrentPage(), FSettings::PageTemp);
        EXPECT_FALSE(tc->PollEnabled());
        EXPECT_EQ(p->cboTempController->currentIndex(), 1);
        EXPECT_EQ(p->ChosenPort(), 6);
        EXPECT_TRUE(p->chkUpdateTemp->isChecked());
        EXPECT_EQ(p->cwneUpdateTemp->value(), tc->PollInterval());
        EXPECT_EQ(p->cwneTargetTemp->value(), 20.0);
        EXPECT_FALSE(p->lblCurrentTemp->text().isEmpty());
        p->cwneTargetTemp->setValue(31.0);
        p->cwneUpdateTemp->setValue(7);
        d.Button(1)->click();
        EXPECT_EQ(tc->TargetTemp(), 31.0f);
        EXPECT_EQ(tc->PollInterval(), 7);
        EXPECT_FALSE(d.ApplyEnabled());
        d.Button(2)->click();
        return d.result();
    });
    h.ShowSettings(FSettings::PageTemp);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(tc->PollEnabled());
    EXPECT_EQ(tc->TargetTemp(), 31.0f);
}

// A user who may not write the settings opens the settings dialog: its opening switches the
// poll off as the program's own doing, which is logged only. Unticking "Update temperature
// reading every:" and OK is the user's change, and its box names it; a later change (another
// OK) gets its own box.
TEST_F(TempControlHostTest, EachChangeTheUserMakesInTheDialogIsToldWhenTheSettingsCannotKeepIt) {
    MainWindowHost& h = LoadedWithController();
    ITempControl* tc = h.TempControl();
    ASSERT_NE(tc, nullptr);
    ASSERT_TRUE(tc->PollEnabled());
    // An earlier run kept the target and the interval: only what the user changes is refused.
    Save("Settings\\TempControl", "TargetTemp", "20");
    Save("Settings\\TempControl", "PollInterval", tc->PollInterval());
    const QString file = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    MGlobals::SetReportUnsavedSettings(true);
    prompt.Clear();
    const QString why = QStringLiteral(" could not be saved: the settings file ") + file +
                        QStringLiteral(" is read-only.\r\n\r\nKestrova goes on with it until it ends, but it will not be kept "
                                       "for the next start.");

    prompt.QueueModal([&](QDialog& dialog) {
        auto& d = dynamic_cast<FSettings&>(dialog);
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList()) << "the dialog's own opening is no change of the user's";
        d.TempPage()->chkUpdateTemp->click();
        prompt.QueueMsgBox(Ui::OK);
        d.Button(2)->click();
        return d.result();
    });
    h.ShowSettings(FSettings::PageTemp);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Your change to \"Update temperature reading every\"") + why});
    EXPECT_FALSE(tc->PollEnabled());   // what the user chose holds for this run
    const QStringList log = LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.contains(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\TempControl\\PollEnabled could not be saved"));
    }));

    prompt.Clear();
    prompt.QueueModal([&](QDialog& dialog) {
        auto& d = dynamic_cast<FSettings&>(dialog);
        d.TempPage()->cwneTargetTemp->setValue(31.0);
        prompt.QueueMsgBox(Ui::OK);
        d.Button(2)->click();
        return d.result();
    });
    h.ShowSettings(FSettings::PageTemp);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Your change to \"Temperature Control\"") + why});
    EXPECT_EQ(tc->TargetTemp(), 31.0f);
    EXPECT_EQ(prompt.Pending(), 0u);
    MGlobals::SetReportUnsavedSettings(false);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
}

} // namespace
