// The turret scan against the recording context, the fake hub and device registry and a
// simulated card, on the program's fake clock: the wizard's set-up, the repetitions and their
// presets, time mode summing each position's time, the manual monochromator's Cancel, Abort,
// the stirrer pause and capture, the turret returned to where it started, and the item view.
#include "CTreeItem.h"
#include "Clock.h"
#include "TestHome.h"
#include "FTurretWizard2.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "ScriptedPrompt.h"
#include "RunGuard.h"
#include "TestLog.h"
#include "TurretScanMode.h"
#include "VersionInfo.h"
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One row per card run, filled in by the WhileRunning hook: the tree key of the item being
// measured, the card's run-time and peak presets as the scan set them, and where turret device 7
// stood at that moment.
struct TurretAcquisition {
    QString Key;
    qint32 RTPreset, PeakPreset;
    double TurretAt;
};

// Several fixture members stay installed process-wide between SetUp and TearDown: the fake clock,
// the scripted prompt and the timer pump.
class TurretScanTest : public ::testing::Test {
protected:
    // The clock and prompt are installed before anything else runs, so the mode's waits and
    // message boxes go to the fakes.
    void SetUp() override {
        Clock::Install(&clock);
        Ui::Prompt::Install(&prompt);
        rig.UseDialogOwner();
        FakeDevices& d = rig.Objects.Registry;
        // Turret device 7 starts at position 3; the tests check that it ends there again after the
        // scan has homed it to 1.
        d.Register(7, 1, DevicePos::Integer(3));
        // Excitation device 1 stands at 400, which is the wavelength the manual-control box asks
        // the user to move it to.
        FakeDevices::Device& ex = d.Register(1, 1, DevicePos::Integer(400));
        ex.Min = 200;
        ex.Max = 900;
        ex.Slits = true;
        ex.SlitMin = 0.5;
        ex.SlitMax = 32;
        ex.Slit = 4;
        FakeDevices::Device& em = d.Register(2, 1, DevicePos::Integer(500));
        em.Min = 200;
        em.Max = 900;
        d.Register(4, 1, DevicePos::Single(0));
        rig.UseCard(99);
        // Each acquisition: what the scan set, then the card ends (a time-mode run takes its
        // preset's time).
        rig.Context.WhileRunning = [this] {
            // hCurrentItem is the tree item the scan has made current for this acquisition.
            const qint32 h = rig.Context.TreeStateValue.hCurrentItem;
            acquisitions.push_back({rig.Tree.Key(h), rig.Card->rtpreset(), rig.Card->PeakPreset(), rig.Objects.Registry.Pos(7)});
            // Time mode adds its preset's seconds on each pass. With a dwell of 10 and 3
            // repetitions an item reaches 30. In count mode rtpreset is 0, so the time is
            // unchanged.
            if (auto item = rig.Keeper.ItemData(h)) item->SetRealTime(item->RealTime() + static_cast<float>(rig.Card->rtpreset()));
            // Each acquisition moves the fake clock on by one second.
            clock.AdvanceMs(1000);
            // The hook runs while the card still counts as running, so a test can abort or change
            // the card's answers in the middle of an acquisition.
            if (DuringAcquisition) DuringAcquisition();
            // Clearing CardRunningValue is what ends the acquisition for the mode's wait loop.
            rig.Context.CardRunningValue = false;
        };
        // Waits that only pass time see the clock move.
        pump.setInterval(0);
        // With a zero interval, every event-loop pass moves the clock 100 ms, so loops that wait
        // on the clock alone still finish.
        QObject::connect(&pump, &QTimer::timeout, [this] { clock.AdvanceMs(100); });
        pump.start();
    }
    // The pump is stopped first so that no timeout touches the clock while it is being
    // uninstalled.
    void TearDown() override {
        pump.stop();
        Ui::Prompt::Install(nullptr);
        Clock::Install(nullptr);
    }
    static void Save(const QString& section, const QString& key, const QString& value) {
        // Settings are keyed under the program's title, which is where the mode and its wizard
        // read them back.
        MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
    }
    // The wizard's kept set-up: positions, and count or time mode.
    void Setup(std::initializer_list<int> positions, bool counts, int peakOrDwell, int percentOrReps, bool steps = true,
               int prompt = 0) {
        // The loops below first mark all four positions as excluded and not prompt. Then only the
        // listed positions are included. A prompt value of 0 marks no position as the prompt.
        const QString s = QStringLiteral("Settings\\TurretScan2");
        for (int n = 1; n <= 4; ++n) {
            Save(s, QStringLiteral("afIncluded%1").arg(n), QStringLiteral("False"));
            Save(s, QStringLiteral("afIsPrompt%1").arg(n), n == prompt ? QStringLiteral("True") : QStringLiteral("False"));
        }
        for (int n : positions) Save(s, QStringLiteral("afIncluded%1").arg(n), QStringLiteral("True"));
        Save(s, QStringLiteral("fUsePeakPreset"), counts ? QStringLiteral("True") : QStringLiteral("False"));
        // Count mode keeps the peak, the step flag and the step percentage. Time mode keeps the
        // dwell and the repetition count instead.
        if (counts) {
            Save(s, QStringLiteral("lCntsPeak"), QString::number(peakOrDwell));
            Save(s, QStringLiteral("chkSteps"), steps ? QStringLiteral("True") : QStringLiteral("False"));
            Save(s, QStringLiteral("cwnePercent"), QString::number(percentOrReps));
        } else {
            Save(s, QStringLiteral("rTimeDwell"), QString::number(peakOrDwell));
            Save(s, QStringLiteral("iTimeReps"), QString::number(percentOrReps));
        }
    }
    // The mode set up through its wizard, accepted as the settings give it.
    void Init() {
        // The reply must be queued before Init, because Init shows the wizard modally and takes
        // this answer. AcceptWizard applies the saved settings.
        prompt.QueueModal([](QDialog& d) {
            EXPECT_TRUE(dynamic_cast<FTurretWizard2&>(d).AcceptWizard());
            return int(QDialog::Accepted);
        });
        mode.Init(QStringLiteral("TCSPC Turret Scan"), 0);
    }
    // Gives the keys in acquisition order, so one whole cycle repeated once per repetition can be
    // compared directly.
    QStringList Keys() const {
        QStringList out;
        for (const TurretAcquisition& a : acquisitions) out << a.Key;
        return out;
    }
    std::vector<qint32> Peaks() const {
        std::vector<qint32> out;
        for (const TurretAcquisition& a : acquisitions) out.push_back(a.PeakPreset);
        return out;
    }
    std::shared_ptr<CTreeItem> Item(const char* key) { return rig.Keeper.ItemData(rig.Tree.HandleByKey(QString::fromLatin1(key))); }
    QStringList BoxTexts() const { return prompt.MsgBoxTexts(); }

