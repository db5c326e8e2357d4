// A scan's steps as they write the settings, on the shipped instruments: each point of a
// steady-state scan and each acquisition of a TRES, turret, temperature or sequential scan or of
// a map is one write of the settings file, made once its drives stand where the step counts and
// before the card counts, so the file holds where the drives are while the card counts there.
#include "AppPaths.h"
#include "CDAQCard.h"
#include "CRegistry.h"
#include "EndToEnd.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "FSSParams.h"
#include "FScanTCSPCWiz.h"
#include "ScriptedWizards.h"
#include "FTRESWizard.h"
#include "Hive.h"
#include "Registry.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include "ScanParamsDialog.h"
#include "TresScreenshot.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>
#include <map>

namespace {

namespace K = MeasurementCaptions;

class ScanWrites : public EndToEnd {
protected:
    void TearDown() override {
        Reg::Hive::SetBeforeReplace(nullptr);
        EndToEnd::TearDown();
    }
    // From now on, the step under way at each write of the settings file while a run holds the
    // program (the parameters' or the wizard's OK before it is a write of its own).
    void CountWrites(std::function<int()> step) {
        Reg::Hive::SetBeforeReplace([this, step = std::move(step)] {
            if (MGlobals::fSystemBusy) ++writesIn[step()];
        });
    }
    int Writes() const {
        int n = 0;
        for (const auto& [step, count] : writesIn) n += count;
        return n;
    }
    // "step: writes" for each step that wrote, as a failure shows them.
    std::string Each() const {
        std::string text;
        for (const auto& [step, count] : writesIn) text += std::to_string(step) + ": " + std::to_string(count) + "  ";
        return text;
    }

    // The shipped instrument in the anisotropy mode, its sample lit.
    void StartAnisotropy() {
        Launch(QStringLiteral("SimulatedInstrument.reg"));
        if (HasFatalFailure()) return;
        ChooseMode(K::Anisotropy);
        if (HasFatalFailure()) return;
        LightTheSample();
    }

    // The mode's row of the end-to-end program, run as it runs there.
    void RunAsEveryModeTestDoes(const QString& caption) {
        const EndToEndMode* mode = FindEndToEndMode(caption);
        ASSERT_NE(mode, nullptr);
        mode->Run(*this);
    }
    // From now on, each write of the settings file while a run holds the program counted by the
    // card's starts so far: n while the card counts its n-th acquisition, 100 + n after it.
    void CountWritesByCardStarts() {
        const qsizetype before = LogLinesWith(kCardStarted).size();
        CountWrites([this, before] {
            const int starts = int(LogLinesWith(kCardStarted).size() - before);
            return window->DAQCard && window->DAQCard->IsRunning() ? starts : 100 + starts;
        });
    }
    const QString kCardStarted = QStringLiteral("* DAQCard - acquire started");

