// The PCA3 card's driver against the simulated card: the start-up sequence and its failures,
// the presets and their card logic, the conversion gain, a measurement from Start to the
// run-time preset that a second start adds to, the host peak test and the refused starts.
#include "Pca3Fixture.h"

namespace {

const QStringList kInitCalls{
    "SelectDev(5,528,0)", "SetDMRSetup(0,0)", "ResetCard", "SetMode(1,0,0)", "GetADCSize", "SetGroup(1,8192)", "GetGroup",
    "SetConvGain(1024)", "SetADCOffset(0)", "GetHWVer", "ZeroCard", "SetElapsedReal(0,0)", "SetElapsedLive(0,0)",
    // The stored presets applied by the card object: none, so the preset logic is off.
    "SetRealPreset(0)", "SetPreset(0)", "SetPreset(0)"};

} // namespace

TEST_F(Pca3Test, StartUpSelectsResetsAndSetsUpTheCardInOrder) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    ASSERT_TRUE(c.Initialised());
    EXPECT_EQ(sim->Calls(), kInitCalls);
    EXPECT_EQ(c.ADCSize(), 1024);
    EXPECT_EQ(c.DataSize(), 1024);
    EXPECT_EQ(c.MaxChans(), 8192);
    EXPECT_EQ(sim->DMRSegments(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3.Init: using segment 1 of memory group 2 (8192)")));
    // The version text ends at its NUL, not at the end of the 75-character buffer.
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3.Init: version string: PCA3 simulated card, firmware 2.1")));
    EXPECT_FALSE(Log().contains(QStringLiteral("firmware 2.1 ")));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Pca3Test, StartUpInSafeModeSplitsTheMemoryWithoutTouchingTheGain) {
    host.fSAFEMode = true;
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    ASSERT_TRUE(c.Initialised());
    const QStringList calls = sim->Calls();
    EXPECT_FALSE(calls.contains(QStringLiteral("SetConvGain(1024)")));
    EXPECT_FALSE(calls.contains(QStringLiteral("SetADCOffset(0)")));
    // The erase clears the clocks of all 16 segments, then the memory becomes four segments.
    for (int s = 1; s <= 16; ++s) {
        EXPECT_TRUE(calls.contains(QStringLiteral("SetDMRElapsedReal(%1,0)").arg(s))) << s;
        EXPECT_TRUE(calls.contains(QStringLiteral("SetDMRElapsedLive(%1,0)").arg(s))) << s;
    }
    const qsizetype setup = calls.indexOf(QStringLiteral("SetDMRSetup(4,1024)"));
    ASSERT_GE(setup, 0);
    EXPECT_GT(setup, calls.lastIndexOf(QStringLiteral("SetDMRElapsedLive(16,0)")));
    EXPECT_EQ(calls.at(setup + 1), QStringLiteral("SetDMREnables(15)"));
    EXPECT_EQ(sim->DMRSegments(), 4);
}

TEST_F(Pca3Test, StartUpFailuresTellTheUserAndEndTheProgram) {
    struct Case {
        const char* routine;
        const char* log;
        bool cardFailureBox;   // the "PCA3 Card Failure" box, then the card layer's fatal end
    };
    const Case cases[] = {
        {"SelectDev", "MPCA3.Init: failed to select PCA3 card, check card installed correctly", true},
        {"ResetCard", "MPCA3.Init: failed to reset PCA3 card, check card installed correctly", true},
        {"SetMode", "MPCA3.Init: failed to set card into PHA mode", true},
        {"GetADCSize", "MPCA3.Init: failed to get ADC size from card", true},
        {"SetDMRSetup", "MPCA3.Init: (i<>ERR_NONE) at fSAFEMode check", false},
        {"GetGroup", "MPCA3.Init: error at getgroup, ires=-1", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.routine);
        failures = {{QString::fromLatin1(k.routine), -1}};
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        if (k.cardFailureBox) prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(MakeCard(DAQCardType::PCA3), FatalEnd);
        EXPECT_TRUE(Log().contains(QString::fromLatin1(k.log)));
        ASSERT_GE(prompt.Asks().size(), 1u);
        if (k.cardFailureBox) {
            EXPECT_EQ(prompt.Asks()[0].Text,
                      QStringLiteral("Could not initialise PCA3 card\n\nError code = -1 [Card not found]\n\nApplication may terminate"));
            EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("PCA3 Card Failure"));
            ASSERT_EQ(prompt.Asks().size(), 2u);
            EXPECT_EQ(prompt.Asks()[1].Title, QStringLiteral("Fatal Error"));
        } else {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("Fatal error during PCA3 card initialisation."));
            EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("DAQ Card Init"));
        }
    }
}

