// The TRES wizard: its first use, the refusals of each step (presets, wavelength ranges, the
// hundred-decay limit, no file), what it keeps and offers again, the prompt box's rules, the
// second emission monochromator's option, and the file choice over an existing file.
#include "FFileReplace.h"
#include "FTRESWizard.h"
#include "FakeDevices.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QAbstractButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TresWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeDevices::Device& ex = devices.Register(1, 1, DevicePos::Integer(375));
        ex.Min = 200;
        ex.Max = 800;
        FakeDevices::Device& em = devices.Register(2, 1, DevicePos::Integer(450));
        em.Min = 250;
        em.CalibMin = 250;
        em.Max = 900;
        devices.MaxMono = 900;
    }
    static QString Setting(const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QString::fromLatin1(key),
                                    QStringLiteral("<none>"));
    }
    static void Save(const char* key, const QString& value) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QString::fromLatin1(key), value);
    }
    // Steps 1 and 2 with one decay preset on, the wavelengths given.
    void ToFileStep(FTRESWizard& w, int start, int stop, int inc) {
        w.NextClick();
        ASSERT_EQ(w.CurrentStep(), 2);
        w.cwStart->setValue(start);
        w.cwStop->setValue(stop);
        w.cwInc->setValue(inc);
        w.chkRTPresetDecay->setChecked(true);
        w.cwRTPresetDecay->setValue(5);
        w.NextClick();
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
};

} // namespace

TEST_F(TresWizardTest, FirstUseOffersTheDefaults) {
    FTRESWizard w(&devices);
    EXPECT_EQ(w.CurrentStep(), 1);
    EXPECT_EQ(w.lblStep->text(), QStringLiteral("1 of 3"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TRES Wizard - Prompt Parameters"));
    EXPECT_FALSE(w.chkPromptReqd->isChecked());
    EXPECT_TRUE(w.optPromptMode[0]->isChecked());
    EXPECT_FALSE(w.optPromptMode[0]->isEnabled());
    EXPECT_EQ(w.cwPromptWavelength->value(), 0);
    EXPECT_FALSE(w.chkRTPresetPrompt->isChecked());
    EXPECT_FALSE(w.chkPeakPresetPrompt->isChecked());
    EXPECT_EQ(w.cwPromptPos->value(), 1);
    EXPECT_FALSE(w.cmdButton[1]->isEnabled());
    EXPECT_TRUE(w.cmdButton[3]->isHidden());
    EXPECT_TRUE(w.cmdChangeMono->isHidden());

    w.NextClick();   // no prompt: on at once
    ASSERT_EQ(w.CurrentStep(), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TRES Wizard - Decay Parameters"));
    EXPECT_TRUE(w.optScanMono[0]->isChecked());
    EXPECT_TRUE(w.optScanMono[0]->isEnabled());
    EXPECT_FALSE(w.optScanMono[1]->isEnabled());
    // The limits of the scanned monochromator; 200 is below them.
    EXPECT_EQ(w.cwStart->minimum(), 250);
    EXPECT_EQ(w.cwStop->maximum(), 900);
    EXPECT_EQ(w.cwStart->value(), 250);
    EXPECT_EQ(w.cwStop->value(), 800);
    EXPECT_EQ(w.cwInc->value(), 100);
    EXPECT_EQ(w.cwStop->singleStep(), 100);
    EXPECT_FALSE(w.chkRTPresetDecay->isChecked());
    EXPECT_FALSE(w.chkPeakPresetDecay->isChecked());
    EXPECT_FALSE(w.cwDecayPos->isEnabled());   // no turret
    EXPECT_EQ(w.cwDecayPos->value(), 2);
    EXPECT_EQ(w.DecayPos(), 2);
    EXPECT_TRUE(w.cmdButton[1]->isEnabled());
    // Neither decay preset ticked: refused.
    prompt.QueueMsgBox(Ui::OK);
    w.NextClick();
    EXPECT_EQ(w.CurrentStep(), 2);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must select at least one decay preset to be active."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Decay Parameters"));
    w.BackClick();
    EXPECT_EQ(w.CurrentStep(), 1);
}

// Return in a field goes on as Next does.
TEST_F(TresWizardTest, ReturnGoesOnAsNextDoes) {
    FTRESWizard w(&devices);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.chkPromptReqd->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w.chkPromptReqd);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.CurrentStep(), 2);
}

