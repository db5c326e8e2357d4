// The turret scan wizards: the set-up wizard's first use, its summaries of time and steps, its
// position rules, "Set All", its refusal, what it keeps (a kept set-point text that cannot be
// read falls back to the device), and the stirrer boxes; the earlier wizard's checks and its
// templates (.tpf): round trips, a file of 55 lines, "." written and "." or "," read, refused
// files, and a replaced file written whole.
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "FFileReplace.h"
#include "FTurretWizard.h"
#include "FTurretWizard2.h"
#include "FakeDevices.h"
#include "FakeKVHub.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TurretSamples.h"
#include "TurretTemplate.h"
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include "UDeviceConfig.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Q = FTurretWizard2::SetAllQuantity;

// Each test gets the same three registered devices, two monochromators with slits and one
// single-valued device, plus a hub that starts without stirrers; the first-use test reads its
// defaults straight from these numbers.
class TurretWizardTest : public ::testing::Test {
protected:
    // The values set here are the ones first use shows: position 1's excitation wavelength 405 and
    // bandpass 4 come from device 1's position and Slit, and the emission wavelength 520 comes
    // from device 2. No emission polariser is registered, so its set-points and Set All buttons
    // stay off.
    void SetUp() override {
        FakeDevices::Device& ex = devices.Register(1, 1, DevicePos::Integer(405));
        ex.Min = 200;
        ex.Max = 800;
        ex.Slits = true;
        ex.SlitMin = 1;
        ex.SlitMax = 16;
        ex.Slit = 4;
        FakeDevices::Device& em = devices.Register(2, 1, DevicePos::Integer(520));
        em.Min = 300;
        em.Max = 900;
        em.Slits = true;
        em.SlitMin = 2;
        em.SlitMax = 8;
        em.Slit = 2;
        // Device 4 holds 90, which every position shows as its excitation polariser angle on first
        // use.
        devices.Register(4, 1, DevicePos::Single(90));
    }
    static QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(VersionInfo::Title(), section, key, QStringLiteral("<none>"));
    }
    // Writes raw text, so a test can plant a kept value the wizard cannot read.
    static void Save(const QString& section, const QString& key, const QString& value) {
        MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
    }
    // k counts from zero: Tick(w, 3, ...) is position 4, on tab index 3, and Included(4) reports
    // it. ClickPosition runs the wizard's reaction right after the box changes, as the tests do
    // after each setChecked.
    void Tick(FTurretWizard2& w, int k, bool on) {
        w.PositionBox(k)->setChecked(on);
        w.ClickPosition(k);
    }
    // The devices and the hub are fixture members, so they outlive every wizard built inside a
    // test.
    FTurretWizard2::Surroundings Around() { return {&devices, &hub}; }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
    // The hub's Present, Stirrers and Running lists decide whether the stirrer boxes are offered
    // and whether the stirrer reminder appears.
    FakeKVHub hub;
};

} // namespace

// A template chosen where something that is no file stands is refused at once, named as what it
// is; one past the reader's bound names the bound.
TEST_F(TurretWizardTest, ATemplateThatIsNoFileOrTooLargeSaysWhat) {
    // Each case makes a different kind of non-file at the template's name; Read must refuse each
    // one and name its kind.
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString path = home.Path() + QLatin1Char('/') + NoFileName(c, ".tpf");
        ASSERT_TRUE(c.Make(QFile::encodeName(path)));
        // The release object lives until the end of this iteration, so it is still alive while
        // Read runs.
        const PipeRelease release(QFile::encodeName(path));
        TurretTemplate t;
        QString why;
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(TurretTemplate::Read(path, t, &why));
        // Read must return within two seconds instead of blocking on whatever stands at the name.
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(why, QStringLiteral("it is ") + QString::fromLatin1(c.Kind) + QStringLiteral(", not a file"));
    }
    const QString large = home.Path() + QStringLiteral("/large.tpf");
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // (1 << 20) + 1 is 1048577 bytes, one byte past 1 MB, which is the smallest size the bound
    // refuses.
    ASSERT_TRUE(f.resize((1 << 20) + 1));
    f.close();
    TurretTemplate t;
    QString why;
    EXPECT_FALSE(TurretTemplate::Read(large, t, &why));
    EXPECT_EQ(why, QStringLiteral("the file is far longer than a template (more than 1 MB)"));
}