    TestHome home;
    FakeClock clock;
    QTimer pump;
    Ui::ScriptedPrompt prompt;
    ModeRig rig;
    // Members are built in declaration order, so rig, and with it rig.Context, already exists when
    // the mode is constructed from it.
    TurretScanMode mode{rig.Context, ModeTable::RowOf(5)};
    std::vector<TurretAcquisition> acquisitions;
    // Left empty unless a test sets it; the WhileRunning hook calls it only when it is set.
    std::function<void()> DuringAcquisition;
};

} // namespace

// Position 2 is marked as the prompt, and position 3 is not included, so it gets no tree node
// (handle 0).
TEST_F(TurretScanTest, CountModeStepsThroughItsRepetitionsAtEveryIncludedPosition) {
    // 10000 counts in steps of 30 %: three steps of 3000 and one of 1000.
    Setup({1, 2, 4}, true, 10000, 30, true, 2);
    Init();
    ASSERT_NE(mode.Wizard(), nullptr);
    EXPECT_EQ(TurretScanMode::Repetitions(*mode.Wizard()), 4);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Turret Scan Measurement"));
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Plot-2"))), QStringLiteral("Position 2 (Prompt)"));
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Plot-4"))), QStringLiteral("Position 4 (Decay)"));
    EXPECT_EQ(rig.Tree.HandleByKey(QStringLiteral("Plot-3")), 0);
    EXPECT_EQ(Item("Plot-2")->ItemType(), TreeItemType::Prompt);

    // The trace is cleared after Init so that the checks below see only what Start produced.
    rig.Context.Trace.clear();
    // This OK answers the completion box.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(mode.Start(), Mode::StartEnd::Full);
    const QStringList cycle{QStringLiteral("Plot-1"), QStringLiteral("Plot-2"), QStringLiteral("Plot-4")};
    EXPECT_EQ(Keys(), cycle + cycle + cycle + cycle);
    // The presets are cumulative, 3000, 6000, 9000 and then 10000. Each value is set once for each
    // of the three positions.
    EXPECT_EQ(Peaks(), (std::vector<qint32>{3000, 3000, 3000, 6000, 6000, 6000, 9000, 9000, 9000, 10000, 10000, 10000}));
    for (const TurretAcquisition& a : acquisitions) {
        // Count mode leaves the run-time preset at 0.
        EXPECT_EQ(a.RTPreset, 0);
        // The turret stands at the position being measured.
        EXPECT_EQ(QStringLiteral("Plot-%1").arg(a.TurretAt), a.Key);
    }
    // Homed to 1 first, back to where it stood at the end.
    const QStringList turretMoves = rig.Objects.Registry.Calls.Of(QStringLiteral("SetPos")).filter(QStringLiteral("SetPos(7,"));
    EXPECT_EQ(turretMoves.first(), QStringLiteral("SetPos(7,1)"));
    EXPECT_EQ(turretMoves.last(), QStringLiteral("SetPos(7,3)"));
    EXPECT_TRUE(rig.Objects.Registry.Calls.Has(QStringLiteral("FindOpto(7)")));
    EXPECT_EQ(rig.Objects.Registry.Pos(7), 3.0);
    EXPECT_EQ(rig.Tree.Image(rig.Tree.HandleByKey(QStringLiteral("Plot-4"))), QStringLiteral("TICK"));
    EXPECT_FALSE(Item("Plot-1")->CanAcquire());
    EXPECT_TRUE(Item("Plot-1")->DataValid());
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Sample turret scan complete.")});
    EXPECT_TRUE(mode.TurretScanDone());
    EXPECT_EQ(mode.Wizard(), nullptr);
    // The scan's bracket: the run's tools and status, the repetitions shown, all given back.
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Band tbAbortFinish 1")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info CYCLES Rep: 4 of 4")));
    // There are 12 card starts: 4 repetitions times 3 positions.
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("StartDAQCard")).size(), 12);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Band tbAbortFinish 0")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("ShowInfo CYCLES 0")));
    EXPECT_FALSE(MGlobals::fSystemBusy);
}