// A step left by a key in its fields goes on at the next step's first control that takes a
// value, where the focus would otherwise pass on to Cancel, and Tab goes on from there in the
// step's reading order: the scanned monochromator's choice first, not after Next. A step left by
// a button that stays keeps it on the button.
TEST_F(TresWizardTest, TheNextStepByKeysOpensInItsFirstField) {
    FTRESWizard w(&devices);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.chkPromptReqd->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w.CurrentStep(), 2);
    QRadioButton* chosen = w.optScanMono[1]->isChecked() ? w.optScanMono[1] : w.optScanMono[0];
    ASSERT_TRUE(chosen->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), chosen);
    QStringList visited;
    for (int i = 0; i < 12 && QApplication::focusWidget(); ++i) {
        QWidget* f = QApplication::focusWidget();
        const auto* button = qobject_cast<QAbstractButton*>(f);
        visited << (button ? button->text() : f->objectName());
        if (f == w.cmdButton[2]) break;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    ASSERT_FALSE(visited.isEmpty());
    EXPECT_EQ(visited.first(), chosen->text()) << visited.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(visited.indexOf(QStringLiteral("cwStart")), 1) << visited.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(visited.last(), QStringLiteral("&Next >")) << visited.join(QStringLiteral(", ")).toStdString();
    w.cwStart->setFocus(Qt::TabFocusReason);
    w.chkRTPresetDecay->setChecked(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w.CurrentStep(), 3);
    EXPECT_EQ(QApplication::focusWidget(), w.cmdChooseFile);

    // Back stays: it keeps the focus. Next, which the last step hides, leaves it to the step.
    w.cmdButton[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.cmdButton[1], Qt::Key_Space);
    ASSERT_EQ(w.CurrentStep(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w.cmdButton[1]);
    w.cmdButton[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.cmdButton[2], Qt::Key_Space);
    ASSERT_EQ(w.CurrentStep(), 3);
    EXPECT_EQ(QApplication::focusWidget(), w.cmdChooseFile);
}

TEST_F(TresWizardTest, TheWavelengthChecksComeInOrder) {
    struct Case {
        int start, stop, inc;
        const char* refusal;   // null: accepted
    };
    const Case cases[] = {
        {400, 600, 2, "You cannot have more than 100 decays in a measurement, please adjust the wavelength parameters and try again."},
        {400, 598, 2, nullptr},
        {400, 403, 5, "Wavelength increment larger than the wavelength range."},
        {500, 500, 1, "Start wavelength must be less than the stop wavelength."},
        {600, 500, 1, "Start wavelength must be less than the stop wavelength."},
        {400, 497, 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.stop << " " << c.inc);
        FTRESWizard w(&devices);
        prompt.Clear();
        if (c.refusal) prompt.QueueMsgBox(Ui::OK);
        ToFileStep(w, c.start, c.stop, c.inc);
        if (c.refusal) {
            EXPECT_EQ(w.CurrentStep(), 2);
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(c.refusal));
        } else {
            EXPECT_EQ(w.CurrentStep(), 3);
            EXPECT_TRUE(prompt.Asks().empty());
            EXPECT_TRUE(w.cmdButton[2]->isHidden());
            EXPECT_FALSE(w.cmdButton[3]->isHidden());
        }
    }
    EXPECT_EQ(FTRESWizard::DecayCount(400, 598, 2), 100);
    EXPECT_EQ(FTRESWizard::DecayCount(400, 497, 5), 20);   // the last at 495 nm
}

