// SAFE pairs on the simulated PCA3 card: the prompt counts the instrument response in segment
// 2 and the decay the sample in segment 3. A pair is balanced in the balancer window, then
// acquired until both halves reach the peak preset, the first one frozen while the other
// counts on; a pair whose segment preset is used up is refused.
#include "FStarTrek.h"
#include "Pca3Fixture.h"

namespace {

class Pca3SafeTest : public Pca3Test {
protected:
    void SetUp() override {
        Pca3Test::SetUp();
        MGlobals::SetFrameHost(&frameHost);
        host.fSAFEMode = true;
        hPrompt = host.AddItem(QStringLiteral("Plot-1"), VbArray<float>(1, 1024), true);
        hDecay = host.AddItem(QStringLiteral("Plot-2"), VbArray<float>(1, 1024));
        host.hCurrentItem = hDecay;
    }
    void TearDown() override {
        Pca3Test::TearDown();
        MGlobals::SetFrameHost(nullptr);
    }
    // The mean channel of a curve (where its counts lie on average).
    static double MeanChannel(const VbArray<float>& a) {
        double sum = 0, weighted = 0;
        for (qint32 i = a.LBound(); i <= a.UBound(); ++i) {
            sum += a(i);
            weighted += a(i) * i;
        }
        return sum > 0 ? weighted / sum : 0.0;
    }

    PairFrameHost frameHost{host};
    qint32 hPrompt = 0, hDecay = 0;
};

} // namespace

TEST_F(Pca3SafeTest, PairIsBalancedThenAcquiredUntilBothHalvesAreFrozen) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    ASSERT_EQ(sim->DMRSegments(), 4);

    // Balancing: the window runs the card (here without a main window, so the card's own start);
    // the prompt's peak grows much faster than the decay's.
    {
        FStarTrek balancer({&c, [&c] { return c.StartAcquire(); }});
        balancer.Load();
        ASSERT_TRUE(c.IsRunning());
        for (int i = 0; i < 50; ++i) Tick(10);
        balancer.Tick();
        for (int i = 0; i < 50; ++i) Tick(10);
        balancer.Tick();
        EXPECT_GT(balancer.SlideValue(1), 10.0);
        EXPECT_GT(balancer.SlideValue(0), 5.0 * balancer.SlideValue(1));
        balancer.CloseClicked();
    }
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(sim->Acquiring());
    EXPECT_EQ(MaxOf(host.Item(hPrompt)->Data()), 0.0f) << "a balancing run changes no item";
    EXPECT_EQ(MaxOf(host.Item(hDecay)->Data()), 0.0f);

    // The pair run. The window reads the halves' clocks when the run completes.
    double promptSeconds = -1, decaySeconds = -1;
    host.onComplete = [&](bool&) {
        promptSeconds = c.SAFESegmentRealTime(2);
        decaySeconds = c.SAFESegmentRealTime(3);
    };
    c.setPeakPreset(300);
    c.ResetSAFEPeakFlags();
    ASSERT_TRUE(c.StartAcquire());
    VbArray<float> frozen;
    bool checkedFrozen = false;
    int ticks = 0;
    while (c.DAQTimerInterval() != 0 && ticks < 3000) {
        Tick(10);
        ++ticks;
        if (c.SAFEPromptReached() && !frozen.IsDimensioned()) {
            ASSERT_FALSE(c.SAFEDecayReached());
            frozen = c.SAFEPromptData();
        } else if (frozen.IsDimensioned() && !checkedFrozen && ticks % 50 == 0 && c.IsRunning()) {
            // The card's prompt segment counts on; the pair's prompt half keeps its counts.
            EXPECT_EQ(c.SAFEPromptData(), frozen);
            EXPECT_GT(static_cast<float>(sim->Memory(1023 + CardDisplay::FindPeak(frozen).Channel)), MaxOf(frozen));
            checkedFrozen = true;
        }
    }
    ASSERT_EQ(c.DAQTimerInterval(), 0) << "the pair never reached its preset";
    EXPECT_TRUE(checkedFrozen);
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");

    const VbArray<float> prompt = host.Item(hPrompt)->Data();
    const VbArray<float> decay = host.Item(hDecay)->Data();
    EXPECT_EQ(prompt, frozen);
    EXPECT_GE(MaxOf(prompt), 300.0f);
    EXPECT_GE(MaxOf(decay), 300.0f);
    EXPECT_LT(MaxOf(decay), 400.0f);
    // The prompt is the narrow response; the decay's counts lie well after it.
    EXPECT_NEAR(CardDisplay::FindPeak(prompt).Channel, 103, 4);
    EXPECT_GT(MeanChannel(decay), MeanChannel(prompt) + 40.0);
    // Both halves' clocks ran for the whole run (whole seconds): the decay needed about 2.7 s.
    EXPECT_GE(promptSeconds, 2.0);
    EXPECT_LE(promptSeconds, 4.0);
    EXPECT_EQ(promptSeconds, decaySeconds);
    host.onComplete = nullptr;

    // A further run loads both items back into their segments and counts on from them.
    c.setPeakPreset(600);
    c.ResetSAFEPeakFlags();
    ASSERT_TRUE(c.StartAcquire());
    for (qint32 k : {50, 103, 400}) {
        EXPECT_EQ(sim->Memory(1023 + k), static_cast<qint32>(prompt(k))) << k;
        EXPECT_EQ(sim->Memory(2047 + k), static_cast<qint32>(decay(k))) << k;
    }
    c.StopAcquire(false);
}