    std::map<int, int> writesIn;
};

TEST_F(ScanWrites, ASteadyStateScanOfFifteenPointsWritesOnceAPoint) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::SteadyState);
    if (HasFatalFailure()) return;
    prompt.QueueModal([](QDialog& d) {
        auto& p = DialogAs<FSSParams>(d);
        p.ChooseMono(1);   // the emission monochromator
        p.cwStartWL->setValue(400);
        p.cwStopWL->setValue(540);
        p.cwIncWL->setValue(10);
        return p.Apply() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    IDevices* devices = window->Instruments ? window->Instruments->Devices() : nullptr;
    ASSERT_NE(devices, nullptr);
    // A point is known by the wavelength the emission monochromator stands at.
    CountWrites([devices] { return int(devices->Pos(2)); });
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(RunUntil([] { return !MGlobals::fSystemBusy; }, 600000)) << "the scan never ended";
    for (int nm = 400; nm <= 540; nm += 10) EXPECT_EQ(writesIn[nm], 1) << nm << " nm; " << Each();
    EXPECT_EQ(Writes(), 15) << Each();
}

// Decays alone, and a matched prompt at each wavelength: the turret then takes the scatterer
// and the sample in turn, the emission monochromator goes to the prompt's wavelength and back,
// and the card's presets change from the prompt's to the decay's at every acquisition.
TEST_F(ScanWrites, ATresScanOfNineWavelengthsWritesOnceAnAcquisition) {
    struct Case {
        const char* what;
        bool prompts;
        int acquisitions;
    };
    for (const Case& c : {Case{"decays alone", false, 9}, Case{"a prompt at each wavelength", true, 18}}) {
        SCOPED_TRACE(c.what);
        writesIn.clear();
        if (!window) Launch(QStringLiteral("SimulatedInstrument.reg"));
        if (HasFatalFailure()) return;
        ChooseMode(K::TRES, [](EndToEnd& t) { t.prompt.QueueModal(int(QDialog::Accepted)); });   // the instructions
        if (HasFatalFailure()) return;
        LightTheSample();
        runFile = QDir(home.Path()).filePath(QStringLiteral("tres-%1.evq").arg(c.acquisitions));
        prompt.QueueModal([prompts = c.prompts](QDialog& d) {
            auto& w = DialogAs<FTRESWizard>(d);
            if (prompts) {
                w.chkPromptReqd->click();
                w.optPromptMode[1]->click();   // "Multiple, matched prompts"
                w.cwPromptWavelength->setValue(350);
                w.chkRTPresetPrompt->setChecked(true);
                w.cwRTPresetPrompt->setValue(2);
                w.cwPromptPos->setValue(2);
                w.cwDecayPos->setValue(1);
            }
            return TresScreenshot::AnswerScanWizard(w, 420, 500, 10);
        });
        prompt.QueueSaveFile(runFile);
        prompt.QueueMsgBox(Ui::OK);   // how it ended
        // An acquisition is known by the curves the tree holds once it has begun.
        CountWrites([this] {
            int curves = 0;
            for (int n = 1; n <= 9; ++n)
                for (const char* kind : {"PROMPT", "DECAY"})
                    if (Node(QString::fromLatin1(kind) + QString::number(n)) != 0) ++curves;
            return curves;
        });
        Click(QStringLiteral("WIZARD"));
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement compete."));
        EXPECT_NE(Node(QStringLiteral("DECAY9")), 0);
        EXPECT_EQ(Node(QStringLiteral("PROMPT9")) != 0, c.prompts);
        for (int n = 1; n <= c.acquisitions; ++n) EXPECT_EQ(writesIn[n], 1) << "acquisition " << n << "; " << Each();
        EXPECT_EQ(Writes(), c.acquisitions) << Each();
    }
}

// The anisotropy G-factor cycle: the optics' set-up, then each acquisition (its presets, the
// polarisers' turn and the card's start) one write, not one a value.
TEST_F(ScanWrites, AnAnisotropyCycleWritesOnceForItsSetUpAndOnceAnAcquisition) {
    StartAnisotropy();
    if (HasFatalFailure()) return;
    prompt.QueueModal([](QDialog& d) {
        auto& w = DialogAs<FAniGFactorWizard>(d);
        w.cwNumCycles->setValue(1);
        w.cwRunTime->setValue(1);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);   // "G-Factor measurement complete."
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] {
        if (MGlobals::fSystemBusy) ++writes;
    });
    Click(QStringLiteral("GFactors"));
    ASSERT_TRUE(RunUntil([this] { return prompt.LastAsk().Text == QStringLiteral("G-Factor measurement complete."); }))
        << "the cycle never ended";
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 3);
}

// The anisotropy prompt's start from its item: the wizard's Start is a write of its own, then
// the polarisers' and optics' moves, the card's presets and its start are one.
TEST_F(ScanWrites, AnAnisotropyPromptsStartIsOneWriteAfterItsWizards) {
    StartAnisotropy();
    if (HasFatalFailure()) return;
    prompt.QueueModal([](QDialog& d) {
        auto& w = DialogAs<FAniPromptWizard>(d);
        w.cwAniPeakCounts->setValue(50);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    Click(QStringLiteral("Plot-1"));
    Reg::Hive::SetBeforeReplace(nullptr);
    ASSERT_NE(window->DAQCard, nullptr);
    EXPECT_TRUE(window->DAQCard->IsRunning());
    EXPECT_LE(writes, 2);
    prompt.QueueMsgBox(Ui::OK);   // "Peak preset reached, acquisition has stopped"
    CDAQCard* card = window->DAQCard;
    ASSERT_TRUE(RunUntil([card] { return !card->IsRunning(); })) << "the prompt's peak preset was never reached";
}

// A card-driven run's Start, and its restart that goes on from the item's real and live time:
// the card's start records are one write.
TEST_F(ScanWrites, ALifetimeStartAndItsRestartAreOneWriteEach) {
    Launch(QStringLiteral("SimulatedInstrument.reg"), [] {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 1);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), 0);
    });
    if (HasFatalFailure()) return;
    ChooseMode(K::Lifetime);
    if (HasFatalFailure()) return;
    LightTheSample();
    Click(QStringLiteral("Plot-2"));
    CDAQCard* card = window->DAQCard;
    ASSERT_NE(card, nullptr);
    for (const char* which : {"the start", "the restart"}) {
        SCOPED_TRACE(which);
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        window->DispatchTool(QStringLiteral("Start"));
        Reg::Hive::SetBeforeReplace(nullptr);
        ASSERT_TRUE(card->IsRunning());
        EXPECT_EQ(writes, 1);
        prompt.QueueMsgBox(Ui::OK);   // "Run time preset reached, acquisition has stopped"
        ASSERT_TRUE(RunUntil([card] { return !card->IsRunning(); })) << "the run-time preset was never reached";
    }
}

