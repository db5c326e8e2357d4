// The temperature scan against the recording context, a modelled temperature controller and a
// simulated card, on the program's fake clock: the ramp's targets and items, the waits and the
// latency, the stability question, Stop ending only the current acquisition, Quit skipping the
// parking, a refused target and a wait that runs out stopping the scan plainly, and the item
// view that starts it.
#include "CTreeItem.h"
#include "CXBox.h"
#include "Clock.h"
#include "TestHome.h"
#include "FTempLatencyWait.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "ITempControl.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "TempScanMode.h"
#include "VersionInfo.h"
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <deque>
#include <set>
#include <gtest/gtest.h>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QSpinBox>

namespace {

// The sample's temperature follows the target 2 degrees a reading, unless a test reads it
// otherwise.
class ModelTempControl : public AbsentTempControl {
public:
    float Temperature = 20.0f;
    float Target = 20.0f;
    bool Polling = true;
    bool Raise = true;
    QStringList Calls;
    std::function<std::optional<float>()> Reading;
    std::set<qint32> Refused;

    bool InitOK() const override { return true; }
    qint32 MinTemp() const override { return -20; }
    qint32 MaxTemp() const override { return 90; }
    float TargetTemp() const override { return Target; }
    bool PollEnabled() const override { return Polling; }
    void SetPollEnabled(bool on) override {
        Calls << QStringLiteral("Poll %1").arg(on);
        Polling = on;
    }
    bool RaiseTargetEvent() const override { return Raise; }
    void SetRaiseTargetEvent(bool on) override { Raise = on; }
    bool SetTargetTemp(float t) override {
        Calls << QStringLiteral("Target %1").arg(t);
        if (Refused.count(static_cast<qint32>(t))) return false;
        Target = t;
        return true;
    }
    std::optional<float> CurrentTemp() override {
        if (Reading) return Reading();
        if (Temperature < Target) Temperature = std::min(Target, Temperature + 2.0f);
        if (Temperature > Target) Temperature = std::max(Target, Temperature - 2.0f);
        return Temperature;
    }
};

// Answers the scan's boxes and drives its dialogs: the waits tick on the fake clock until they
// end, the wizard starts with what the test put in, the stability box answers from a queue.
class TempScanPrompt : public Ui::Prompt {
public:
    // Set in SetUp; every wait dialog's tick advances this clock, so timing follows the program's
    // fake clock and not real time.
    FakeClock* ClockToMove = nullptr;
    QStringList Shown;   // "Box <text>", "FTempWait", "FTempLatencyWait <banner>", "FTempWizard", "CXBox"
    // An empty queue answers 1, which is Continue, so a test that never fills it accepts an
    // unstable temperature each time.
    std::deque<int> BoxAnswers;          // the stability box's buttons (1, 2, 3)
    // Returning false here, or StartScan refusing the fields, rejects the wizard; StartScan is
    // called only after this returns true.
    std::function<bool(FTempWizard&)> Wizard;   // True: Start
    // Runs once before the first tick of each FTempWait, so a test can arm readings that apply to
    // that wait alone.
    std::function<void(FTempWait&)> OnWait;

