// The microscope scanning wizard: what it shows from the settings in each mapping kind, its
// wheels, its refusals (nothing saved then), what Next saves, the clicks and property writes
// held until Start (one write) or Cancel (none), the file choice over an existing file, and the
// laser's details.
#include "AppPaths.h"
#include "FFileReplace.h"
#include "FMicroScanWizard.h"
#include "Hive.h"
#include "ICelvista.h"
#include "MGlobalsSettings.h"
#include "RegConstants.h"
#include "Registry.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MicroScanWheels : public AbsentCelvista {
public:
    // Raman type the wizard reads; tests set it to 0 to switch from the filter-wheel layout to the
    // wavelength layout, so it is a plain field rather than a constant.
    qint32 Type = 1;
    qint32 RamanType() const override { return Type; }
    // Three ND positions named ND0..ND2, so any saved ND index of 3 or more lies past the wheel's
    // end.
    qint32 NumberOfFilters() override { return 3; }
    QString FilterWheelItemName(qint32 i) override { return QStringLiteral("ND%1").arg(i); }
    // The wheel's current position, 2; a saved ND index that is too high is expected to come back
    // as this value.
    qint32 FilterIndex() override { return 2; }
    qint32 NumberOfEdgeFilters() const override { return 2; }
    QString EdgeFilterName(qint32 i) const override { return QStringLiteral("E%1").arg(i); }
    // The active edge filter, 1; a saved edge index of 5 against only two edge filters is expected
    // to become this.
    qint32 ActiveEdgeFilterIndex() override { return 1; }
    // An emission wheel with no positions, which the wizard is expected to show disabled.
    qint32 NumberOfEmissionFilters() const override { return 0; }
    // Spectrograph travel of 300 to 800, which becomes the range of the decay wavelength box when
    // the Raman type is 0.
    float MinPos() override { return 300.0f; }
    float MaxPos() override { return 800.0f; }
};

class MicroScanWizardTest : public ::testing::Test {
protected:
    // Writes one key under the application's Settings\Microscope section, the same section the
    // wizard reads when it is built.
    static void Save(const char* key, const QString& value) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), value);
    }
    static QString Setting(const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key),
                                    QStringLiteral("<none>"));
    }
    // Passes the instrument (none by default) and a flag that is true only for mode 18; mode 14 is
    // the ordinary case.
    FMicroScanWizard::Surroundings Around(qint16 mode = 14, ICelvista* cv = nullptr) { return {cv, mode == 18}; }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    MicroScanWheels wheels;
};

} // namespace

// Each case saves a mapping kind and a decay run time, builds a fresh wizard and checks the
// run-time box. With mapping 3 (FLIM) the range is 0.005 to 1 s, so a saved 2 shows as 0.005. With
// mapping 0 the range is 1 to 1000000 with one decimal. Mode 18 turns the same box into a
// whole-number sweep count.
TEST_F(MicroScanWizardTest, TheDecayRunTimeFollowsTheMappingKind) {
    struct Case {
        qint16 mode;
        const char* mapping;
        const char* saved;
        double shown, lo, hi;
        int decimals;
        const char* caption;
    } cases[] = {
        {14, "3", "1", 1.0, 0.005, 1.0, 3, "Runtime:"},          // FLIM: a saved 1 s is kept
        {14, "3", "2", 0.005, 0.005, 1.0, 3, "Runtime:"},        // outside the dwell range: the lower limit
        {14, "0", "0", 1.0, 1.0, 1000000.0, 1, "Runtime:"},
        {14, "0", "250.5", 250.5, 1.0, 1000000.0, 1, "Runtime:"},
        {18, "0", "40", 40.0, 1.0, 1000000.0, 0, "Number of sweeps:"},
    };
    for (const Case& c : cases) {
        Save("MappingMode", QString::fromLatin1(c.mapping));
        Save("RTPresetDecay", QString::fromLatin1(c.saved));
        FMicroScanWizard w(Around(c.mode));
        // A case label attached to every failure, because all cases share the same assertions.
        const QString where = QStringLiteral("mode %1 mapping %2 saved %3").arg(c.mode).arg(c.mapping, c.saved);
        EXPECT_DOUBLE_EQ(w.cwRTPresetDecay()->value(), c.shown) << where.toStdString();
        EXPECT_DOUBLE_EQ(w.cwRTPresetDecay()->minimum(), c.lo) << where.toStdString();
        EXPECT_DOUBLE_EQ(w.cwRTPresetDecay()->maximum(), c.hi) << where.toStdString();
        EXPECT_EQ(w.cwRTPresetDecay()->decimals(), c.decimals) << where.toStdString();
        EXPECT_EQ(w.RuntimeOption()->text(), QString::fromLatin1(c.caption)) << where.toStdString();
        EXPECT_EQ(w.chkRTPresetPrompt()->text(), QString::fromLatin1(c.caption)) << where.toStdString();
    }
}