// Nothing is kept yet, so every position takes its set-points from the devices' present state.
TEST_F(TurretWizardTest, FirstUseShowsTheDefaultsAndTheDevicesPresentSettings) {
    FTurretWizard2 w(Around());
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(w.PresetTabs()->currentIndex(), 0);
    EXPECT_EQ(w.DwellField()->value(), 1);
    EXPECT_EQ(w.RepsField()->value(), 1);
    EXPECT_EQ(w.PeakField()->value(), 100);
    EXPECT_FALSE(w.StepsBox()->isChecked());
    EXPECT_EQ(w.PercentField()->value(), 1);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(w.Included(n));
        EXPECT_FALSE(w.IsPrompt(n));
        ASSERT_NE(w.ExMonoProp(n), nullptr);
        EXPECT_EQ(w.ExMonoProp(n)->wavelength(), 405.0f);
        EXPECT_EQ(w.ExMonoProp(n)->Bandpass(), 4.0f);
        EXPECT_EQ(w.EmMonoProp(n)->wavelength(), 520.0f);
        EXPECT_EQ(w.ExPolarProp(n)->Angle(), 90.0f);
        // No emission polariser registered: no set-point.
        EXPECT_EQ(w.EmPolarProp(n), nullptr);
        // A position's page stays disabled until the position is included.
        EXPECT_FALSE(w.PositionTabs()->isTabEnabled(n - 1));
    }
    // No position is included, so the total is zero seconds, which FormatDuration shows as "n/a".
    EXPECT_EQ(w.TotalTimeLabel()->text(), QStringLiteral("Total scan time: n/a"));
    EXPECT_FALSE(w.StopStirrerBox()->isEnabled());
    EXPECT_FALSE(w.CaptureBox()->isEnabled());
}

TEST_F(TurretWizardTest, DurationsAndStepsReadAsTheSummariesShow) {
    // Under a minute the seconds keep one decimal. 125 is 2×60+5, and 3725 is 3600+2×60+5; once
    // minutes appear, the seconds are whole.
    EXPECT_EQ(FTurretWizard2::FormatDuration(0), QStringLiteral("n/a"));
    EXPECT_EQ(FTurretWizard2::FormatDuration(45), QStringLiteral("45.0s"));
    EXPECT_EQ(FTurretWizard2::FormatDuration(125), QStringLiteral("2m:5s"));
    EXPECT_EQ(FTurretWizard2::FormatDuration(3725), QStringLiteral("1h:2m:5s"));

    FTurretWizard2 w(Around());
    for (int k : {0, 1, 2}) Tick(w, k, true);
    w.DwellField()->setValue(10);
    w.RepsField()->setValue(2);
    // Three positions × 10 s dwell × 2 repetitions = 60 s, which shows as "1m:0s".
    EXPECT_EQ(w.TotalTimeLabel()->text(), QStringLiteral("Total scan time: 1m:0s"));
    Tick(w, 1, false);
    Tick(w, 2, false);
    w.DwellField()->setValue(59);
    w.RepsField()->setValue(1);
    // Only position 1 is left: 1 × 59 s × 1 repetition stays under a minute.
    EXPECT_EQ(w.TotalTimeLabel()->text(), QStringLiteral("Total scan time: 59.0s"));

    // In the first row, 25% of 10000 gives 2500 per step, four steps and no remainder. In the
    // second, 30% gives 3000, and three full steps leave 1000 for a final step. The last two rows
    // pin rounding cases where the step comes out at 100 counts, not 75 or 125.
    struct Case {
        int peak, percent;
        qint32 perStep;
        qint16 steps;
        qint32 final;
        const char* summary;
    } cases[] = {
        {10000, 25, 2500, 4, 0, "4 steps of 2500 counts"},
        {10000, 30, 3000, 3, 1000, "3 steps of 3000 counts and 1 step of 1000 counts"},
        {150, 50, 100, 1, 50, "1 steps of 100 counts and 1 step of 50 counts"},   // 1.5 rounds to 2
        {250, 50, 100, 2, 50, "2 steps of 100 counts and 1 step of 50 counts"},   // 2.5 rounds to 2
    };
    // Once steps are on, each change of the peak or percent field recomputes the counts at once;
    // the loop reads them right after setValue, without any further click.
    w.StepsBox()->setChecked(true);
    w.ClickSteps();
    for (const Case& c : cases) {
        w.PeakField()->setValue(c.peak);
        w.PercentField()->setValue(c.percent);
        EXPECT_EQ(w.lCntsPerStep, c.perStep) << c.peak;
        EXPECT_EQ(w.iCntsSteps, c.steps) << c.peak;
        EXPECT_EQ(w.lCntsFinalStep, c.final) << c.peak;
        EXPECT_EQ(w.NumRepsLabel()->text(), QString::fromLatin1(c.summary));
    }
    // Stepping off again: one step of the whole peak, no summary.
    w.StepsBox()->setChecked(false);
    w.ClickSteps();
    // With steps off, the whole peak of the last case, 250, becomes the single step.
    EXPECT_EQ(w.iCntsSteps, 1);
    EXPECT_EQ(w.lCntsPerStep, 250);
    EXPECT_EQ(w.lCntsFinalStep, 0);
    EXPECT_EQ(w.NumRepsLabel()->text(), QString());
}