    // Records the text and always answers OK, so completion and error boxes never change the
    // scan's course; Boxes() picks these out by their "Box " prefix.
    int MsgBox(const QString& text, int, const QString&) override {
        Shown << QStringLiteral("Box ") + text;
        return Ui::OK;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> OpenFile(const Ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(const Ui::FileRequest&) override { return std::nullopt; }
    // Each known dialog is driven synchronously instead of by an event loop: the fake clock moves
    // one tick, then Tick is called, until Finished, capped at 100000 ticks so a wait that never
    // ends cannot hang the test.
    int ShowModal(QDialog& dialog) override {
        if (auto* wait = dynamic_cast<FTempWait*>(&dialog)) {
            Shown << QStringLiteral("FTempWait");
            if (OnWait) OnWait(*wait);
            for (int i = 0; i < 100000 && !wait->Finished(); ++i) {
                ClockToMove->AdvanceMs(FTempWait::TickMs);
                wait->Tick();
            }
            // A wait that ends without Cancel, whether at the target or by running out, is
            // answered Accepted.
            return wait->Cancel() ? QDialog::Rejected : QDialog::Accepted;
        }
        if (auto* latency = dynamic_cast<FTempLatencyWait*>(&dialog)) {
            // The latency wait is started here and its banner recorded, then ended by the same
            // fake-clock loop; it is always answered Accepted.
            latency->Start();
            Shown << QStringLiteral("FTempLatencyWait ") + latency->Banner()->text();
            for (int i = 0; i < 100000 && !latency->Finished(); ++i) {
                ClockToMove->AdvanceMs(FTempLatencyWait::TickMs);
                latency->Tick();
            }
            return QDialog::Accepted;
        }
        if (auto* wizard = dynamic_cast<FTempWizard*>(&dialog)) {
            Shown << QStringLiteral("FTempWizard");
            if (Wizard && Wizard(*wizard) && wizard->StartScan()) return QDialog::Accepted;
            wizard->reject();
            return QDialog::Rejected;
        }
        if (auto* box = dynamic_cast<CXBoxDialog*>(&dialog)) {
            Shown << QStringLiteral("CXBox ") + box->Text();
            // The front answer is used and removed; for example BoxAnswers {3, 2} gives Ignore
            // (Try Again) to the first box and Retry (Quit) to the second.
            const int answer = BoxAnswers.empty() ? 1 : BoxAnswers.front();
            if (!BoxAnswers.empty()) BoxAnswers.pop_front();
            // Buttons Abort/Retry/Ignore carry Continue/Quit/Try Again.
            return answer == 1 ? Ui::Abort : answer == 2 ? Ui::Retry : Ui::Ignore;
        }
        // Any other dialog type fails the test rather than passing silently.
        ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
        return QDialog::Rejected;
    }
};

// One snapshot per card run, taken inside WhileRunning: the current item's text, both presets and
// the controller's target at that moment.
struct TempAcquisition {
    QString Text;
    qint32 RTPreset, PeakPreset;
    float Target;
};

class TempScanTest : public ::testing::Test {
protected:
    // The clock and the prompt are installed globally before any mode runs; TearDown removes both
    // so later tests do not reach this fixture's objects.
    void SetUp() override {
        Clock::Install(&clock);
        prompt.ClockToMove = &clock;
        Ui::Prompt::Install(&prompt);
        rig.Objects.Answer.TempControl = &tc;
        rig.UseDialogOwner();
        rig.UseCard(99);
        // Stands in for one card run: it records the acquisition, moves the clock 1 s, runs the
        // test's hook, then clears CardRunningValue so the run ends after a single pass; the hook
        // runs first so it can set the card running again.
        rig.Context.WhileRunning = [this] {
            const qint32 h = rig.Context.TreeStateValue.hCurrentItem;
            acquisitions.push_back({rig.Tree.Text(h), rig.Card->rtpreset(), rig.Card->PeakPreset(), tc.Target});
            clock.AdvanceMs(1000);
            if (DuringAcquisition) DuringAcquisition();
            rig.Context.CardRunningValue = false;
        };
    }
    void TearDown() override {
        Ui::Prompt::Install(nullptr);
        Clock::Install(nullptr);
    }
    // The mode set up, then the placeholder clicked with the wizard's fields as given.
    void Run(int start, int stop, int inc, double latency = 0, int parking = 20) {
        // The wizard lambda copies the arguments because it runs later, inside ItemClick; RT
        // preset is on at 7 and peak preset off, which is why each acquisition records 7 and 0.
        mode.Init(QStringLiteral("TCSPC Temperature Scan"), 0);
        prompt.Wizard = [=](FTempWizard& w) {
            w.StartField()->setValue(start);
            w.StopField()->setValue(stop);
            w.IncField()->setValue(inc);
            w.RTPresetBox()->setChecked(true);
            w.ClickRTPreset();
            w.RTPresetField()->setValue(7);
            w.PeakPresetBox()->setChecked(false);
            w.ClickPeakPreset();
            w.LatencyField()->setValue(latency);
            w.ParkingField()->setValue(parking);
            return true;
        };
        // Held weakly before the click so the test can see the placeholder's item freed once the
        // scan replaces it.
        placeholderItem = rig.Keeper.ItemData(rig.Tree.HandleByKey(QStringLiteral("Plot-1")));
        mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    }
    // Readings at the target only inside a wait (FTempWait's first tick), off it elsewhere.
    void UnstableAfterEachWait(float off) {
        // Only the one reading armed by OnWait returns the target, which lets the wait end; every
        // later reading is off by the given amount. For example, with off 0.5 and target 20, the
        // wait reads 20 and the stability check reads 20.5.
        tc.Reading = [this, off]() -> std::optional<float> {
            if (settledReads > 0) {
                --settledReads;
                return tc.Target;
            }
            return tc.Target + off;
        };
        prompt.OnWait = [this](FTempWait&) { settledReads = 1; };
    }
    QStringList Texts() const {
        QStringList out;
        for (const TempAcquisition& a : acquisitions) out << a.Text;
        return out;
    }
    QStringList Boxes() const { return prompt.Shown.filter(QRegularExpression(QStringLiteral("^Box "))); }

    TestHome home;
    FakeClock clock;
    TempScanPrompt prompt;
    ModelTempControl tc;
    ModeRig rig;
    // Built on mode-table row 11, which the Init test checks as the mode's Number.
    TempScanMode mode{rig.Context, ModeTable::RowOf(11)};
    std::vector<TempAcquisition> acquisitions;
    std::function<void()> DuringAcquisition;
    std::weak_ptr<CTreeItem> placeholderItem;
    int settledReads = 0;
};

} // namespace

// Targets step from start toward stop and drop any value past it: 20 to 32 by 5 gives 20, 25 and
// 30, since 35 would pass 32. Equal start and stop with step 0 gives the single value.
TEST(TempScanTargets, StepsUpDownAndEndBeforePassingTheStop) {
    EXPECT_EQ(TempScanMode::Targets(20, 40, 5), (std::vector<qint32>{20, 25, 30, 35, 40}));
    EXPECT_EQ(TempScanMode::Targets(40, 20, 5), (std::vector<qint32>{40, 35, 30, 25, 20}));
    EXPECT_EQ(TempScanMode::Targets(20, 32, 5), (std::vector<qint32>{20, 25, 30}));
    EXPECT_EQ(TempScanMode::Targets(25, 25, 0), (std::vector<qint32>{25}));
    EXPECT_EQ(TempScanMode::Targets(20, 30, 10), (std::vector<qint32>{20, 30}));
}

TEST_F(TempScanTest, InitBuildsTheRootAndThePlaceholderAndClearsTheAddedPrompt) {
    // Preset to true so the test shows that Init clears it.
    rig.Context.ScanStateValue.fTempScanPromptAdded = true;
    mode.Init(QStringLiteral("TCSPC Temperature Scan"), 0);
    EXPECT_EQ(mode.Number(), 11);
    EXPECT_FALSE(rig.Context.ScanStateValue.fTempScanPromptAdded);
    EXPECT_FALSE(mode.TempScanDone());
    const qint32 root = rig.Tree.HandleByKey(QStringLiteral("ROOT"));
    EXPECT_EQ(rig.Tree.Text(root), QStringLiteral("TCSPC/Temp Scan"));
    EXPECT_EQ(rig.Tree.Tag(root), QStringLiteral("1"));
    const qint32 placeholder = rig.Tree.HandleByKey(QStringLiteral("Plot-1"));
    EXPECT_EQ(rig.Tree.Text(placeholder), QStringLiteral("Click here to begin"));
    // Bold and red, so that it reads as the thing to click.
    EXPECT_TRUE(rig.Tree.Bold(placeholder));
    EXPECT_EQ(rig.Tree.ForeColor(placeholder), 255u);
    EXPECT_EQ(rig.Context.TreeStateValue.hCurrentItem, root);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitHardwareTree")));
}

TEST_F(TempScanTest, ARampAcquiresOneDecayPerTemperatureAndParks) {
    Run(20, 40, 5);
    // With targets 20 to 40 by 5 and the default parking of 20, the waits are for 25, 30, 35, 40
    // and the park at 20; the first target needs none because the model starts at 20.
    EXPECT_TRUE(mode.TempScanDone());
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Temp Decay 1 [20 degC]"), QStringLiteral("Temp Decay 2 [25 degC]"),
                                    QStringLiteral("Temp Decay 3 [30 degC]"), QStringLiteral("Temp Decay 4 [35 degC]"),
                                    QStringLiteral("Temp Decay 5 [40 degC]")}));
    for (const TempAcquisition& a : acquisitions) {
        EXPECT_EQ(a.RTPreset, 7);
        EXPECT_EQ(a.PeakPreset, 0);
        // Acquired at its own temperature.
        EXPECT_EQ(QStringLiteral("[%1 degC]").arg(a.Target), a.Text.mid(a.Text.indexOf(QLatin1Char('['))));
    }
    // 20 was already there (only the target is written); each further step and the parking waited.
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("FTempWait")).size(), 5);
    EXPECT_TRUE(prompt.Shown.filter(QStringLiteral("FTempLatencyWait")).isEmpty());
    // The last target written is the parking value, Run's default of 20.
    EXPECT_EQ(tc.Target, 20.0f);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Box Temperature scan complete.")});
    // The polling was off during every wait and comes back; TargetReached events come back.
    EXPECT_TRUE(tc.Polling);
    EXPECT_TRUE(tc.Raise);
    EXPECT_EQ(rig.Tree.Image(rig.Tree.HandleByKey(QStringLiteral("Plot-5"))), QStringLiteral("TICK"));
    EXPECT_EQ(rig.Tree.Tag(rig.Tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("5"));
    // The placeholder went with its item.
    EXPECT_TRUE(placeholderItem.expired());
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("PanelPicture TEMP TEMP_RED Current water temperature (°C)")));
}