// With steps off, the 10 % step setting is ignored, and each position gets a single run straight
// to 5000.
TEST_F(TurretScanTest, CountModeWithoutStepsIsOneRepetitionToTheWholePeak) {
    Setup({1, 3}, true, 5000, 10, false);
    Init();
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("Plot-1"), QStringLiteral("Plot-3")}));
    EXPECT_EQ(Peaks(), (std::vector<qint32>{5000, 5000}));
}

TEST_F(TurretScanTest, TimeModeSumsEachPositionsTimeOverTheRepetitions) {
    Setup({2, 4}, false, 10, 3);
    Init();
    std::vector<double> elapsedBefore;
    // The value is read inside the acquisition, before the card stops, so it shows the time
    // counted before this repetition.
    DuringAcquisition = [&] { elapsedBefore.push_back(mode.ElapsedBefore()); };
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    ASSERT_EQ(acquisitions.size(), 6u);
    for (const TurretAcquisition& a : acquisitions) {
        EXPECT_EQ(a.RTPreset, 10);
        EXPECT_EQ(a.PeakPreset, 0);
    }
    // The elapsed panel adds the repetitions already done at the position.
    EXPECT_EQ(elapsedBefore, (std::vector<double>{0, 0, 10, 10, 20, 20}));
    EXPECT_FLOAT_EQ(Item("Plot-2")->RealTime(), 30.0f);
    EXPECT_FLOAT_EQ(Item("Plot-4")->RealTime(), 30.0f);
    // The turret visited 2 and 4 in every repetition and went back to 3.
    EXPECT_EQ(rig.Objects.Registry.Pos(7), 3.0);
}