// Both a run-time and a peak-count preset are saved. In the default mapping the peak option wins
// and the run-time box is disabled, while mapping 3 forces the run-time option and disables the
// peak controls and panel 3.
TEST_F(MicroScanWizardTest, BothDecayPresetsSelectPeakCountsButFlimRunsOnTheRunTime) {
    Save("RTPresetDecay", QStringLiteral("5"));
    Save("PeakPresetDecay", QStringLiteral("1000"));
    // Saved lifetime processing, expected to come back checked and enabled in the first wizard.
    Save("ProcLifetime", QStringLiteral("True"));
    {
        FMicroScanWizard w(Around());
        EXPECT_TRUE(w.PeakOption()->isChecked());
        EXPECT_TRUE(w.cwPeakPresetDecay()->isEnabled());
        EXPECT_FALSE(w.cwRTPresetDecay()->isEnabled());
        EXPECT_TRUE(w.LifetimeCheck()->isEnabled());
        EXPECT_TRUE(w.LifetimeCheck()->isChecked());
    }
    Save("MappingMode", QStringLiteral("3"));
    FMicroScanWizard w(Around());
    EXPECT_TRUE(w.RuntimeOption()->isChecked());
    EXPECT_FALSE(w.PeakOption()->isEnabled());
    EXPECT_FALSE(w.cwPeakPresetDecay()->isEnabled());
    EXPECT_FALSE(w.fraPanel(3)->isEnabled());
}

// Saved indexes within a wheel's range are kept. DecayNDFilter 3 and DecayEdgeFilter 5 are past
// the end, so they are expected at the wheel's own positions 2 and 1.
TEST_F(MicroScanWizardTest, WheelsListTheirPositionsAndASavedIndexTooHighTakesTheWheelsPosition) {
    Save("PromptNDFilter", QStringLiteral("1"));
    Save("DecayNDFilter", QStringLiteral("3"));     // the wheel has 3 positions: 0..2
    Save("DecayEdgeFilter", QStringLiteral("5"));
    FMicroScanWizard w(Around(14, &wheels));
    EXPECT_EQ(w.cboPromptNDFilter()->count(), 3);
    EXPECT_EQ(w.cboPromptNDFilter()->itemText(2), QStringLiteral("ND2"));
    EXPECT_EQ(w.cboPromptNDFilter()->currentIndex(), 1);
    EXPECT_EQ(w.cboDecayNDFilter()->currentIndex(), 2);
    EXPECT_EQ(w.cboDecayEdgeFilter()->currentIndex(), 1);
    // The emission combo has no positions to offer, since NumberOfEmissionFilters returns 0.
    EXPECT_FALSE(w.cboDecayEmissionFilter()->isEnabled());   // a wheel without positions
    EXPECT_FALSE(w.fraPromptFilters()->isHidden());
    EXPECT_TRUE(w.cwDecayWL()->isHidden());
    // Choosing a position takes it; Start saves it.
    w.cboDecayNDFilter()->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to act as a click.
    emit w.cboDecayNDFilter()->activated(0);
    EXPECT_EQ(w.DecayNDFilterIndex(), 0);

    // Another Raman type: the wavelengths within the spectrograph's travel.
    wheels.Type = 0;
    // Built after Type changes to 0, so it shows the decay wavelength box, bounded by MinPos and
    // MaxPos, and hides the prompt filters.
    FMicroScanWizard other(Around(14, &wheels));
    EXPECT_TRUE(other.fraPromptFilters()->isHidden());
    EXPECT_FALSE(other.cwDecayWL()->isHidden());
    EXPECT_DOUBLE_EQ(other.cwDecayWL()->minimum(), 300.0);
    EXPECT_DOUBLE_EQ(other.cwDecayWL()->maximum(), 800.0);
}