TEST_F(TempScanTest, TheRampEndsBeforePassingTheStopTemperature) {
    Run(20, 32, 5);
    EXPECT_EQ(Texts().size(), 3);
    EXPECT_EQ(Texts().last(), QStringLiteral("Temp Decay 3 [30 degC]"));
}

// Targets 20, 22 and 24 each get a half-minute latency pause before their acquisition.
TEST_F(TempScanTest, LatencyPausesBeforeEachAcquisition) {
    Run(20, 24, 2, 0.5);
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("FTempLatencyWait Waiting for 0.5 minutes...")).size(), 3);
    EXPECT_EQ(acquisitions.size(), 3u);
}

TEST_F(TempScanTest, StopEndsOnlyTheCurrentAcquisition) {
    // On the third run the hook calls Stop, expecting BarOnly, and marks the card running again,
    // as a real card would still be running.
    int n = 0;
    DuringAcquisition = [&] {
        if (++n == 3) {
            EXPECT_EQ(mode.Stop(), Mode::StopEnd::BarOnly);
            rig.Context.CardRunningValue = true;
        }
    };
    // Wraps a copy of the fixture's run: once a stop is requested the card stays running until the
    // scan itself stops it, so StopDAQCard is traced once and the ramp still reaches all five
    // targets.
    rig.Context.WhileRunning = [this, inner = rig.Context.WhileRunning, &n]() mutable {
        if (mode.StopRequested()) return;   // the card runs until the scan stops it
        inner();
        if (mode.StopRequested()) rig.Context.CardRunningValue = true;
    };
    Run(20, 40, 5);
    EXPECT_EQ(acquisitions.size(), 5u);
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("StopDAQCard")).size(), 1);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Stopping acquire... raised HIREDLED")));
    EXPECT_FALSE(mode.StopRequested());
    // After the ramp Stop is the card's own.
    rig.Context.Trace.clear();
    // Once the ramp is over, the stop request is cleared and Stop only stops the card.
    EXPECT_EQ(mode.Stop(), Mode::StopEnd::Full);
    EXPECT_EQ(rig.Context.Trace, QStringList{QStringLiteral("StopDAQCard")});
}