TEST_F(Pca3SafeTest, PairWhoseRunTimeIsUsedUpIsRefusedAndBothItemsLoseCanAcquire) {
    struct Case {
        const char* what;
        qint32 segmentPreset;   // segment 2's preset left from the last start
        float promptTime, decayTime;
        qint32 rtPreset;
        bool starts;
        qint32 newPreset;       // what all four segments get
    };
    const Case cases[] = {
        {"the prompt segment at its preset", 10, 12.0f, 3.0f, 20, false, 0},
        {"the current item at the run-time preset", 0, 4.0f, 20.0f, 20, false, 0},
        {"time left", 10, 8.0f, 5.0f, 20, true, 15},
        {"no run-time preset", 0, 8.0f, 5.0f, 0, true, 0},
    };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host.Item(hPrompt)->SetCanAcquire(true);
        host.Item(hDecay)->SetCanAcquire(true);
        host.Item(hPrompt)->SetRealTime(k.promptTime);
        host.Item(hDecay)->SetRealTime(k.decayTime);
        c.setRTPreset(k.rtPreset);
        sim->SetDMRRealPreset(2, k.segmentPreset);
        prompt.Clear();
        if (!k.starts) prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(c.StartAcquire(), k.starts);
        EXPECT_EQ(sim->Acquiring(), k.starts);
        EXPECT_EQ(host.Item(hPrompt)->CanAcquire(), k.starts);
        EXPECT_EQ(host.Item(hDecay)->CanAcquire(), k.starts);
        if (k.starts) {
            for (qint32 s = 1; s <= 4; ++s) EXPECT_EQ(sim->SegmentPreset(s), k.newPreset) << s;
            c.StopAcquire(false);
        } else {
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Runtime preset already reached, acquisition cannot start."));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Start Acquisition"));
        }
    }
}

// A pair just added has no curves yet: it starts from zeros. The card stops itself when the
// segments reach the run's remaining time: the pair run ends as a run-time preset stop.
TEST_F(Pca3SafeTest, SegmentPresetsEndThePairRun) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.Item(hPrompt)->SetData(VbArray<float>());
    host.Item(hDecay)->SetData(VbArray<float>());
    host.Item(hDecay)->SetRealTime(1.0f);
    c.setRTPreset(3);
    c.setPeakPreset(100000);
    ASSERT_TRUE(c.StartAcquire());
    const int ticks = RunUntilStopped(10, 1000);
    EXPECT_EQ(ticks, 200);   // two seconds left of three
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    EXPECT_GT(MaxOf(host.Item(hPrompt)->Data()), 0.0f);
    EXPECT_GT(MaxOf(host.Item(hDecay)->Data()), 0.0f);
}

// The segment clocks and presets reach the card's routine for that segment; a refused call
// leaves its own warning, and a refused read answers 0.
TEST_F(Pca3Test, SegmentClocksAndPresetsAndTheirRefusals) {
    MakeCard(DAQCardType::PCA3);
    driver->SetSAFE_RTPreset(3, 40);
    driver->SAFE_RealTime(2, 12);
    EXPECT_EQ(sim->SegmentPreset(3), 40);
    EXPECT_EQ(driver->SAFE_RTPreset(3), 40);
    EXPECT_EQ(driver->DMRRealTime(2), 12);

    struct Case { const char* routine; std::function<qint32()> call; const char* line; };
    const Case cases[] = {
        {"GetDMRRealPreset", [&] { return driver->SAFE_RTPreset(3); }, "MPCA3.SAFE_RTPreset: GetDMRRealPreset failed for channel 3"},
        {"GetDMRElapsedReal", [&] { return driver->DMRRealTime(2); }, "MPCA3.DMRRealTime: GetDMRElapsedReal failed for channel 2"},
        {"SetDMRRealPreset", [&] { driver->SetSAFE_RTPreset(4, 9); return 0; },
         "MPCA3.SAFE_RTPreset: SetDMRRealPreset failed for channel 4"},
        {"SetDMRElapsedReal", [&] { driver->SAFE_RealTime(3, 5); return 0; },
         "MPCA3.SAFE_RealTime: SetDMRElapsedReal failed for channel 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        ASSERT_FALSE(Log().contains(QLatin1String(c.line)));
        sim->FailNext(QLatin1String(c.routine), IPca3Lib::ErrHard);
        EXPECT_EQ(c.call(), 0);
        EXPECT_TRUE(Log().contains(QLatin1String(c.line)));
    }
    // The refused writes changed nothing.
    EXPECT_EQ(sim->SegmentPreset(4), 0);
    EXPECT_EQ(driver->DMRRealTime(3), 0);
}