TEST_F(TurretWizardTest, PositionsPagesAndSetAll) {
    FTurretWizard2 w(Around());
    Tick(w, 1, true);
    Tick(w, 3, true);
    // Ticking position 4 brings its page forward.
    EXPECT_EQ(w.PositionTabs()->currentIndex(), 3);
    EXPECT_TRUE(w.PromptBox(3)->isEnabled());
    EXPECT_TRUE(w.SetAllButton(3, Q::ExBandpass)->isEnabled());
    // EmPolarProp is null, so there is nothing for its Set All to copy.
    EXPECT_FALSE(w.SetAllButton(3, Q::EmAngle)->isEnabled());   // no set-point
    // Unticking the page shown moves to the first page still enabled.
    Tick(w, 3, false);
    // Index 1 is position 2, the only position still ticked.
    EXPECT_EQ(w.PositionTabs()->currentIndex(), 1);
    EXPECT_FALSE(w.Included(4));
    // Set All reaches positions not included too, each held within its own limits.
    w.ExMonoProp(2)->Setwavelength(250.0f);
    w.EmMonoProp(3)->SetMinMaxWavelength(300, 600);
    w.EmMonoProp(2)->Setwavelength(700.0f);
    // SetAll's first argument counts from zero: index 1 copies position 2's 250 nm and 700 nm to
    // all four positions.
    w.SetAll(1, Q::ExWavelength);
    w.SetAll(1, Q::EmWavelength);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(w.ExMonoProp(n)->wavelength(), 250.0f) << n;
    EXPECT_EQ(w.EmMonoProp(1)->wavelength(), 700.0f);
    // 700 fits the emission range 300..900 for position 1, but position 3's own limit of 600
    // clamps it.
    EXPECT_EQ(w.EmMonoProp(3)->wavelength(), 600.0f);
    // The panels show the new values.
    EXPECT_DOUBLE_EQ(w.Panel(0)->Edit(UDeviceConfig::ExMonoWL)->value(), 250.0);
}

TEST_F(TurretWizardTest, OkNeedsTwoPositionsThenKeepsEverything) {
    {
        FTurretWizard2 w(Around());
        Tick(w, 0, true);
        prompt.QueueMsgBox(Ui::OK);
        // A single position is refused with a box, and the settings stay unwritten.
        EXPECT_FALSE(w.AcceptWizard());
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You need to select a minimum of two positions for a valid turret scan"));
        EXPECT_EQ(Setting(QStringLiteral("Settings\\TurretScan2"), QStringLiteral("afIncluded1")), QStringLiteral("<none>"));
        Tick(w, 2, true);
        w.PromptBox(2)->setChecked(true);
        w.ClickPrompt(2);
        // Tab index 1 selects the peak preset; fUsePeakPreset reports it, and the reopened wizard
        // shows that tab again.
        w.PresetTabs()->setCurrentIndex(1);
        w.ClickPresetTab();
        w.PeakField()->setValue(2000);
        w.ExMonoProp(3)->Setwavelength(333.0f);
        EXPECT_TRUE(w.AcceptWizard());
        EXPECT_FALSE(w.Cancel());
        EXPECT_TRUE(w.fUsePeakPreset);
        EXPECT_FALSE(w.fStirrerStop);
    }
    const QString s = QStringLiteral("Settings\\TurretScan2");
    EXPECT_EQ(Setting(s, QStringLiteral("afIncluded3")), QStringLiteral("True"));
    EXPECT_EQ(Setting(s, QStringLiteral("afIsPrompt3")), QStringLiteral("True"));
    EXPECT_EQ(Setting(s, QStringLiteral("lCntsPeak")), QStringLiteral("2000"));
    EXPECT_EQ(Setting(s, QStringLiteral("fStirrerStop")), QStringLiteral("False"));
    // No emission polariser is registered, so no emission polariser set-point is written.
    EXPECT_EQ(Setting(s, QStringLiteral("EmPol1")), QStringLiteral("<none>"));
    FTurretWizard2 again(Around());
    EXPECT_TRUE(again.Included(1));
    EXPECT_TRUE(again.Included(3));
    EXPECT_TRUE(again.IsPrompt(3));
    EXPECT_EQ(again.PresetTabs()->currentIndex(), 1);
    EXPECT_EQ(again.ExMonoProp(3)->wavelength(), 333.0f);
    // Position 1 was never changed, so it still shows device 1's 405 nm.
    EXPECT_EQ(again.ExMonoProp(1)->wavelength(), 405.0f);
}

