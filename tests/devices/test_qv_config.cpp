// The configuration browser's role maps, the "System Configuration" chooser, the "Quorvane
// Configuration" editor, and the simulated detector channels reading the sample's emission.
#include "QVFixture.h"
#include "SimQV.h"
#include "CRegistry.h"
#include "FQVConfig.h"
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace QVTest;

class QVConfigTest : public QVTest {
protected:
    // Returns the global configuration for whichever library the fixture holds when it is called,
    // so a test that replaces `library` first gets the new description.
    CRQConfig& Config() { return CRQConfig::Global(*library); }
};

// The three configurations and the device names can be read before any selection; presence queries
// such as MonoPresent stay false until SetSelectedConfig runs.
TEST_F(QVConfigTest, ConfigurationsAndDevicesAreReadOnceWithTheirNumbers) {
    CRQConfig& c = Config();
    ASSERT_EQ(c.NumConfigs(), 3);
    EXPECT_EQ(c.GetConfigName(0), QStringLiteral("Full"));
    EXPECT_EQ(c.GetConfigName(2), QStringLiteral("Bare"));
    // -1 and an empty name mark that no configuration has been chosen yet.
    EXPECT_EQ(c.SelectedConfig(), -1);
    EXPECT_EQ(c.GetSelConfigName(), QString());
    EXPECT_EQ(c.GetMonoName(QStringLiteral("EmMono")), QStringLiteral("Emission 1"));
    EXPECT_EQ(c.GetPolarDevNum(QStringLiteral("Pol1")), 1);
    EXPECT_EQ(c.GetCCDName(QStringLiteral("Ccd")), QStringLiteral("CCD"));
    // Unknown ids answer empty.
    EXPECT_EQ(c.GetMonoName(QStringLiteral("nothing")), QString());
    EXPECT_FALSE(c.MonoPresent(0));
}

// Devices with the standard ids fill their roles directly. Here "Full" puts ExMono and EmMono in
// mono roles 0 and 1, Pol1 in polarizer 1, and ScdS and ScdR in channels 0 and 1.
TEST_F(QVConfigTest, StandardNamesGiveTheRolesAndASecondSelectionRebuildsThem) {
    CRQConfig& c = Config();
    c.SetSelectedConfig(0);
    EXPECT_TRUE(c.MonoPresent(0));
    EXPECT_TRUE(c.MonoPresent(1));
    EXPECT_FALSE(c.MonoPresent(2));
    EXPECT_EQ(c.GetPolarID(1), QStringLiteral("Pol1"));
    EXPECT_EQ(c.GetSCDID(0), QStringLiteral("ScdS"));
    EXPECT_EQ(c.GetSCDID(1), QStringLiteral("ScdR"));
    EXPECT_EQ(c.GetFWID(0), QStringLiteral("FW0"));
    EXPECT_TRUE(c.CCDPresent(0));
    // Selecting "Bare" clears the roles "Full" had set, so only its own two devices are found:
    // Em2Mono as mono 2 and ScdT as channel 2.
    c.SetSelectedConfig(2);
    EXPECT_FALSE(c.MonoPresent(0));
    EXPECT_FALSE(c.MonoPresent(1));
    EXPECT_EQ(c.GetMonoID(2), QStringLiteral("Em2Mono"));
    EXPECT_FALSE(c.PolarPresent(0));
    EXPECT_FALSE(c.SCDPresent(0));
    EXPECT_EQ(c.GetSCDID(2), QStringLiteral("ScdT"));
    EXPECT_FALSE(c.CCDPresent(0));
}

// "Named" uses non-standard ids, so each device's role comes from its slot number, and each
// fallback is logged.
TEST_F(QVConfigTest, OtherNamesAreResolvedThroughTheConfigurationsSlots) {
    CRQConfig& c = Config();
    c.SetSelectedConfig(1);   // "Named": slot 1 and 5 monochromators, slot 10 S, slot 16 R
    EXPECT_EQ(c.GetMonoID(0), QStringLiteral("ExMonoN"));
    EXPECT_EQ(c.GetMonoID(1), QStringLiteral("EmMonoN"));
    EXPECT_EQ(c.GetSCDID(0), QStringLiteral("ScdSN"));
    EXPECT_EQ(c.GetSCDID(1), QStringLiteral("ScdRN"));
    EXPECT_TRUE(Logged(QStringLiteral("CRQConfig.MonoFunction: Mono name unknown, Name for emission 1 is: EmMonoN")));
    EXPECT_TRUE(Logged(QStringLiteral("CRQConfig.SCDFunction: SCD name unknown: Signal")));
}