TEST_F(TurretScanTest, CancelInTheManualMonochromatorBoxAbortsTheScan) {
    Setup({1, 2}, false, 5, 2);
    // Disabling device 1 makes the scan ask for it to be moved by hand at each position.
    rig.Objects.Registry.D(1).Enabled = false;   // under manual control
    Init();
    prompt.QueueMsgBox(Ui::OK);       // position 1: moved by hand
    prompt.QueueMsgBox(Ui::Cancel);   // position 2: the user gives up
    prompt.QueueMsgBox(Ui::OK);       // "Measurement aborted!"
    prompt.QueueMsgBox(Ui::OK);       // complete
    // The four queued answers are used in the order the boxes appear.
    mode.Start();
    EXPECT_EQ(Keys(), QStringList{QStringLiteral("Plot-1")});
    const QStringList boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0], QStringLiteral("Your Excitation Monochromator is currently configured for manual control.\r\n\r\n"
                                       "Please move it to 400nm"));
    EXPECT_EQ(boxes[2], QStringLiteral("Measurement aborted!"));
    EXPECT_EQ(boxes[3], QStringLiteral("Sample turret scan complete."));
    // Both checks together show the scan cleared its abort flag and still returned the turret.
    EXPECT_FALSE(mode.AbortRequested());
    EXPECT_EQ(rig.Objects.Registry.Pos(7), 3.0);
}

TEST_F(TurretScanTest, AbortDuringAnAcquisitionStopsThatCardAndKeepsWhatWasMeasured) {
    Setup({1, 2, 3}, false, 5, 4);
    Init();
    int n = 0;
    // The second acquisition (position 2) calls Abort while its card is still running.
    DuringAcquisition = [&] {
        if (++n == 2) mode.Abort();
    };
    // After the abort the card runs on until the scan stops it.
    rig.Context.WhileRunning = [this, inner = rig.Context.WhileRunning, &n]() mutable {
        if (n >= 2) return;
        inner();
        if (n == 2) rig.Context.CardRunningValue = true;
    };
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("Plot-1"), QStringLiteral("Plot-2")}));
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("StopDAQCard")).size(), 1);
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("Measurement aborted!"), QStringLiteral("Sample turret scan complete.")}));
    EXPECT_TRUE(Item("Plot-2")->DataValid());
    EXPECT_EQ(rig.Objects.Registry.Pos(7), 3.0);
}

TEST_F(TurretScanTest, APositionWhoseCardRefusedToStartStaysUnmeasured) {
    Setup({1, 2}, false, 5, 2);
    Init();
    // The card starts for position 1 only, then refuses.
    DuringAcquisition = [this] { rig.Context.StartAnswer = false; };
    prompt.QueueMsgBox(Ui::OK);   // the refusal
    prompt.QueueMsgBox(Ui::OK);   // complete
    mode.Start();
    EXPECT_EQ(Keys(), QStringList{QStringLiteral("Plot-1")});
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("The acquisition card did not start at position 2; the turret scan stops."),
                                       QStringLiteral("Sample turret scan complete.")}));
    EXPECT_TRUE(Item("Plot-1")->DataValid());
    EXPECT_EQ(rig.Tree.Image(rig.Tree.HandleByKey(QStringLiteral("Plot-1"))), QStringLiteral("TICK"));
    EXPECT_FALSE(Item("Plot-2")->DataValid());
    EXPECT_EQ(rig.Tree.Image(rig.Tree.HandleByKey(QStringLiteral("Plot-2"))), QStringLiteral("CROSS"));
    // Only one 5-second run happened, at position 1, before the refusal.
    EXPECT_FLOAT_EQ(Item("Plot-1")->RealTime(), 5.0f);
    EXPECT_FLOAT_EQ(Item("Plot-2")->RealTime(), 0.0f);
}

TEST_F(TurretScanTest, TheStirrerPausesAndIsCapturedAfterTheAcquisition) {
    FakeKVHub& hub = rig.Objects.Hub;
    hub.Present = true;
    // Stirrers 1 and 3 run at speed 3 before the scan starts.
    hub.Stirrers = {-1, 1, 2, 3, 4};
    hub.Running = {1, 3};
    hub.StirSpeed = 3;
    Setup({1, 2}, false, 5, 1);
    Save(QStringLiteral("Settings\\TurretScan2"), QStringLiteral("fStirrerStop"), QStringLiteral("True"));
    Save(QStringLiteral("Settings\\TurretScan2"), QStringLiteral("fStirrerCapture"), QStringLiteral("True"));
    Init();
    // This checks that the wizard took fStirrerStop from the settings saved above.
    ASSERT_TRUE(mode.Wizard()->fStirrerStop);
    // Hub calls made during Init are cleared, so only the scan's calls are compared.
    hub.Calls.Clear();
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    // Position 1's stirrer ran: paused, then all captured back to speed 3 a step at a time.
    // Position 2's stirrer was not running: paused and left so.
    EXPECT_EQ(hub.Calls.List, (QStringList{QStringLiteral("Stir_StopOne(1)"), QStringLiteral("Stir_StopAll"),
                                           QStringLiteral("Stir_ChangeStirSpeed(1)"), QStringLiteral("Stir_StartOne(1)"),
                                           QStringLiteral("Stir_StartOne(3)"), QStringLiteral("Stir_ChangeStirSpeed(2)"),
                                           QStringLiteral("Stir_ChangeStirSpeed(3)"), QStringLiteral("Stir_StopOne(2)")}));
}