// Alt+O in a field presses OK (here refused for want of two positions); it types no "o".
TEST_F(TurretWizardTest, AltOInAFieldPressesOK) {
    FTurretWizard2 w(Around());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The first visible, enabled spin box is the field that receives the keystroke.
    QAbstractSpinBox* field = nullptr;
    for (QAbstractSpinBox* f : w.findChildren<QAbstractSpinBox*>())
        if (f->isVisible() && f->isEnabled()) {
            field = f;
            break;
        }
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    // Comparing the text before and after shows that the Alt+O keystroke entered no character into
    // the field.
    const QString before = field->text();
    prompt.QueueMsgBox(Ui::OK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    // A mnemonic presses its button as a click shown on the screen: Qt's own short timer.
    for (int i = 0; i < 100 && prompt.Asks().empty(); ++i) QTest::qWait(10);
    ASSERT_FALSE(prompt.Asks().empty()) << "Alt+O pressed nothing";
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You need to select a minimum of two positions for a valid turret scan"));
    EXPECT_EQ(field->text(), before);
}

TEST_F(TurretWizardTest, AKeptSetPointThatCannotBeReadFallsBackToTheDevice) {
    // "not a bag" stands where position 2's excitation set-point is kept; the wizard cannot read
    // it.
    Save(QStringLiteral("Settings\\TurretScan2"), QStringLiteral("ExMono2"), QStringLiteral("not a bag"));
    FTurretWizard2 w(Around());
    ASSERT_NE(w.ExMonoProp(2), nullptr);
    EXPECT_EQ(w.ExMonoProp(2)->wavelength(), 405.0f);
    // The fallback takes the device's limits too, not only its wavelength: the maximum comes from
    // device 1's Max of 800.
    EXPECT_EQ(w.ExMonoProp(2)->MaxWavelength(), 800.0f);
}

TEST_F(TurretWizardTest, StirrerBoxesNeedAHubWithStirrersAndRemindWhenNoneRuns) {
    hub.Present = true;
    hub.Stirrers = {-1, 1, 2, 3, 4};
    FTurretWizard2 w(Around());
    EXPECT_TRUE(w.StopStirrerBox()->isEnabled());
    // Capture stays off until stopping the stirrers is ticked.
    EXPECT_FALSE(w.CaptureBox()->isEnabled());
    w.StopStirrerBox()->setChecked(true);
    w.ClickStopStirrer();
    EXPECT_TRUE(w.CaptureBox()->isEnabled());
    Tick(w, 0, true);
    Tick(w, 1, true);
    // Positions 1 and 2 are included, but only stirrer 3 runs.
    hub.Running = {3};   // not an included position
    prompt.QueueMsgBox(Ui::OK);
    // The reminder does not refuse the scan: AcceptWizard still returns true after the box.
    EXPECT_TRUE(w.AcceptWizard());
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sample Stirrers"));
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("You have selected to pause the stirrers during acquire.  ")));
    EXPECT_TRUE(w.fStirrerStop);
}

// ---- The earlier wizard and its templates