// A series with "Disable Brevita while moving" ticked, as shipped: the hub's sync is set internal
// before each scan and external after it, so every step after the first ends as it began and
// writes nothing; the series writes where a value really changed (the sync left external
// before it, set internal in its first step), and a second series alike writes nothing at all.
TEST_F(ScanWrites, ASequentialSeriesWritesOnlyTheStepsThatChangeAValue) {
    Launch(QStringLiteral("SimulatedCounterBoard.reg"), [] {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("KVHub\\Brevita"), QStringLiteral("SyncInternal"), QStringLiteral("False"));
    });
    if (HasFatalFailure()) return;
    constexpr int kScans = 5;
    struct Series {
        const char* What;
        std::map<int, int> Writes;   // by step, as CountWritesByCardStarts counts them
    };
    const Series series[] = {
        {"the first series: its first step sets the sync internal", {{1, 1}}},
        {"the same series again: nothing changes", {}},
    };
    int run = 0;
    for (const Series& c : series) {
        SCOPED_TRACE(c.What);
        ChooseMode(K::SequentialTCSPC);   // a new measurement
        if (HasFatalFailure()) return;
        if (run == 0) LightTheSample();
        writesIn.clear();
        runFile = QDir(home.Path()).filePath(QStringLiteral("series-%1.evq").arg(++run));
        prompt.QueueModal([](QDialog& d) { return AnswerSequentialWizard(DialogAs<FScanTCSPCWiz>(d), 1.0, kScans); });
        prompt.QueueSaveFile(runFile);
        prompt.QueueMsgBox(Ui::OK);   // "Scan complete."
        const int flipsBefore = LogLinesWith(QStringLiteral("CKVHub.[Let].BVSyncInternal: Brevita sync set to")).size();
        CountWritesByCardStarts();
        Click(QStringLiteral("Plot-1"));
        Reg::Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan complete."));
        // The hub was told each time: internal before each scan and after the series, external after each scan.
        EXPECT_EQ(LogLinesWith(QStringLiteral("CKVHub.[Let].BVSyncInternal: Brevita sync set to")).size() - flipsBefore, 2 * kScans + 1 + 1);
        std::map<int, int> wrote;
        for (const auto& [step, count] : writesIn)
            if (count != 0) wrote[step] = count;
        EXPECT_EQ(wrote, c.Writes) << Each();
        EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("KVHub\\Brevita"), QStringLiteral("SyncInternal"), QString()),
                  QStringLiteral("True"));
        // The file holds it so, not only this run.
        quint32 type = 0;
        QByteArray data;
        ASSERT_EQ(AppPaths::Registry().QueryFileValue(Reg::HKEY_LOCAL_MACHINE,
                                                      QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub\\Brevita"),
                                                      QStringLiteral("SyncInternal"), &type, &data),
                  Reg::ERROR_SUCCESS);
        EXPECT_TRUE(CRegistry::SameStored(CRegistry::TextToStore(QStringLiteral("True")), type, data));
    }
}

// Four turret positions, each a move of the turret, the card's presets and its start: one write
// a position, and one for the turret's return at the end.
TEST_F(ScanWrites, ATurretScanWritesOnceAPosition) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::TurretScan, [](EndToEnd& t) { FindEndToEndMode(K::TurretScan)->SetUp(t); });
    if (HasFatalFailure()) return;
    IDevices* devices = window->Instruments ? window->Instruments->Devices() : nullptr;
    ASSERT_NE(devices, nullptr);
    LightTheSample();
    CountWritesByCardStarts();
    RunAsEveryModeTestDoes(K::TurretScan);
    Reg::Hive::SetBeforeReplace(nullptr);
    for (int position = 1; position <= 4; ++position) EXPECT_EQ(writesIn[position], 1) << "position " << position << "; " << Each();
    EXPECT_EQ(writesIn[104], 1) << "the turret's return; " << Each();
    EXPECT_EQ(Writes(), 4 + 1) << Each();
    EXPECT_EQ(int(devices->Pos(MGlobals::EDeviceFunctionValues::SampleTurret)), 1);
}

