// Event order and data of simulated-card runs: presets, user and handler stops, BeforeTick
// cancel, blind start, restart accumulation and the LastPresetTripped timing.
#include "CardFixture.h"
#include "AppError.h"
#include "Hive.h"
#include "MGlobals.h"
#include <QTimer>

using Trace = std::vector<std::string>;

TEST_F(CardTest, PeakPresetStopsOnTheFirstTickAboveItWithOneCompletion) {
    CDAQCard& c = MakeSimulated(64);
    c.setPeakPreset(1000);
    float maxBefore = 0;
    host.onTick = [&] {
        // The Tick handler runs after the poll: the run is already marked stopped on the last tick.
        if (c.IsRunning()) maxBefore = CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum;
    };
    host.recordTicks = true;
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(c.DAQTimerInterval(), 1);
    const int ticks = TickUntilStopped();

    // Channel 64 gains 64 in about nine milliseconds of ten: about 17 ticks.
    EXPECT_GT(ticks, 14);
    EXPECT_LT(ticks, 22);
    EXPECT_LE(maxBefore, 1000.0f);
    EXPECT_GT(CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum, 1000.0f);
    // The last tick: BeforeTick, Tick, then the stop and its events.
    const Trace tail(host.trace.end() - 5, host.trace.end());
    EXPECT_EQ(tail, (Trace{"BeforeTick", "Tick", "CloseCCDshutter", "AcquireComplete(last=0)", "PresetReached(1,last=1)"}));
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)",
                                    "PresetReached(1,last=1)"}));
    EXPECT_EQ(c.LastPresetTripped(), 1);
    EXPECT_FALSE(c.IsRunning());
    // The item holds the card's counts and is valid.
    auto item = host.Item(host.hCurrentItem);
    EXPECT_TRUE(item->DataValid());
    EXPECT_EQ(item->Data(), c.SimulatedCard()->Histogram());
    // Ticks after the stop change nothing (the timer is off; a stray call finds the card stopped).
    const VbArray<float> kept = item->Data();
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
    EXPECT_EQ(item->Data(), kept);
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard - acquire stopped")));
}

TEST_F(CardTest, RunTimePresetCountsMonotonicTimeAcrossMidnight) {
    // The fake wall clock starts at 23:59:58: the run crosses midnight after two seconds.
    CDAQCard& c = MakeSimulated(16);
    c.setRTPreset(5);
    ASSERT_TRUE(c.StartAcquire());
    const int ticks = TickUntilStopped();
    EXPECT_EQ(ticks, 5000);
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)",
                                    "PresetReached(0,last=0)"}));
    EXPECT_FLOAT_EQ(c.runtime(), 5.0f);
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("5.00s elapsed  "));
    // Read after the stop, the time is still the clock since the start.
    clock.AdvanceMs(1500);
    EXPECT_FLOAT_EQ(c.runtime(), 6.5f);
}

TEST_F(CardTest, BothPresetsOnOneTickReportThePeak) {
    CDAQCard& c = MakeSimulated(16);
    c.setRTPreset(1);
    c.setPeakPreset(5);
    ASSERT_TRUE(c.StartAcquire());
    Tick(1000);   // one late tick: a second of counts, both presets at once
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");
    EXPECT_EQ(c.LastPresetTripped(), 1);
}

TEST_F(CardTest, UserStopCompletesWithoutPresetReached) {
    CDAQCard& c = MakeSimulated(16);
    c.setPeakPreset(1000000);
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 50; ++i) Tick();
    const VbArray<float> counts = c.SimulatedCard()->Histogram();
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)"}));
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), counts);
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FLOAT_EQ(c.runtime(), 0.05f);
    // A second Stop is a no-op.
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
    EXPECT_EQ(host.Count("CloseCCDshutter"), 1);
}