namespace {

// Every field differs per position, so a value read from the wrong line shows up. Position 3 is
// left out, position 1 is the prompt, angles run 12.5, 13.5, ..., and the presets run 0, 10, 20,
// 30 and 0, 1000, 2000, 3000.
TurretTemplate SampleTemplate() {
    TurretTemplate t;
    t.ScanStyle = 1;
    t.Reps = 7;
    t.DropPeakPreset = true;
    for (int i = 0; i < 4; ++i) {
        TurretTemplatePosition& p = t.Positions[static_cast<size_t>(i)];
        p.Included = i != 2;
        p.ExMonoPos = static_cast<qint16>(300 + i);
        p.EmMonoPos = static_cast<qint16>(400 + i);
        p.ExMopolPos = 12.5f + static_cast<float>(i);
        p.EmMopolPos = 90.25f;
        p.RTPreset = static_cast<qint16>(10 * i);
        p.PeakPreset = 1000 * i;
        p.IsPrompt = i == 0;
        p.SampleName = QStringLiteral("Sample %1").arg(i + 1);
    }
    t.SameSwitch[TurretTemplate::Dwell] = true;
    t.SameValue[TurretTemplate::Dwell] = 30;   // position 4's value, as a read gives it
    t.StopStirrer = true;
    return t;
}

} // namespace

TEST(TurretTemplateFile, RoundTripsWithPointsAndReadsCommas) {
    const TurretTemplate t = SampleTemplate();
    const QByteArray text = t.Text();
    const QList<QByteArray> lines = text.split('\n');
    // Splitting on '\n' leaves an empty piece after the final CR LF, so 65 lines give 66 pieces.
    ASSERT_EQ(lines.size(), 66);   // 65 lines, each ending CR LF
    // A true flag is written as -1.
    EXPECT_EQ(lines[3], QByteArray("-1\r"));   // position 1 included
    EXPECT_EQ(lines[6], QByteArray("12.5\r"));  // a point, whatever the locale
    EXPECT_EQ(lines[64], QByteArray("Sample 4\r"));
    TurretTemplate back;
    ASSERT_TRUE(TurretTemplate::Parse(text, back));
    // Writing the parsed template again gives the same bytes, so every field survives a round
    // trip.
    EXPECT_EQ(back.Text(), text);
    EXPECT_EQ(back.Positions[1].ExMopolPos, 13.5f);
    EXPECT_EQ(back.SameValue[TurretTemplate::Dwell], 30.0);
    // A comma reads as the decimal sign, blanks around a value are allowed, any non-zero flag is True.
    QByteArray commas = text;
    commas.replace("12.5\r", " 12,5 \r");
    // "-1" followed by position 1's 300 is its Included flag; rewriting it as "1" checks that any
    // non-zero value reads as true.
    commas.replace("-1\r\n300", "1\r\n300");
    TurretTemplate fromCommas;
    ASSERT_TRUE(TurretTemplate::Parse(commas, fromCommas));
    EXPECT_EQ(fromCommas.Positions[0].ExMopolPos, 12.5f);
    EXPECT_TRUE(fromCommas.Positions[0].Included);
}

TEST(TurretTemplateFile, FiftyFiveLinesLoadAndKeepTheTail) {
    const QList<QByteArray> lines = SampleTemplate().Text().split('\n');
    QByteArray head;
    // Only the first 55 of the 65 lines are parsed. Fields stored in the later lines, such as the
    // sample names, the prompt flags and StopStirrer, keep whatever the target already held.
    for (int i = 0; i < 55; ++i) head += lines[i] + '\n';
    TurretTemplate into;
    into.Positions[2].SampleName = QStringLiteral("Kept");
    into.Positions[3].IsPrompt = true;
    ASSERT_TRUE(TurretTemplate::Parse(head, into));
    EXPECT_EQ(into.Reps, 7);
    EXPECT_EQ(into.Positions[2].SampleName, QStringLiteral("Kept"));
    EXPECT_TRUE(into.Positions[3].IsPrompt);
    EXPECT_FALSE(into.StopStirrer);
    // Fewer lines, or a line that is no number, refuse the file and change nothing.
    QByteArray shorter;
    for (int i = 0; i < 54; ++i) shorter += lines[i] + '\n';
    QString why;
    // One line short of 55 is refused, and the reason gives the count it found.
    EXPECT_FALSE(TurretTemplate::Parse(shorter, into, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("54 lines")));
    QByteArray bad = head;
    bad.replace("12.5", "twelve");
    EXPECT_FALSE(TurretTemplate::Parse(bad, into, &why));
    EXPECT_EQ(why, QStringLiteral("line 7 holds no number the template can take"));
    // The failed parses left the target untouched.
    EXPECT_EQ(into.Positions[2].SampleName, QStringLiteral("Kept"));
    // An empty text is refused as well.
    EXPECT_FALSE(TurretTemplate::Parse(QByteArray(), into));
}