TEST_F(TresWizardTest, APromptNeedsAPresetAndTakesTheExcitationPosition) {
    FTRESWizard w(&devices);
    w.chkPromptReqd->setChecked(true);
    w.PromptReqdClick();
    EXPECT_TRUE(w.AcquirePrompt());
    EXPECT_EQ(w.cwPromptWavelength->maximum(), 900);
    EXPECT_EQ(w.cwPromptWavelength->value(), 375);
    EXPECT_TRUE(w.optPromptMode[1]->isEnabled());
    EXPECT_TRUE(w.chkRTPresetPrompt->isEnabled());
    EXPECT_FALSE(w.cwRTPresetPrompt->isEnabled());   // its box is not ticked
    EXPECT_FALSE(w.cwPromptPos->isEnabled());        // no turret
    prompt.QueueMsgBox(Ui::OK);
    w.NextClick();
    EXPECT_EQ(w.CurrentStep(), 1);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must select at least one prompt preset to be active."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Prompt Parameters"));

    w.chkPeakPresetPrompt->setChecked(true);
    EXPECT_TRUE(w.cwPeakPresetPrompt->isEnabled());
    w.cwPeakPresetPrompt->setValue(5000);
    w.optPromptMode[1]->click();
    w.NextClick();
    EXPECT_EQ(w.CurrentStep(), 2);
    EXPECT_EQ(w.PeakPresetPrompt(), 5000);
    EXPECT_EQ(w.RTPresetPrompt(), 0);
    EXPECT_EQ(w.PromptWavelength(), 375);
    EXPECT_FALSE(w.SinglePrompt());
    // Unticking the prompt box disables every prompt control again.
    w.BackClick();
    w.chkPromptReqd->setChecked(false);
    w.PromptReqdClick();
    EXPECT_FALSE(w.cwPeakPresetPrompt->isEnabled());
    EXPECT_FALSE(w.cwPromptWavelength->isEnabled());
}

TEST_F(TresWizardTest, StartScanNeedsAFileAndKeepsTheValuesForNextTime) {
    devices.Register(3, 1, DevicePos::Integer(500)).Max = 900;
    devices.Register(7, 1, DevicePos::Integer(1));
    const QString path = QDir(home.Path()).filePath(QStringLiteral("run.evq"));
    {
        FTRESWizard w(&devices);
        w.chkPromptReqd->setChecked(true);
        w.PromptReqdClick();
        w.chkRTPresetPrompt->setChecked(true);
        w.cwRTPresetPrompt->setValue(7);
        w.cwPromptPos->setValue(3);
        w.NextClick();
        ASSERT_EQ(w.CurrentStep(), 2);
        w.optScanMono[1]->click();
        w.cwDecayPos->setValue(4);
        w.chkPeakPresetDecay->setChecked(true);
        w.cwPeakPresetDecay->setValue(20000);
        w.cwStart->setValue(400);
        w.cwStop->setValue(450);
        w.cwInc->setValue(10);
        w.chkRTPresetDecay->setChecked(true);
        w.cwRTPresetDecay->setValue(5);
        w.NextClick();
        ASSERT_EQ(w.CurrentStep(), 3);
        prompt.QueueMsgBox(Ui::OK);
        w.StartScanClick();
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must choose a file to save the TRES data to before proceeding."));
        EXPECT_EQ(Setting("Start"), QStringLiteral("<none>"));   // nothing kept yet
        prompt.QueueSaveFile(path);
        w.ChooseFileClick();
        EXPECT_EQ(w.lblPath->text(), path);
        w.StartScanClick();
        EXPECT_FALSE(w.Cancel());
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.FileName(), path);
        EXPECT_EQ(w.ScanMono(), 3);
        EXPECT_EQ(w.ScanStart(), 400);
        EXPECT_EQ(w.ScanStop(), 450);
        EXPECT_EQ(w.ScanInc(), 10);
        EXPECT_EQ(w.RTPresetDecay(), 5);
        EXPECT_EQ(w.PeakPresetDecay(), 20000);
        EXPECT_EQ(w.DecayPos(), 4);
        EXPECT_EQ(w.PromptPos(), 3);
    }
    EXPECT_EQ(Setting("GetPrompt"), QStringLiteral("True"));
    EXPECT_EQ(Setting("GetSinglePrompt"), QStringLiteral("True"));
    EXPECT_EQ(Setting("RTPresetPrompt"), QStringLiteral("7"));
    EXPECT_EQ(Setting("ScanMono"), QStringLiteral("3"));
    EXPECT_EQ(Setting("Stop"), QStringLiteral("450"));
    EXPECT_EQ(Setting("DecayPos"), QStringLiteral("4"));

    FTRESWizard again(&devices);
    EXPECT_TRUE(again.chkPromptReqd->isChecked());
    EXPECT_TRUE(again.chkRTPresetPrompt->isChecked());
    EXPECT_EQ(again.cwRTPresetPrompt->value(), 7);
    EXPECT_EQ(again.cwPromptPos->value(), 3);
    EXPECT_TRUE(again.cwPromptPos->isEnabled());   // the turret is there
    again.NextClick();
    EXPECT_TRUE(again.optScanMono[1]->isChecked());
    EXPECT_EQ(again.cwStart->value(), 400);
    EXPECT_EQ(again.cwDecayPos->value(), 4);
    EXPECT_TRUE(again.cwDecayPos->isEnabled());
    EXPECT_TRUE(again.FileName().isEmpty());   // the file is chosen every time
}