TEST_F(CardTest, StopWithoutEventsKeepsTheDataAndRaisesNothing) {
    CDAQCard& c = MakeSimulated(16);
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_TRUE(c.StopAcquire(false));
    EXPECT_EQ(host.Count("AcquireComplete"), 0);
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), c.SimulatedCard()->Histogram());
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(CardTest, TickHandlerStopCompletesOnceAndKeepsTheData) {
    struct Case {
        const char* name;
        qint32 peakPreset;   // 0: the handler's stop is the only one; else the preset trips on that tick too
    };
    for (const Case tc : {Case{"handler only", 0}, Case{"handler and preset on one tick", 1}}) {
        SCOPED_TRACE(tc.name);
        host.trace.clear();
        host.hCurrentItem = 0;
        CDAQCard& c = MakeSimulated(16);
        c.setPeakPreset(tc.peakPreset);
        VbArray<float> atStop;
        int tick = 0;
        host.onTick = [&] {
            if (++tick == (tc.peakPreset ? 1 : 5)) {
                atStop = c.SimulatedCard()->Histogram();
                c.StopAcquire(true);
            }
        };
        // The complete handler erases (CancelErase stays False); the simulated card keeps its counts.
        ASSERT_TRUE(c.StartAcquire());
        TickUntilStopped();
        EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)"}));
        EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), atStop);
        EXPECT_EQ(c.LastPresetTripped(), 0);
        host.onTick = nullptr;
        card.reset();
        host.keeper.RemoveItem(host.hCurrentItem, true);
    }
}

TEST_F(CardTest, BeforeTickCancelSkipsPollTickAndPresetTest) {
    CDAQCard& c = MakeSimulated(16);
    c.setRTPreset(1);
    host.cancelTicks = true;
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 3000; ++i) Tick();
    EXPECT_EQ(host.ticks, 0);
    EXPECT_EQ(c.DAQTimerInterval(), 1);
    EXPECT_TRUE(c.IsRunning());
    EXPECT_EQ(c.SimulatedCard()->Histogram(), VbArray<float>(1, 16));   // not polled: no counts yet
    EXPECT_EQ(host.Count("AcquireComplete"), 0);
    // The first tick let through catches up on the counting up to the preset's second, not the
    // three seconds that passed, and trips the preset. Channel 16 gains at most 17 a millisecond
    // and about 14.9 on average.
    host.cancelTicks = false;
    Tick();
    EXPECT_EQ(host.ticks, 1);
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    EXPECT_GT(c.SimulatedCard()->Histogram()(16), 14000.0f);
    EXPECT_LE(c.SimulatedCard()->Histogram()(16), 17.0f * 1000);
}

// The card stops counting at the millisecond its peak preset is reached, not at the poll that
// finds it: a run polled every millisecond and the same run polled once, late (the program busy
// elsewhere, a loaded machine), end with the same histogram, and no later poll adds to it.
TEST_F(CardTest, APeakPresetRunEndsWithTheSameCountsHoweverLateThePoll) {
    struct Case {
        const char* name;
        qint32 channels, peakPreset;
        qint64 lateMs;   // the late run's one poll after the start
    };
    for (const Case tc : {Case{"a few channels, a second late", 64, 2000, 1000}, Case{"a card's width, 5 s late", 1024, 20000, 5000},
                          Case{"the preset in the first millisecond", 256, 100, 40}}) {
        SCOPED_TRACE(tc.name);
        CDAQCard& timely = MakeSimulated(tc.channels);
        timely.setPeakPreset(tc.peakPreset);
        ASSERT_TRUE(timely.StartAcquire());
        const int ticks = TickUntilStopped();
        ASSERT_EQ(timely.LastPresetTripped(), 1);
        ASSERT_LT(ticks, tc.lateMs) << "the late poll must come after the preset's moment";
        const VbArray<float> expected = timely.SimulatedCard()->Histogram();
        card.reset();
        host.keeper.RemoveItem(host.hCurrentItem, true);

        CDAQCard& late = MakeSimulated(tc.channels);
        late.setPeakPreset(tc.peakPreset);
        ASSERT_TRUE(late.StartAcquire());
        Tick(tc.lateMs);
        EXPECT_FALSE(late.IsRunning());
        EXPECT_EQ(late.LastPresetTripped(), 1);
        EXPECT_EQ(late.SimulatedCard()->Histogram(), expected);
        EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), expected);
        Tick(1000);
        EXPECT_EQ(late.SimulatedCard()->Histogram(), expected);
        card.reset();
        host.keeper.RemoveItem(host.hCurrentItem, true);
    }
}

TEST_F(CardTest, BlindStartRunsWithoutTimerOrStartedEvent) {
    VbArray<float> curve(1, 16);
    curve(3) = 42;
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), curve);
    host.fAcquireBlind = true;
    host.fRatemetersOn = true;
    EXPECT_TRUE(c.StartAcquire());
    EXPECT_TRUE(c.IsRunning());
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_EQ(c.BGRateTimerInterval(), 0);
    EXPECT_EQ(host.Count("AcquireStarted"), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("* DAQCard - acquire not started, preset reached")));
    // The caller stops it.
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data(), curve);
}