// With no slot to consult, an unknown monochromator falls back to function 1 and an unknown
// channel to function 0. Each fallback is logged.
TEST_F(QVConfigTest, MonochromatorWithoutASlotDefaultsToEmissionOneAfterTheBrowsersError) {
    CRQConfig& c = Config();
    c.SetSelectedConfig(0);
    EXPECT_EQ(c.MonoFunction(QStringLiteral("Odd"), QStringLiteral("EmMono")), 1);   // "Full" has no slots
    EXPECT_TRUE(Logged(QStringLiteral("CRQConfig.MonoFunction: Mono name unknown, defaulting to MonoFunction 1")));
    EXPECT_EQ(c.SCDFunction(QStringLiteral("Odd"), QStringLiteral("ScdS")), 0);
    EXPECT_TRUE(Logged(QStringLiteral("CRQConfig.SCDFunction: SCD name unknown, defaulting to SCDFunction 0")));
}

TEST_F(QVConfigTest, ChooserFillsItsListsFromTheClickedConfiguration) {
    // Until a configuration row is picked, OK and the emission list stay disabled, because there
    // is nothing to fill them from.
    FRQConfig f(Config());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("System Configuration"));
    EXPECT_EQ(f.ConfigList()->count(), 3);
    EXPECT_FALSE(f.OKButton()->isEnabled());
    EXPECT_FALSE(f.EmissionMonoList()->isEnabled());
    // Picking row 0 ("Full") fills the emission and detector lists from that configuration's
    // devices.
    f.ConfigList()->setCurrentRow(0);
    // "None" and the one emission monochromator, which is selected.
    EXPECT_EQ(f.EmissionMonoList()->count(), 2);
    EXPECT_EQ(f.EmissionMonoList()->itemText(1), QStringLiteral("Emission 1"));
    EXPECT_EQ(f.EmissionMonoList()->currentIndex(), 1);
    // The R channel is never offered as the detector.
    ASSERT_EQ(f.DetectorList()->count(), 2);
    EXPECT_EQ(f.DetectorList()->itemText(0), QStringLiteral("MRV-04"));
    EXPECT_EQ(f.DetectorList()->itemText(1), QStringLiteral("S"));
    // Detector index 0 is the MRV-04 entry, which is chosen by default.
    EXPECT_EQ(f.Detector, 0);
    EXPECT_TRUE(f.OKButton()->isEnabled());
    // Once a configuration is picked, Cancel is turned off and only OK remains.
    EXPECT_FALSE(f.CancelButton()->isEnabled());
    EXPECT_TRUE(f.BrevitaCheck()->isEnabled());
    f.DetectorList()->setCurrentIndex(0);
    EXPECT_EQ(f.Detector, 0);
    // Index 0 is OK. It stores the MRV choice and the chosen emission monochromator's device
    // number (1) in the global configuration, and leaves Cancel false.
    f.ButtonClick(0);
    EXPECT_TRUE(Config().fUseMRV);
    EXPECT_EQ(Config().iEmMonoDevNum, 1);
    EXPECT_FALSE(f.Cancel);
}

// The list keeps the keys while the configuration it moved to fills the choices: Down, Up and
// Return start the first configuration, as they read.
TEST_F(QVConfigTest, ChooserIsDrivenByTheArrowsAndReturn) {
    FRQConfig f(Config());
    f.show();
    f.activateWindow();
    // The window must be active so that the key clicks go to the widget that has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ConfigList()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(f.ConfigList()->currentRow(), 0);
    // Sends each key to the current focus widget, or to the dialog if nothing has focus.
    const auto key = [&](Qt::Key k) {
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(&f), k);
    };
    // Down moves the list to row 1, and focus stays on the list rather than moving to the filled
    // choices.
    key(Qt::Key_Down);
    EXPECT_EQ(f.ConfigList()->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f.ConfigList());
    key(Qt::Key_Up);
    EXPECT_EQ(f.ConfigList()->currentRow(), 0);
    // Return accepts the dialog on the row the list is at, row 0, which hides the dialog and
    // selects that configuration.
    key(Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.Cancel);
    EXPECT_EQ(Config().SelectedConfig(), 0);
}