TEST_F(TempScanTest, QuitInTheStabilityBoxEndsWithoutParking) {
    UnstableAfterEachWait(0.5f);
    // Trace: the wait at 20 ends and the check reads 20.5; Try Again waits at 20 once more; the
    // second check then gets Quit. That gives two waits, two boxes and no acquisition.
    prompt.BoxAnswers = {3, 2};   // Try Again, then Quit
    Run(20, 30, 5, 0, 15);
    EXPECT_TRUE(acquisitions.empty());
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("CXBox The current temperature is not stable at the target temperature.")).size(), 2);
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("FTempWait")).size(), 2);
    // No parking and no completion box.
    EXPECT_FALSE(tc.Calls.contains(QStringLiteral("Target 15")));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(mode.TempScanDone());
    EXPECT_TRUE(tc.Polling);
}

TEST_F(TempScanTest, ContinueInTheStabilityBoxAcquiresAnyway) {
    UnstableAfterEachWait(0.3f);
    // Targets 20 and 25 each fail the stability check at 0.3 off; the empty queue answers Continue
    // both times, so both are acquired and parking to 15 follows.
    Run(20, 25, 5, 0, 15);
    EXPECT_EQ(acquisitions.size(), 2u);
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("CXBox")).size(), 2);
    EXPECT_TRUE(tc.Calls.contains(QStringLiteral("Target 15")));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Box Temperature scan complete.")});
}