TEST_F(CardTest, ABlindRunsStopKeepsWhatTheCardCountedUnpolled) {
    VbArray<float> curve(1, 16);
    curve(3) = 42;
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), curve);
    host.fAcquireBlind = true;
    ASSERT_TRUE(c.StartAcquire());
    clock.AdvanceMs(1000);   // nothing polls a blind run
    ASSERT_TRUE(c.StopAcquire(false));
    const VbArray<float> kept = host.Item(host.hCurrentItem)->Data();
    // The loaded counts and a second of the card's counting (channel 16: about 1000 x 14.9).
    EXPECT_GE(kept(3), 42.0f);
    EXPECT_GT(kept(16), 10000.0f);
    EXPECT_EQ(host.Count("AcquireComplete"), 0);
}

TEST_F(CardTest, RestartOnTheSameItemAccumulatesAndRestartsTheTime) {
    CDAQCard& c = MakeSimulated(32);
    c.setRTPreset(1);
    ASSERT_TRUE(c.StartAcquire());
    TickUntilStopped();
    const VbArray<float> first = host.Item(host.hCurrentItem)->Data();
    clock.AdvanceMs(7000);
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("0.00s elapsed  "));
    EXPECT_EQ(c.SimulatedCard()->Histogram(), first);
    EXPECT_EQ(TickUntilStopped(), 1000);
    const VbArray<float> second = host.Item(host.hCurrentItem)->Data();
    // Both runs of a second each: channel 32 holds about 2 x 1000 x (0.5 + 32 x 0.9).
    for (qint32 i = 1; i <= 32; ++i) EXPECT_GT(second(i), first(i)) << i;
    EXPECT_NEAR(second(32), 2 * first(32), 0.05 * first(32));
    EXPECT_EQ(host.Count("AcquireComplete"), 2);
}

// The item's earlier time, written before the start, is where the card's time goes on from,
// as its counts go on from the item's: a Prompt stopped after 2.2 s and started again for 1.6 s
// has 3.8 s, shown live and kept; the time between the runs does not count.
TEST_F(CardTest, RestartFromTheItemsTimeGoesOnFromIt) {
    CDAQCard& c = MakeSimulated(32);
    c.setPeakPreset(100000000);
    auto item = host.Item(host.hCurrentItem);
    host.onComplete = [&](bool&) {
        item->SetRealTime(c.runtime());
        item->SetLiveTime(c.LiveTime());
    };
    struct Run {
        qint64 idleMs, runMs;
        double total;
    };
    item->SetLiveTime(0.75f);   // a live time the simulated card has no clock for stays as it was
    for (const Run r : {Run{0, 2200, 2.2}, Run{7000, 1600, 3.8}, Run{100, 50, 3.85}}) {
        SCOPED_TRACE(r.total);
        clock.AdvanceMs(r.idleMs);
        c.setRuntime(item->RealTime());
        c.setLiveTime(item->LiveTime());
        ASSERT_TRUE(c.StartAcquire());
        for (qint64 t = 0; t < r.runMs; t += 100) Tick(std::min<qint64>(100, r.runMs - t));
        EXPECT_EQ(c.RunTimeStr(), Vb::Format(r.total, QStringLiteral("0.00")) + QStringLiteral("s elapsed  "));
        ASSERT_TRUE(c.StopAcquire(true));
        EXPECT_NEAR(item->RealTime(), r.total, 1e-5);
        EXPECT_FLOAT_EQ(item->LiveTime(), 0.75f);
    }
    // A read after the stop is the clock since the start, as during the run.
    clock.AdvanceMs(1000);
    EXPECT_NEAR(c.runtime(), 3.85 + 1.0, 1e-5);
}

// AcquireStarted comes before IsRunning is set, so its handler still finds the card idle; a
// handler that stops the run again leaves it idle.
TEST_F(CardTest, AcquireStartedIsRaisedBeforeTheCardReadsAsRunning) {
    CDAQCard& c = MakeSimulated(16);
    std::vector<bool> seen;
    host.onStarted = [&] { seen.push_back(c.IsRunning()); };
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(c.IsRunning());
    c.StopAcquire(false);

    host.onStarted = [&] { c.StopAcquire(false); };
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.DAQTimerInterval(), 0);
}