// Three refusals in turn: a prompt with no active preset, a decay preset without a file, and no
// decay preset at all. Each answers its message box with OK and leaves NextStep false.
TEST_F(MicroScanWizardTest, NextRefusesMissingPresetsAndFileAndSavesNothingThen) {
    Save("RTPresetDecay", QStringLiteral("7"));
    FMicroScanWizard w(Around());
    // A prompt without an active preset.
    w.chkPromptReqd()->setChecked(true);
    w.ClickPromptReqd();
    w.chkRTPresetPrompt()->setChecked(false);
    w.chkPeakPresetPrompt()->setChecked(false);
    w.ClickPromptPreset();
    // The scripted prompt needs an answer queued before the box it will face.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.NextStep());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must select at least one prompt preset to be active."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Prompt Parameters"));
    // No prompt; a decay preset but no file.
    w.chkPromptReqd()->setChecked(false);
    w.ClickPromptReqd();
    w.cwRTPresetDecay()->setValue(12);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.NextStep());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must choose a file to save the data to before proceeding."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Microscope Scan Measurement"));
    // The box showed 12, but the saved value is still 7: a refused Next saves nothing.
    EXPECT_EQ(Setting("RTPresetDecay"), QStringLiteral("7"));
    // No decay option chosen at all.
    Save("RTPresetDecay", QStringLiteral("0"));
    Save("PeakPresetDecay", QStringLiteral("0"));
    FMicroScanWizard none(Around());
    none.SetFileName(QStringLiteral("/tmp/x.evq"));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(none.NextStep());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must select at least one decay preset to be active."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Decay Parameters"));
}

// Fills every value, then checks both the wizard's properties and the saved settings. The Raman
// type is 0 so the decay wavelength box is shown. Only the peak prompt preset is active, so the
// run-time prompt preset is saved as 0, and the peak decay preset is saved as 0 because the
// run-time option was chosen.
TEST_F(MicroScanWizardTest, NextSavesEveryValueAndClosesNotCancelled) {
    wheels.Type = 0;
    FMicroScanWizard w(Around(14, &wheels));
    w.chkPromptReqd()->setChecked(true);
    w.ClickPromptReqd();
    w.chkPeakPresetPrompt()->setChecked(true);
    w.ClickPromptPreset();
    w.cwPeakPresetPrompt()->setValue(5000);
    // The first "when" option is expected to mean prompt before decays.
    w.optPromptWhen(0)->click();
    w.RuntimeOption()->click();
    w.cwRTPresetDecay()->setValue(2.5);
    w.cwPromptWL()->setValue(405);
    w.cwDecayWL()->setValue(520);
    w.SetFileName(QStringLiteral("/data/scan.evq"));
    ASSERT_TRUE(w.NextStep());
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.AcquirePrompt());
    EXPECT_TRUE(w.PromptBeforeDecays());
    EXPECT_EQ(w.RTPresetPrompt(), 0);
    EXPECT_EQ(w.PeakPresetPrompt(), 5000);
    EXPECT_FLOAT_EQ(w.RTPresetDecay(), 2.5F);
    EXPECT_EQ(w.PeakPresetDecay(), 0);
    EXPECT_FLOAT_EQ(w.DecayWavelength(), 520.0F);
    EXPECT_EQ(w.FileName(), QStringLiteral("/data/scan.evq"));
    const std::pair<const char*, const char*> saved[] = {
        {"GetPrompt", "True"},        {"RTPresetPrompt", "0"},      {"PeakPresetPrompt", "5000"}, {"PromptBeforeDecays", "True"},
        {"PromptWavelength", "405"},  {"RTPresetDecay", "2.5"},     {"PeakPresetDecay", "0"},     {"DecayWavelength", "520"},
        {"LifetimeAlgo", "centroid"}, {"ProcIntensity", "False"},
    };
    for (const auto& [key, value] : saved) EXPECT_EQ(Setting(key), QString::fromLatin1(value)) << key;
}