TEST_F(TurretWizardTest, EarlierWizardChecksItsValuesAndShowsOnePositionAtATime) {
    FTurretWizard w(FTurretWizard::Surroundings{&devices, &hub});
    prompt.QueueMsgBox(Ui::OK);
    // With no position included, the first check refuses the settings.
    EXPECT_FALSE(w.AcceptSettings());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You have not included any sample positions in the scan."));
    // Position 1 with its presets, position 2 shown with both presets 0: refused.
    w.IncludedBox()->setChecked(true);
    w.ClickIncluded();
    w.DwellField()->setValue(20);
    // The wizard shows one position at a time. ChoosePosition counts from zero, so this opens
    // position 2, while rtpreset(1) still reports position 1's dwell of 20.
    w.ChoosePosition(1);
    w.IncludedBox()->setChecked(true);
    w.ClickIncluded();
    EXPECT_FALSE(w.PeakFrameEnabled());
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.AcceptSettings());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must enter a value for at least one of the acquisition presets."));
    EXPECT_EQ(w.rtpreset(1), 20);
    w.PeakField()->setValue(500);
    EXPECT_TRUE(w.PeakFrameEnabled());
    // An unregistered device's field and switch are off.
    EXPECT_FALSE(w.MopolField(1)->isEnabled());
    EXPECT_FALSE(w.SameBox(TurretTemplate::EmMopol)->isEnabled());
    // Accepting stores the settings in "Settings\TurretScan", a different section from the one the
    // newer wizard uses.
    EXPECT_TRUE(w.AcceptSettings());
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TurretScan"), QStringLiteral("PeakPresetPos2")), QStringLiteral("500"));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\TurretScan"), QStringLiteral("Included2")), QStringLiteral("True"));
}

TEST_F(TurretWizardTest, EarlierWizardSavesAndLoadsTemplatesAndReplacesOnlyWhenItWrites) {
    const QString folder = QDir(home.Path()).filePath(QStringLiteral("templates"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("setup.tpf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old template");
    }
    FTurretWizard w(FTurretWizard::Surroundings{&devices, &hub});
    w.IncludedBox()->setChecked(true);
    w.ClickIncluded();
    w.MonoField(0)->setValue(450);
    w.DwellField()->setValue(15);
    // The replace question answered No: the old file stays.
    prompt.QueueSaveFile(path);
    // A replace dialog closed as rejected counts as No.
    prompt.QueueModal(int(QDialog::Rejected));
    w.SaveTemplate();
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old template"));
    check.close();
    // Yes: the new template replaces it whole.
    prompt.QueueSaveFile(path);
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FFileReplace&>(d).ButtonClick(0);
        return int(QDialog::Accepted);
    });
    w.SaveTemplate();
    TurretTemplate saved;
    ASSERT_TRUE(TurretTemplate::Read(path, saved));
    EXPECT_EQ(saved.Positions[0].ExMonoPos, 450);
    EXPECT_EQ(saved.Positions[0].RTPreset, 15);
    // After the write, the folder holds only the template itself.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("setup.tpf")});   // no temporary left

    FTurretWizard other(FTurretWizard::Surroundings{&devices, &hub});
    // The load happens while position 3 is shown; the checks that follow look at position 1, so a
    // load fills every position, not only the one on screen.
    other.ChoosePosition(2);
    prompt.QueueOpenFile(path);
    other.LoadTemplate();
    other.ChoosePosition(0);
    EXPECT_TRUE(other.IncludedBox()->isChecked());
    EXPECT_EQ(other.MonoField(0)->value(), 450);
    EXPECT_EQ(other.DwellField()->value(), 15);
    // A file that is no template is refused with a box and changes nothing.
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Two lines fall far short of the 55 a template needs.
    junk.write("1\r\n2\r\n");
    junk.close();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    other.LoadTemplate();
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Load Template Parameters"));
    // After the refused load, position 1 still shows the 450 loaded before.
    EXPECT_EQ(other.MonoField(0)->value(), 450);
}