// A stored choice of the second emission monochromator falls back to the first when the
// second is not registered; a damaged stored number keeps its default.
TEST_F(TresWizardTest, AMissingSecondMonochromatorAndDamagedSettingsFallBack) {
    Save("ScanMono", QStringLiteral("3"));
    Save("Inc", QStringLiteral("99999"));
    Save("Start", QStringLiteral("abc"));
    FTRESWizard w(&devices);
    w.NextClick();
    EXPECT_EQ(w.ScanMono(), 2);
    EXPECT_TRUE(w.optScanMono[0]->isChecked());
    EXPECT_EQ(w.cwInc->value(), 100);
    EXPECT_EQ(w.cwStart->value(), 250);   // Val("abc") is 0, below the monochromator's limits
}

TEST_F(TresWizardTest, ReplacingAnExistingFileKeepsItUntilTheScanAndNoKeepsTheEarlierChoice) {
    const QString path = QDir(home.Path()).filePath(QStringLiteral("old.evq"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    FTRESWizard w(&devices);
    const auto answer = [](int button) {
        return [button](QDialog& d) {
            dynamic_cast<FFileReplace&>(d).ButtonClick(button);
            return int(QDialog::Accepted);
        };
    };
    prompt.QueueSaveFile(path);
    prompt.QueueModal(answer(1));   // No
    w.ChooseFileClick();
    EXPECT_EQ(w.lblPath->text(), QStringLiteral("No file Selected"));
    EXPECT_TRUE(w.FileName().isEmpty());
    EXPECT_TRUE(QFile::exists(path));

    prompt.QueueSaveFile(std::nullopt);   // cancelled
    w.ChooseFileClick();
    EXPECT_TRUE(w.FileName().isEmpty());

    prompt.QueueSaveFile(path);
    prompt.QueueModal(answer(0));   // Yes
    w.ChooseFileClick();
    EXPECT_EQ(w.FileName(), path);
    // The old measurement stays until the scan's new file replaces it: a wizard cancelled now
    // loses nothing.
    ASSERT_TRUE(QFile::exists(path));
    w.cmdButton_Click(0);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));

    // What a file cannot replace (here a folder of that name) is reported, and the earlier
    // choice stays.
    const QString folder = QDir(home.Path()).filePath(QStringLiteral("held.evq"));
    ASSERT_TRUE(QDir().mkpath(folder));
    prompt.QueueSaveFile(folder);
    prompt.QueueModal(answer(0));   // Yes
    prompt.QueueMsgBox(Ui::OK);
    w.ChooseFileClick();
    EXPECT_EQ(w.FileName(), path);
    EXPECT_EQ(w.lblPath->text(), path);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose TRES filename"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The file ") + folder + QStringLiteral(" cannot be replaced. Please choose another file."));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The wizard's buttons are entries of the window system: a device that fails while the next
// step is shown is reported in the general box, the wizard stays open, and it goes on once the
// device answers again.
TEST_F(TresWizardTest, AButtonWhoseStepRaisesIsReportedAndTheWizardStaysOpen) {
    FTRESWizard w(&devices);
    w.show();
    devices.Failing << QStringLiteral("MinPos");
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_NO_THROW(w.cmdButton[2]->click());   // Next >
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There was an error in this command (57, MinPos failed)"));
    EXPECT_TRUE(w.isVisible());
    devices.Failing.clear();
    w.cmdButton[2]->click();
    EXPECT_EQ(w.CurrentStep(), 2);
    EXPECT_EQ(w.cwStart->minimum(), 250);
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(TresWizardTest, CancelEscapeAndTheCloseBoxStoreNothing) {
    FTRESWizard w(&devices);
    w.cmdButton_Click(0);
    EXPECT_TRUE(w.Cancel());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    FTRESWizard closed(&devices);
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.Cancel());
    EXPECT_EQ(Setting("GetPrompt"), QStringLiteral("<none>"));
}