TEST_F(MicroScanWizardTest, PropertyWritesAreHeldInTheWizardAndTheNextOpeningReadsTheSettings) {
    Save("PeakPresetDecay", QStringLiteral("100"));
    {
        FMicroScanWizard w(Around());
        w.SetPeakPresetDecay(321);
        w.SetAcquirePrompt(true);
        w.SetPromptWavelength(650.0F);
        w.SetProcLifetimeAlgo(QStringLiteral("integral tau"));
        w.SetFileName(QStringLiteral("/data/a.evq"));
        EXPECT_EQ(w.PeakPresetDecay(), 321);
        EXPECT_TRUE(w.AcquirePrompt());
        EXPECT_EQ(w.ProcLifetimeAlgo(), QStringLiteral("integral tau"));
        EXPECT_EQ(Setting("PeakPresetDecay"), QStringLiteral("100"));
        EXPECT_EQ(Setting("GetPrompt"), QStringLiteral("<none>"));
        EXPECT_EQ(Setting("LifetimeAlgo"), QStringLiteral("<none>"));
        // Setting the file name also updates the path label.
        EXPECT_EQ(w.lblPath()->text(), QStringLiteral("/data/a.evq"));
        EXPECT_TRUE(w.SinglePrompt());
        EXPECT_TRUE(w.cmdSetTavorinDetails()->isHidden());
    }
    Save("PromptWavelength", QStringLiteral("480"));
    FMicroScanWizard next(Around());
    EXPECT_EQ(next.PeakPresetDecay(), 100);
    EXPECT_FALSE(next.AcquirePrompt());
    EXPECT_FALSE(next.chkPromptReqd()->isChecked());
    EXPECT_FLOAT_EQ(next.PromptWavelength(), 480.0F);
    EXPECT_EQ(next.ProcLifetimeAlgo(), QStringLiteral("centroid"));
    EXPECT_EQ(next.lblPath()->text(), QStringLiteral("No file Selected"));
}

// What the user clicks is held in the wizard: the clicks write nothing, Start writes every value
// in one write of the settings, and Cancel leaves the file as it was.
TEST_F(MicroScanWizardTest, ClicksWriteNothingStartIsOneWriteAndCancelLeavesTheFile) {
    // Reads the raw bytes of the machine hive file, or empty bytes if it cannot be opened, so
    // Cancel can be checked to leave the file byte for byte as it was.
    const auto hive = [] {
        QFile f(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Save("RTPresetDecay", QStringLiteral("7"));
    int writes = 0;
    // Counts each replacement of the hive file. It is cleared at the end because the hook captures
    // a local that dies with the test.
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    // Runs the same clicks twice, first ending in Cancel and then in Start, with the write count
    // reset each time.
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "Start" : "Cancel");
        const QByteArray before = hive();
        writes = 0;
        FMicroScanWizard w(Around(14, &wheels));
        w.chkPromptReqd()->click();
        w.optPromptWhen(0)->click();
        w.chkPeakPresetPrompt()->click();
        w.cwPeakPresetPrompt()->setValue(5000);
        w.cboDecayNDFilter()->setCurrentIndex(1);
        emit w.cboDecayNDFilter()->activated(1);
        w.cboPromptEdgeFilter()->setCurrentIndex(0);
        emit w.cboPromptEdgeFilter()->activated(0);
        w.LifetimeCheck()->click();
        w.PeakOption()->click();
        w.cwPeakPresetDecay()->setValue(20000);
        w.SetFileName(QStringLiteral("/data/scan.evq"));
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(Setting("GetPrompt"), QStringLiteral("<none>"));
        EXPECT_EQ(Setting("DecayNDFilter"), QStringLiteral("<none>"));
        if (!start) {
            w.CancelWizard();
            EXPECT_TRUE(w.Cancel());
            EXPECT_EQ(writes, 0);
            EXPECT_EQ(hive(), before);
            continue;
        }
        ASSERT_TRUE(w.NextStep());
        // Start saves all the values in a single replacement of the hive.
        EXPECT_EQ(writes, 1);
        const std::pair<const char*, const char*> saved[] = {
            {"GetPrompt", "True"},    {"PromptBeforeDecays", "True"}, {"PeakPresetPrompt", "5000"}, {"DecayNDFilter", "1"},
            {"PromptEdgeFilter", "0"}, {"ProcLifetime", "True"},       {"PeakPresetDecay", "20000"},  {"RTPresetDecay", "0"},
            {"LifetimeAlgo", "centroid"},
        };
        for (const auto& [key, value] : saved) EXPECT_EQ(Setting(key), QString::fromLatin1(value)) << key;
    }
    Reg::Hive::SetBeforeReplace(nullptr);
}