// A temperature scan's Start: the wizard's Start is a write of its own (as every wizard's), then
// the target temperature, the card's presets and its start are one write, made as the card
// begins to count.
TEST_F(ScanWrites, ATemperatureScansStartIsOneWriteAfterItsWizard) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::TempScan);
    if (HasFatalFailure()) return;
    // The scan's writes (the wizard's Start comes before the scan holds the program) up to the
    // one made as the card first counts.
    int writes = 0, atFirstCount = -1;
    Reg::Hive::SetBeforeReplace([this, &writes, &atFirstCount] {
        if (!MGlobals::fSystemBusy) return;
        ++writes;
        if (atFirstCount < 0 && window->DAQCard && window->DAQCard->IsRunning()) atFirstCount = writes;
    });
    RunAsEveryModeTestDoes(K::TempScan);
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(atFirstCount, 1) << "the target, the presets and the card's start in the scan's first step";
}

// A temperature scan writes once a temperature at most: the target it sets is written before
// the wait for it (or, with no wait, as the card first counts), and a step whose presets and
// positions end as the file holds them writes nothing more; the parking and the end follow.
TEST_F(ScanWrites, ATemperatureScanWritesOnceATemperatureAtMost) {
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::TempScan);
    if (HasFatalFailure()) return;
    CountWritesByCardStarts();
    RunAsEveryModeTestDoes(K::TempScan);
    Reg::Hive::SetBeforeReplace(nullptr);
    const qsizetype temperatures = LogLinesWith(kCardStarted).size();
    ASSERT_GE(temperatures, 2);
    // Step n's writes: those made after card start n - 1 ended and while card n counts.
    for (int n = 1; n <= temperatures; ++n)
        EXPECT_LE(writesIn[100 + n - 1] + writesIn[n], 1) << "temperature " << n << "; " << Each();
    EXPECT_EQ(writesIn[1] + writesIn[100], 1) << "the first, with the wizard's values; " << Each();
    // Then the parking target before its wait, and the run's end.
    EXPECT_LE(writesIn[100 + temperatures], 2) << Each();
}

// Entering Lifetime sets the card's presets it keeps for the mode: one write of the settings.
TEST_F(ScanWrites, EnteringLifetimeIsOneWrite) {
    Launch(QStringLiteral("SimulatedInstrument.reg"), [] {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 3);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), 500);
    });
    if (HasFatalFailure()) return;
    int writes = 0;
    ChooseMode(K::Lifetime, [&writes](EndToEnd&) { Reg::Hive::SetBeforeReplace([&writes] { ++writes; }); });
    Reg::Hive::SetBeforeReplace(nullptr);
    ASSERT_NE(window->DAQCard, nullptr);
    EXPECT_EQ(window->DAQCard->rtpreset(), 3);
    EXPECT_EQ(window->DAQCard->PeakPreset(), 500);
    EXPECT_EQ(writes, 1);
}

// A map of six points without a prompt: the card's presets and its start are one write a point,
// and nothing is written between the points.
TEST_F(ScanWrites, AMapWritesOnceAPoint) {
    // The card's presets stand elsewhere before the map: its first point sets both.
    Launch(QStringLiteral("SimulatedMicroscope.reg"), [] {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 7);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("PeakPreset"), 123);
    });
    if (HasFatalFailure()) return;
    ChooseMode(K::TCSPCMapping);
    if (HasFatalFailure()) return;
    const qsizetype startsBefore = LogLinesWith(kCardStarted).size();
    CountWritesByCardStarts();
    RunAsEveryModeTestDoes(K::TCSPCMapping);
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(LogLinesWith(kCardStarted).size() - startsBefore, 6);
    // The first point's presets and card start; a later point writes what it changed, if anything.
    EXPECT_EQ(writesIn[1], 1) << Each();
    for (int point = 2; point <= 6; ++point) EXPECT_LE(writesIn[point], 1) << "point " << point << "; " << Each();
    for (int between = 100; between <= 105; ++between) EXPECT_EQ(writesIn[between], 0) << "before point " << between - 99 << "; " << Each();
}

} // namespace