TEST_F(TurretScanTest, WithoutAHubTheStirrerStepsAreSkipped) {
    // Hub.Present is not set here, unlike in the stirrer test above.
    Setup({1, 2}, false, 5, 1);
    Save(QStringLiteral("Settings\\TurretScan2"), QStringLiteral("fStirrerStop"), QStringLiteral("True"));
    Init();
    rig.Objects.Hub.Calls.Clear();
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_EQ(acquisitions.size(), 2u);
    EXPECT_TRUE(rig.Objects.Hub.Calls.Of(QStringLiteral("Stir_StopOne")).isEmpty());
}

TEST_F(TurretScanTest, ACancelledWizardLeavesNoMeasurement) {
    // The hook stands in for the window's reset when the measurement is set up again.
    rig.Context.OnMeasurementInit = [this] { rig.Keeper.Clear(); };
    // Rejecting the wizard must leave only the root node and release the wizard.
    prompt.QueueModal(int(QDialog::Rejected));
    mode.Init(QStringLiteral("TCSPC Turret Scan"), 0);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("MeasurementInit")));
    EXPECT_EQ(rig.Tree.Count(), 1);
    // The tree text and the item name are compared separately, each exactly as the code sets it.
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("No Measurment"));
    EXPECT_EQ(rig.Keeper.ItemData(QStringLiteral("ROOT"))->ItemName(), QStringLiteral("No Measurement"));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("UpdateStatusBar No Measurement")));
    EXPECT_EQ(mode.Wizard(), nullptr);
}

TEST_F(TurretScanTest, ItemViewShowsCurvesAndOffersStartOnTheRootOnlyBeforeTheScan) {
    Setup({1, 2}, false, 5, 1);
    Init();
    const qint32 root = rig.Tree.HandleByKey(QStringLiteral("ROOT"));
    rig.Context.Trace.clear();
    // Clicking the root shows no curve and fills the info panels with n/a.
    mode.ItemClick(root, false);
    EXPECT_EQ(rig.Context.Trace, (QStringList{QStringLiteral("ClearActivePlot"), QStringLiteral("Info RT n/a  "),
                                          QStringLiteral("Info PEAK Peak: n/a  "), QStringLiteral("Info CURSOR Cursor: n/a  ")}));
    const qint32 p2 = rig.Tree.HandleByKey(QStringLiteral("Plot-2"));
    Item("Plot-2")->SetRealTime(12.5f);
    rig.Context.Trace.clear();
    mode.ItemClick(p2, false);
    // The RT panel shows the item's real time in seconds and is the last thing written.
    EXPECT_EQ(rig.Context.Trace.last(), QStringLiteral("Info RT 12.5s elapsed  "));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("ShowDecayItem %1 L").arg(p2)));
    rig.Context.Trace.clear();
    // A right-hand click only shows the curve on the right side and touches no panels.
    mode.ItemClick(p2, true);
    EXPECT_EQ(rig.Context.Trace, QStringList{QStringLiteral("ShowDecayItem %1 R").arg(p2)});
    // A new measurement offers Start on the root again.
    prompt.QueueMsgBox(Ui::OK);
    mode.Start();
    EXPECT_TRUE(mode.TurretScanDone());
    // Clearing the keeper and running Init again gives a new measurement, so TurretScanDone goes
    // back to false.
    rig.Keeper.Clear();   // the New command's reset
    Init();
    EXPECT_FALSE(mode.TurretScanDone());
    // Save writes the chosen prompt and decay as one data set.
    rig.Context.Trace.clear();
    mode.Save();
    EXPECT_EQ(rig.Context.Trace, QStringList{QStringLiteral("SavePair")});
}