TEST_F(CardTest, LastPresetTrippedChangesOnlyBeforePresetReached) {
    CDAQCard& c = MakeSimulated(16);
    c.setPeakPreset(100);
    ASSERT_TRUE(c.StartAcquire());
    TickUntilStopped();
    c.setPeakPreset(0);
    c.setRTPreset(1);
    host.trace.clear();
    ASSERT_TRUE(c.StartAcquire());
    TickUntilStopped();
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=1)",
                                    "PresetReached(0,last=0)"}));
}

TEST_F(CardTest, CancelEraseIsOfferedAndTheRunStillEnds) {
    CDAQCard& c = MakeSimulated(16);
    host.onComplete = [](bool& cancelErase) { cancelErase = true; };
    ASSERT_TRUE(c.StartAcquire());
    Tick();
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_FALSE(Log().contains(QStringLiteral("CDAQCard.EraseCard: card erased OK")));
    host.onComplete = nullptr;
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.EraseCard: card erased OK")));
}

TEST_F(CardTest, RateMeterTimerRunsDuringTheRunAndHandsBackAtTheStop) {
    CDAQCard& c = MakeSimulated(16);
    host.fRatemetersOn = true;
    host.iRatemeterPeriod = 3;
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(c.BGRateTimerInterval(), 3000);
    c.BGRateTimer_ThatTime();
    EXPECT_TRUE(host.fRateRefreshDue);
    EXPECT_TRUE(c.StopAcquire(true));
    EXPECT_EQ(c.BGRateTimerInterval(), 0);
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "tmrBGRate(3000,on)",
                                    "AcquireComplete(last=0)"}));
}

TEST_F(CardTest, PollTimerPausesOnlyWhileRunning) {
    CDAQCard& c = MakeSimulated(16);
    c.StartTimer();
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    ASSERT_TRUE(c.StartAcquire());
    c.StopTimer();
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_TRUE(c.IsRunning());
    c.StartTimer();
    EXPECT_EQ(c.DAQTimerInterval(), 1);
    // The destructor stops a polled run with its events.
    card.reset();
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("Type")), QStringLiteral("99"));
}

TEST_F(CardTest, ThePollIsAPreciseOneMillisecondTimer) {
    CDAQCard& c = MakeSimulated(16);
    ASSERT_TRUE(c.StartAcquire());
    QTimer* poll = nullptr;
    for (QTimer* t : c.findChildren<QTimer*>())
        if (t->timerType() == Qt::PreciseTimer) poll = t;
    ASSERT_NE(poll, nullptr);
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(poll->interval(), 1);
    c.StopAcquire(false);
    EXPECT_FALSE(poll->isActive());
}

// The card's tick is an entry of the window system: a Tick handler that raises is reported in
// the general box and logged, the run goes on, and the next tick polls as before.
TEST_F(CardTest, ATickHandlerThatRaisesIsReportedAndTheRunGoesOn) {
    CDAQCard& c = MakeSimulated(64);
    c.setPeakPreset(0);
    c.setRTPreset(0);
    ASSERT_TRUE(c.StartAcquire());
    auto* timer = c.findChild<QTimer*>(QStringLiteral("tmrDAQ"));
    ASSERT_NE(timer, nullptr);
    int ticks = 0;
    host.onTick = [&] {
        if (++ticks == 1) throw AppError(57, QStringLiteral("AFMain"), QStringLiteral("Device I/O error"));
    };
    prompt.QueueMsgBox(Ui::OK);
    clock.AdvanceMs(1);
    EXPECT_NO_THROW(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There was an error in this command (57, Device I/O error)"));
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.TimerEvent error: 57, Device I/O error (AFMain)")));
    EXPECT_TRUE(c.IsRunning());
    clock.AdvanceMs(1);
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(c.StopAcquire(true));
}

// The card's start stores the presets it found (absent on fresh settings: each read as 0) in one
// write of the settings, not one for each preset.
TEST_F(CardTest, AStartStoresTheCardsPresetsInOneWrite) {
    Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::Simulated);
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    MakeSimulated(16);
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 1);
    for (const char* preset : {"RTPreset", "PeakPreset", "SweepsPreset"})
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QLatin1String(preset), QStringLiteral("<unset>")),
                  QStringLiteral("0"))
            << preset;
}