TEST_F(QVConfigTest, ChooserWithoutEmissionMonoOrChannelsFallsBackToNoneAndTheMrv) {
    // Rewrites "Bare" so that it holds only the excitation monochromator, leaving no emission
    // monochromator and no S or R channel.
    const QByteArray text = QByteArray(kDescription)
                                .replace(R"({"id": "Bare", "devices": ["Em2Mono", "ScdT"]})",
                                         R"({"id": "Bare", "devices": ["ExMono"]})");
    // The library is rebuilt before Config() is called, so the chooser reads the edited
    // description.
    library = std::make_shared<Quorvane::SimQuorvaneLibrary>(Quorvane::SimQuorvaneDescription::Parse(text, QStringLiteral("t")));
    FRQConfig f(Config());
    f.ConfigList()->setCurrentRow(2);
    // Only "None" is left in the emission list, and only MRV-04 in the detector list, so no
    // detector index is chosen (-1).
    EXPECT_EQ(f.EmissionMonoList()->count(), 1);
    EXPECT_EQ(f.EmissionMonoList()->currentIndex(), 0);
    EXPECT_EQ(f.DetectorList()->count(), 1);
    EXPECT_EQ(f.Detector, -1);
    // With no emission choice, OK logs the fallback and stores device number -1, while still using
    // the MRV.
    f.ButtonClick(0);
    EXPECT_EQ(Config().iEmMonoDevNum, -1);
    EXPECT_TRUE(Config().fUseMRV);
    EXPECT_TRUE(Logged(QStringLiteral("FRQConfig.OKClick: neither optEmission is set to True")));
    EXPECT_TRUE(Logged(QStringLiteral("FRQConfig.OKClick: defaulting to devnum -1")));
}

TEST_F(QVConfigTest, ChooserButtonOutsideOkAndCancelIsFatal) {
    FRQConfig f(Config());
    // Queues the OK answer for the message box that reports the unknown button, which is shown
    // before the program ends.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(f.ButtonClick(2), ProgramEnded);
    EXPECT_TRUE(Logged(QStringLiteral("FRQConfig.cmdButton_Click: Case Else, Index = 2")));
}

// ---- The configuration editor

class QVEditorTest : public QVTest {
protected:
    // Writes a component's display name as the REG_SZ value szName under the local-machine key
    // Components\section\key. The editor reads its device lists from these values.
    static void Put(const QString& section, const QString& key, const QString& name) {
        CRegistry reg;
        reg.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
        reg.SetSectionKey(QStringLiteral("Software\\Corvel Aslit\\Components\\") + section + QLatin1Char('\\') + key);
        reg.SetValueKey(QStringLiteral("szName"));
        reg.SetValueType(CRegistry::REG_SZ);
        reg.SetValue(name);
    }
};