TEST_F(Pca3Test, AGroupThatCannotBeSetIsOnlyLogged) {
    failures = {{QStringLiteral("SetGroup"), -100}, {QStringLiteral("GetHWVer"), -1}};
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    EXPECT_TRUE(c.Initialised());
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3.Init: failed to set group (num,size)")));
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3.Init: failed to retrieve hardware version string")));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Pca3Test, ThePresetLogicIsOnWhenEitherPresetIsSet) {
    struct Case {
        qint32 rt, peak;
        bool on;
    };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    for (const Case& k : {Case{0, 0, false}, Case{5, 0, true}, Case{0, 100, true}, Case{5, 100, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << k.rt << "," << k.peak);
        c.setRTPreset(k.rt);
        c.setPeakPreset(k.peak);
        EXPECT_EQ(sim->PresetLogicOn(), k.on);
        EXPECT_EQ(c.rtpreset(), k.rt);
        EXPECT_EQ(Setting(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("RTPreset")), QString::number(k.rt));
        EXPECT_EQ(Setting(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("PeakPreset")), QString::number(k.peak));
    }
    // A preset the card refuses keeps the old one in the card, and is still saved.
    c.setRTPreset(7);
    sim->FailNext(QStringLiteral("SetRealPreset"), -100);
    c.setRTPreset(9);
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3: Set RT preset returned ERR_INRANGE")));
    EXPECT_EQ(c.rtpreset(), 7);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("RTPreset")), QStringLiteral("9"));
}

TEST_F(Pca3Test, ConversionGainOutsideThePowersOfTwoBecomes1024) {
    struct Case {
        qint16 asked, used;
        bool warned;
    };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    for (const Case& k : {Case{2048, 2048, false}, Case{300, 1024, true}, Case{8192, 8192, false}, Case{128, 1024, true}, Case{256, 256, false}}) {
        SCOPED_TRACE(k.asked);
        c.setADCSize(k.asked);
        EXPECT_EQ(c.ADCSize(), k.used);
        EXPECT_EQ(sim->ConvGain(), k.used);
        EXPECT_EQ(Log().contains(QStringLiteral("MPCA3.[Let]ADCCGain: passed an out-of-range conv gain (defaulting to 1K): ") +
                                 QString::number(k.asked)),
                  k.warned);
    }
    // A gain the card does not give back reads as 1024, with the warning box.
    sim->FailNext(QStringLiteral("GetConvGain"), -1);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(c.ADCSize(), 1024);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Failed to retrieve ADC conversion gain from DAQ card"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("PCA3 DAQ Card"));
}