TEST_F(TempScanTest, AWaitThatRunsOutEndsTheRampAndStillParks) {
    // Every reading is 0.3 above the target, so no wait ever ends at it.
    tc.Reading = [&]() -> std::optional<float> { return tc.Target + 0.3f; };
    // One minute as the limit: the wait for 20 runs out and ends the ramp, then the park at 15
    // runs out too; together they span between 120 and 130 s.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TempScan"), QStringLiteral("MaxWaitMinutes"), QStringLiteral("1"));
    const qint64 before = clock.MonotonicNs();
    Run(20, 25, 5, 0, 15);
    EXPECT_TRUE(acquisitions.empty());
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Box The temperature did not reach 20 °C within 1 minutes."),
                                    QStringLiteral("Box The temperature did not reach 15 °C within 1 minutes."),
                                    QStringLiteral("Box Temperature scan complete.")}));
    // Two waits of a minute each, on the program's clock.
    EXPECT_GE(clock.MonotonicNs() - before, 120LL * 1000000000);
    EXPECT_LT(clock.MonotonicNs() - before, 130LL * 1000000000);
}

TEST_F(TempScanTest, AFailedReadingNeverEndsAWait) {
    int reads = 0;
    // The first reading of 10 forces a wait for 20; three unanswered readings follow, and only the
    // fifth reaches the target. So one wait covers the failures, and at least five reads happen.
    tc.Reading = [&]() -> std::optional<float> {
        ++reads;
        if (reads == 1) return 10.0f;          // the first look: not there
        if (reads <= 4) return std::nullopt;   // the controller does not answer
        return tc.Target;
    };
    Run(20, 20, 0);
    EXPECT_EQ(prompt.Shown.filter(QStringLiteral("FTempWait")).size(), 1);
    EXPECT_EQ(acquisitions.size(), 1u);
    EXPECT_GE(reads, 5);
}

TEST_F(TempScanTest, ATargetTheControllerRefusesStopsTheScanWithAMessage) {
    // Truncated to whole degrees in SetTargetTemp; the ramp reaches 20 and 25 and then stops at 30
    // with one message box.
    tc.Refused = {30};
    Run(20, 40, 5);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Temp Decay 1 [20 degC]"), QStringLiteral("Temp Decay 2 [25 degC]")}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().first().startsWith(QStringLiteral("Box The temperature controller did not accept the target temperature of 30")));
    EXPECT_TRUE(tc.Polling);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("UpdateToolsStop")));
}

TEST_F(TempScanTest, AStepWhoseCardRefusedToStartStaysUnmeasured) {
    // The card starts for the first two temperatures only.
    int n = 0;
    // The hook runs inside the second acquisition, so the card's start fails only at the third
    // target; that step's item exists but stays unmeasured and marked CROSS.
    DuringAcquisition = [&] {
        if (++n == 2) rig.Context.StartAnswer = false;
    };
    Run(20, 40, 5);
    EXPECT_EQ(acquisitions.size(), 2u);
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Box The acquisition card did not start; the temperature scan stops.")));
    const qint32 measured = rig.Tree.HandleByKey(QStringLiteral("Plot-2"));
    const qint32 refused = rig.Tree.HandleByKey(QStringLiteral("Plot-3"));
    ASSERT_NE(refused, 0);
    EXPECT_TRUE(rig.Keeper.ItemData(measured)->DataValid());
    EXPECT_EQ(rig.Tree.Image(measured), QStringLiteral("TICK"));
    EXPECT_FALSE(rig.Keeper.ItemData(refused)->DataValid());
    EXPECT_EQ(rig.Tree.Image(refused), QStringLiteral("CROSS"));
}