TEST_F(QVEditorTest, ListsTheLibrarysDevicesAndWritesTheTickedRowsUnderANewName) {
    Put(QStringLiteral("Monos"), QStringLiteral("Mono1"), QStringLiteral("Excitation Mono"));
    Put(QStringLiteral("Monos"), QStringLiteral("Mono2"), QStringLiteral("Emission Mono"));
    // A key in Monos that is not named MonoN is rejected and logged, which leaves two
    // monochromators.
    Put(QStringLiteral("Monos"), QStringLiteral("Shutter9"), QStringLiteral("Not a mono"));
    Put(QStringLiteral("Accessories\\Polarizers"), QStringLiteral("Polarizer1"), QStringLiteral("Ex Pol"));
    CQV& optics = Make();
    // Creates "Taken" beforehand so that later entering that name counts as a duplicate.
    optics.ConfigCreate(QStringLiteral("Taken"));
    FQVConfig f(optics);
    ASSERT_EQ(f.Monos().size(), 2);
    EXPECT_TRUE(Logged(QStringLiteral("FQVConfig.Form_Load: invalid key in the Monos section:Shutter9")));
    EXPECT_EQ(f.MonoList(0)->count(), 2);
    // Each row's list stays disabled until its check box is ticked.
    EXPECT_FALSE(f.MonoList(0)->isEnabled());
    f.MonoCheck(0)->setChecked(true);
    f.MonoCheck(1)->setChecked(true);
    f.MonoList(1)->setCurrentIndex(1);
    f.MopolCheck(0)->setChecked(true);
    // The prompts are answered in order. "a/b" is refused for its '/', then "Taken" is refused as
    // already used, and each refusal's message box is acknowledged with OK. "Lab B" is then
    // accepted, so Asks()[1] and Asks()[3] are the two refusal messages.
    prompt.QueueInput(QStringLiteral("a/b"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("Taken"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("Lab B"));
    f.ButtonClick(0);
    EXPECT_EQ(prompt.Asks()[1].Text,
              QStringLiteral("Configuration names cannot contain any of the following characters: \\/:*?\"<>|"));
    EXPECT_EQ(prompt.Asks()[3].Text,
              QStringLiteral("That name is already in use.  You must choose a different configuration name."));
    // The saved section stores each ticked monochromator's display name under its key, plus
    // "Monos" and "Mopols", which list the ticked keys joined by '|'.
    const QString section = kConfigs + QStringLiteral("\\Lab B");
    EXPECT_EQ(Setting(section, QStringLiteral("ConfigName")), QStringLiteral("Lab B"));
    EXPECT_EQ(Setting(section, QStringLiteral("Mono1")), QStringLiteral("Excitation Mono"));
    EXPECT_EQ(Setting(section, QStringLiteral("Mono2")), QStringLiteral("Emission Mono"));
    EXPECT_EQ(Setting(section, QStringLiteral("Monos")), QStringLiteral("Mono1|Mono2"));
    EXPECT_EQ(Setting(section, QStringLiteral("Mopols")), QStringLiteral("Polarizer1"));
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_F(QVEditorTest, EmptyNameLeavesTheDialogOpenAndEmptyListsDisableTheirRows) {
    CQV& optics = Make();
    FQVConfig f(optics);
    // With no registry keys, the Monos section logs as empty and each row's check box is disabled.
    EXPECT_TRUE(Logged(QStringLiteral("FQVConfig.Form_Load: there are no keys in the Monos section!")));
    EXPECT_FALSE(f.MonoCheck(0)->isEnabled());
    prompt.QueueInput(QString());
    f.ButtonClick(0);
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Setting(kConfigs, QStringLiteral("CurrentConfig")), QStringLiteral("<none>"));
    // Index 1 is Cancel, which sets the Cancel flag.
    f.ButtonClick(1);
    EXPECT_TRUE(f.Cancel);
}

// ---- The simulated detector channels

TEST_F(QVConfigTest, SimulatedSignalChannelCountsTheEmissionAtTheMonochromatorsWavelengths) {
    // Zero dark counts mean every open-shutter reading below is pure emission signal.
    Sim::SimEmission model;
    model.DarkCps = 0;
    SimQV::InstallEmission(*library, model);
    Started(0);
    // ExMono (excitation) at the absorption peak, EmMono (emission 1) stepped across the band.
    qv->SetPos(1, 350.0f);
    qv->SetSlitSize(1, 2.0);
    qv->SetSlitSize(2, 2.0);
    // Each reading integrates for one second, then advances the simulated clock until the
    // acquisition is no longer busy, and returns the counts.
    auto counts = [this] {
        qv->SCD_S()->SetIntegrationTime(1.0);
        qv->SCD_S()->StartAcquisition(true);
        clock.MonotonicNs();   // let the second pass
        while (qv->SCD_S()->AcquisitionBusy()) clock.MonotonicNs();
        return qv->SCD_S()->AcquiredValue();
    };
    qv->SetPos(2, 450.0f);
    qv->SetShutter(EShutter::ShutterOpen);
    // Emission 450 with excitation 350 is the model's peak, so a one-second reading equals PeakCps
    // within one part in a million.
    const double peak = counts();
    EXPECT_NEAR(peak, model.PeakCps, 1e-6 * model.PeakCps);
    qv->SetPos(2, 485.0f);   // half the width at half maximum away: half the peak
    EXPECT_NEAR(counts(), peak / 2, 1e-6 * peak);
    qv->SetSlitSize(2, 4.0);   // twice the emission bandpass: twice the light
    EXPECT_NEAR(counts(), peak, 1e-6 * peak);
    // The reference channel sees the lamp through the excitation slit only.
    qv->SetSCD_R_IntegrationTime(1.0);
    EXPECT_NEAR(qv->SCD_R_Acquire(), model.LampCps, 1e-6 * model.LampCps);
    // The closed shutter keeps the light from both channels: each reads its dark counts, which
    // is what the corrections window's dark offset measures with the shutter closed.
    qv->SetShutter(EShutter::ShutterClosed);
    // With the shutter closed and DarkCps 0, both channels read exactly zero.
    EXPECT_EQ(counts(), 0.0);
    EXPECT_EQ(qv->SCD_R_Acquire(), 0.0);
    // Installs a model whose only change from the default is 40 dark counts per second, so the
    // closed-shutter reference reads 40.
    SimQV::InstallEmission(*library, [] {
        Sim::SimEmission dark;
        dark.DarkCps = 40;
        return dark;
    }());
    EXPECT_NEAR(qv->SCD_R_Acquire(), 40.0, 1e-9);
    qv->SetShutter(EShutter::ShutterOpen);
    // Reopening the shutter brings the lamp back. The replacement model keeps the default lamp
    // rate, as `model` did, so the reading matches model.LampCps within the tolerance.
    EXPECT_NEAR(qv->SCD_R_Acquire(), model.LampCps, 1e-6 * model.LampCps);
}