// The demonstration sample (4 ns behind a 200 ps response at 5 ns of a 50 ns range, about
// 1e4 counts/s) measured for the run-time preset, then once more into the same item.
TEST_F(Pca3Test, LifetimeRunStopsAtTheRunTimePresetAndASecondStartAddsToIt) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    const qint32 h = host.AddItem(QStringLiteral("Plot-2"));
    host.hCurrentItem = h;
    c.setRTPreset(2);
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_TRUE(sim->Acquiring());
    RunUntilStopped(10, 1000);
    ASSERT_EQ(c.DAQTimerInterval(), 0) << "the card never stopped";
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: Acquire stopped - RT preset reached")));

    const VbArray<float> first = host.Item(h)->Data();
    ASSERT_EQ(first.Count(), 1024);
    double total = 0;
    for (float v : first) total += v;
    EXPECT_NEAR(total, 2.0e4, 2.0e3);
    // The peak lies at the response (5 ns of 50 ns: channel ~103), the decay falls after it.
    const CardDisplay::Peak peak = CardDisplay::FindPeak(first);
    EXPECT_NEAR(peak.Channel, 103, 6);
    double tail = 0;
    for (qint32 i = 300; i < 310; ++i) tail += first(i);
    EXPECT_LT(tail / 10.0, peak.Maximum / 5.0);
    // The card's clocks went into the plot's table at the stop: the real time is the preset,
    // the live time a little less (each stored count's dead time).
    EXPECT_FLOAT_EQ(c.runtime(), 2.0f);
    EXPECT_LT(c.LiveTime(), 2.0f);
    EXPECT_GT(c.LiveTime(), 1.9f);

    // The window writes the item's time before each start; the counts and the times go on.
    c.setRuntime(c.runtime());
    c.setLiveTime(c.LiveTime());
    ASSERT_TRUE(c.StartAcquire());
    RunUntilStopped(10, 1000);
    const VbArray<float> second = host.Item(h)->Data();
    double total2 = 0;
    bool neverLess = true;
    for (qint32 i = 1; i <= 1024; ++i) {
        total2 += second(i);
        neverLess = neverLess && second(i) >= first(i);
    }
    EXPECT_TRUE(neverLess);
    EXPECT_NEAR(total2, 2.0 * total, 0.15 * total);
    EXPECT_FLOAT_EQ(c.runtime(), 4.0f);
}

TEST_F(Pca3Test, PeakPresetStopsOnlyAboveThePreset) {
    source = SpikeSource(99, 1000.0);   // one count a millisecond into channel 99 (element 100)
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    c.setPeakPreset(50);
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 50; ++i) Tick(1);
    EXPECT_EQ(host.panels[QStringLiteral("PEAK")], QStringLiteral("Peak: 100;50  "));
    EXPECT_TRUE(c.IsRunning()) << "50 counts do not pass a preset of 50";
    Tick(1);
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data()(100), 51.0f);
}

TEST_F(Pca3Test, StartsThatCannotBeAddedToAreRefusedWithTheirBox) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    c.setPeakPreset(50);
    struct Case {
        const char* what;
        qint32 channels;
        float maximum;
        const char* box;   // nullptr: the run starts
    };
    const Case cases[] = {
        {"another size", 512, 0.0f,
         "The data of this item have 512 channels, but the PCA3 card's ADC size is 1024 channels.\n\n"
         "Set the ADC size to match, or start a new measurement; acquisition did not start."},
        {"peak above the preset", 1024, 51.0f, "The peak preset has already been reached, acquisition did not start"},
        {"peak at the preset", 1024, 50.0f, nullptr},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VbArray<float> curve(1, k.channels);
        curve(7) = k.maximum;
        curve(8) = 3.0f;
        const qint32 h = host.AddItem(QStringLiteral("Plot-%1").arg(++n), curve);
        host.Item(h)->SetDataValid(true);
        host.hCurrentItem = h;
        prompt.Clear();
        if (k.box) prompt.QueueMsgBox(Ui::OK);
        const bool started = c.StartAcquire();
        EXPECT_EQ(started, k.box == nullptr);
        EXPECT_EQ(sim->Acquiring(), k.box == nullptr);
        if (k.box) {
            EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(k.box));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DAQ Stopped"));
            EXPECT_EQ(host.Item(h)->Data(), curve);
        } else {
            c.StopAcquire(false);
            EXPECT_EQ(host.Item(h)->Data()(8), 3.0f);   // the preload is kept
        }
    }
}

TEST_F(Pca3Test, StoppingAnIdleCardAddsNoTime) {
    MakeCard(DAQCardType::PCA3);
    host.iCurrentPlotIndex = 3;
    driver->SetRunTime(1.5f);
    EXPECT_FALSE(driver->StopCard());
    EXPECT_FLOAT_EQ(driver->RunTimes(3), 1.5f);
    EXPECT_FLOAT_EQ(driver->LiveTimes(3), 0.0f);
}