TEST_F(TempScanTest, ACancelledWizardOpensAgainOnTheNextClick) {
    mode.Init(QString(), 0);
    const qint32 placeholder = rig.Tree.HandleByKey(QStringLiteral("Plot-1"));
    // The wizard is refused each time; the placeholder stays, so the second click opens it again
    // and the scan is not marked done.
    prompt.Wizard = [](FTempWizard&) { return false; };
    mode.ItemClick(placeholder, false);
    mode.ItemClick(placeholder, false);
    EXPECT_EQ(prompt.Shown, (QStringList{QStringLiteral("FTempWizard"), QStringLiteral("FTempWizard")}));
    EXPECT_FALSE(mode.TempScanDone());
    // The root only clears the plot.
    rig.Context.Trace.clear();
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("ROOT")), false);
    EXPECT_EQ(rig.Context.Trace, QStringList{QStringLiteral("ClearActivePlot")});
}

TEST_F(TempScanTest, AfterTheScanClicksShowCurvesAndOnePromptMayBeAdded) {
    Run(20, 25, 5);
    const qint32 p1 = rig.Tree.HandleByKey(QStringLiteral("Plot-1"));
    rig.Context.Trace.clear();
    mode.ItemClick(p1, false);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("ShowDecayItem %1 L").arg(p1)));
    // The item already shown redraws nothing.
    rig.Context.Trace.clear();
    mode.ItemClick(p1, false);
    EXPECT_TRUE(rig.Context.Trace.isEmpty());
    // The popup is offered only while no prompt has been added; once the flag is set, the call
    // traces nothing.
    mode.TreeEmptyAreaMenu();
    EXPECT_EQ(rig.Context.Trace, QStringList{QStringLiteral("PopupBand mnuTCSPCNew")});
    rig.Context.ScanStateValue.fTempScanPromptAdded = true;
    rig.Context.Trace.clear();
    mode.TreeEmptyAreaMenu();
    EXPECT_TRUE(rig.Context.Trace.isEmpty());
}

TEST_F(TempScanTest, InSafeModeTheStepsFollowThePairsPlots) {
    rig.Context.TreeStateValue.fSAFEMode = true;
    mode.Init(QString(), 0);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("AddSAFEPair")));
    EXPECT_EQ(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), 0);   // no placeholder
    // The pair as the window adds it.
    const qint32 root = rig.Tree.HandleByKey(QStringLiteral("ROOT"));
    // The pair is built by hand with keys Plot-1 and Plot-2, so the scan's steps take the next
    // keys, Plot-3 and Plot-4, and Plot-4's PlotIndex matches its key's number.
    const qint32 folder = rig.Tree.Add(root, MeasurementTree::Child, QStringLiteral("{PAIR}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    const qint32 prompt1 = rig.Tree.Add(folder, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Prompt"), QStringLiteral("CROSS"));
    rig.Tree.Add(folder, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Decay"), QStringLiteral("CROSS"));
    // Only the range and the peak preset are set here; the two targets, 20 and 25, give two
    // acquisitions.
    prompt.Wizard = [](FTempWizard& w) {
        w.StartField()->setValue(20);
        w.StopField()->setValue(25);
        w.IncField()->setValue(5);
        w.PeakPresetBox()->setChecked(true);
        w.ClickPeakPreset();
        return true;
    };
    mode.ItemClick(prompt1, false);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Plot-3"))), QStringLiteral("Temp Decay 1 [20 degC]"));
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Plot-4"))), QStringLiteral("Temp Decay 2 [25 degC]"));
    EXPECT_EQ(rig.Keeper.ItemData(QStringLiteral("Plot-4"))->PlotIndex(), 4);
    EXPECT_EQ(acquisitions.size(), 2u);
}