// The file picked is an existing one. Answering No to the replace question keeps the earlier name,
// Yes takes the new name without touching the file, and cancelling the save box keeps whatever
// name was there.
TEST_F(MicroScanWizardTest, ChoosingAnExistingFileAsksAndNeverDeletesIt) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.evq"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("measured");
    }
    FMicroScanWizard w(Around());
    w.SetFileName(QStringLiteral("/data/first.evq"));
    prompt.QueueSaveFile(existing);
    // Answers the replace dialog by pressing its second button (No); the 0 returned is the modal
    // result.
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FFileReplace&>(d).ButtonClick(1);   // No
        return 0;
    });
    w.ChooseFile();
    EXPECT_EQ(prompt.Asks().front().Request.Title, QStringLiteral("Choose Microscope Scan filename"));
    EXPECT_EQ(prompt.Asks().front().Request.Filter, QStringLiteral("EVQ Files (*.evq)|*.evq"));
    // The save box is expected to open with the default name rather than the name already chosen.
    EXPECT_EQ(prompt.Asks().front().Request.FileName, QStringLiteral("MICROSCOPE Measurement"));
    EXPECT_EQ(w.FileName(), QStringLiteral("/data/first.evq"));
    EXPECT_EQ(w.lblPath()->text(), QStringLiteral("/data/first.evq"));

    prompt.QueueSaveFile(existing);
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FFileReplace&>(d).ButtonClick(0);   // Yes
        return 0;
    });
    w.ChooseFile();
    EXPECT_EQ(w.FileName(), existing);
    EXPECT_TRUE(QFile::exists(existing));   // replaced only by a complete new scan

    // nullopt means the save box was cancelled.
    prompt.QueueSaveFile(std::nullopt);      // cancelled
    w.ChooseFile();
    EXPECT_EQ(w.FileName(), existing);
}

// A folder at the scan file's name cannot be replaced by the scan: the choice refuses it at
// once (the earlier name stays), and Next Step refuses a name that is a folder by then (one
// brought back from the last scan) before anything is measured or saved.
TEST_F(MicroScanWizardTest, AFolderAtTheFilesNameIsRefusedAtTheChoiceAndAtNextStep) {
    // A folder stands where the scan file would go. The choice refuses it even after Yes and keeps
    // the earlier name. SetFileName then bypasses that check, so NextStep must refuse the folder
    // by itself.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("scan.evq"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString refused = QStringLiteral("The file ") + folder + QStringLiteral(" cannot be replaced. Please choose another file.");
    Save("RTPresetDecay", QStringLiteral("7"));
    FMicroScanWizard w(Around());
    w.SetFileName(QStringLiteral("/data/first.evq"));
    prompt.QueueSaveFile(folder);
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FFileReplace&>(d).ButtonClick(0);   // Yes
        return 0;
    });
    // Queued after the Yes of the replace dialog, so the refusal message that follows gets its OK.
    prompt.QueueMsgBox(Ui::OK);
    w.ChooseFile();
    EXPECT_EQ(prompt.LastAsk().Text, refused);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose Microscope Scan filename"));
    EXPECT_EQ(w.FileName(), QStringLiteral("/data/first.evq"));

    w.SetFileName(folder);
    w.cwRTPresetDecay()->setValue(12);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.NextStep());
    EXPECT_EQ(prompt.LastAsk().Text, refused);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Microscope Scan Measurement"));
    // The wizard must not be accepted, the preset stays at 7 and the folder is still there.
    EXPECT_NE(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(Setting("RTPresetDecay"), QStringLiteral("7"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Escape rejects the wizard and sets Cancel. Queueing a modal result of 0 lets the laser details
// dialog return at once, so its class can be checked.
TEST_F(MicroScanWizardTest, CancelAndEscapeCancelAndTheLasersDetailsOpenModally) {
    FMicroScanWizard w(Around());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Cancel());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    prompt.QueueModal(0);
    w.SetTavorinDetails();
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FTavorinDetails"));
}