TEST_F(Pca3Test, EraseFailuresStopAtTheFirstStepThatFails) {
    struct Case {
        const char* routine;
        const char* log;
    };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    const Case cases[] = {
        {"ZeroCard", "MPCA3.EraseCard: failed to erase the daq card"},
        {"SetElapsedReal", "MPCA3.EraseCard: erased card but could not set the run time"},
        {"SetElapsedLive", "MPCA3.EraseCard: erased card, cleared RT but could not clear live time"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.routine);
        sim->FailNext(QString::fromLatin1(k.routine), -1);
        sim->ClearCalls();
        EXPECT_FALSE(driver->EraseCard());
        EXPECT_TRUE(Log().contains(QString::fromLatin1(k.log)));
        EXPECT_EQ(sim->Calls().last(), QString::fromLatin1(k.routine) + (k.routine[0] == 'Z' ? "" : "(0,0)"));
    }
    c.EraseCard();
    EXPECT_TRUE(Log().contains(QStringLiteral("MPCA3.EraseCard: PCA3 card erased successfully")));
}

// Every tenth poll the dead time comes from the growth of the card's real and live clocks.
TEST_F(Pca3Test, DeadTimeFollowsTheCardsLiveClock) {
    // A quarter of every second is dead.
    source = [](SimPca3::Region, double seconds, std::vector<qint32>& channels) {
        channels[5] += 1;
        return 0.25 * seconds;
    };
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 9; ++i) Tick(100);
    EXPECT_EQ(host.panels.count(QStringLiteral("DEADTIME")), 0u);
    Tick(100);
    EXPECT_EQ(host.panels[QStringLiteral("DEADTIME")], QStringLiteral("Deadtime: 025%"));
    EXPECT_NEAR(c.LiveTime(), 0.75f, 0.011f);
    EXPECT_NEAR(c.runtime(), 1.0f, 0.011f);
}

// With the window's X axis reversed the counts are shown and stored in reversed channel order.
TEST_F(Pca3Test, ReversedAxisStoresTheCountsReversed) {
    source = SpikeSource(99, 1000.0);   // element 100 in card order
    host.fReverseX = true;
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 10; ++i) Tick(1);
    EXPECT_EQ(host.panels[QStringLiteral("PEAK")], QStringLiteral("Peak: 925;10  "));
    c.StopAcquire(false);
    const VbArray<float> data = host.Item(host.hCurrentItem)->Data();
    EXPECT_EQ(data(925), 10.0f);
    EXPECT_EQ(data(100), 0.0f);
}

// The reads kept for tools: the whole card and a channel range, with the library's error codes.
TEST_F(Pca3Test, ReadsOutsideARunGiveTheCardsChannels) {
    source = SpikeSource(99, 1000.0);
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    ASSERT_TRUE(c.StartAcquire());
    Tick(7);
    EXPECT_EQ(driver->GetData()(100), 7);
    EXPECT_TRUE(driver->GetSelectData(99, 101));
    EXPECT_EQ(driver->CardBuffer()(99), 7);   // channels first .. last into elements first .. last
    struct Case {
        qint32 code;
        const char* log;
    };
    for (const Case& k : {Case{-1000, "MPCA3: GetSelectData(5,9) failed [ERR_SAFEARRAY]"}, Case{-100, "MPCA3: GetSelectData(5,9) failed [ERR_INRANGE]"},
                          Case{-1, "MPCA3: GetSelectData(5,9) failed [ERR_HARD]"}}) {
        sim->FailNext(QStringLiteral("GetSelectChan"), k.code);
        EXPECT_FALSE(driver->GetSelectData(5, 9));
        EXPECT_TRUE(Log().contains(QString::fromLatin1(k.log))) << k.log;
    }
    c.setPeakPreset(10);
    EXPECT_EQ(driver->GetPresetMode(), 1);
    c.StopAcquire(false);
}
