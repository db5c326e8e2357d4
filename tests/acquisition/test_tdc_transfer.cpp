// The hub TDC card's 100 ms transfer (binning, correction, prescale fold, stall reset, range
// errors) and its runs through the card: transfer timer, run-time, peak and sweeps presets.
#include "HubCommandSet.h"
#include "SimTdcPhysics.h"
#include "TdcRateMeters.h"
#include "TdcFixture.h"
#include <QTimer>
#include <algorithm>
#include <numeric>

namespace {

class TdcTransferTest : public TdcTest {
protected:
    void SetUp() override {
        TdcTest::SetUp();
        SaveHubB("ID", "KV01");
        // Every counted span adds the pattern once; the meters read `rates`.
        configure = [this](SimTdcServer& s) {
            s.SetCountsSource([this](const SimTdcServer::Span&, std::vector<qint32>& block, std::array<double, SimTdcServer::RateMeters>& r) {
                if (blockSize > 0) block.resize(static_cast<size_t>(blockSize));
                for (size_t i = 0; i < block.size() && i < pattern.size(); ++i) block[i] += pattern[i];
                r = rates;
            });
        };
    }

    // A connected, started driver of `adc` channels whose histogram was loaded with `preload`.
    MTDC& Started(qint32 adc, qint32 preload = 0, bool correction = false) {
        SaveHubB("Range", adc);
        SaveHubB("CorrectionCurve", correction ? "True" : "False");
        MTDC& m = Connect();
        VbArray<float> curve(1, adc);
        std::fill(curve.begin(), curve.end(), static_cast<float>(preload));
        m.LoadItemData(curve);
        EXPECT_TRUE(m.StartAcquire());
        return m;
    }
    void Transfer() {
        clock.AdvanceMs(100);
        tdc->DMAstoreHistogram();
    }
    std::vector<qint64> Expected(qint32 adc, qint64 preload) const { return std::vector<qint64>(static_cast<size_t>(adc), preload); }

    std::vector<qint32> pattern = std::vector<qint32>(4096, 1);
    // The card's meters: the sync on both starts, the detector's photons on the stop and the
    // auxiliary input, all of them timed as hits.
    std::array<double, SimTdcServer::RateMeters> rates{{1e6, 1e6, 2e4, 2e4, 2e4, 0, 0}};
    qint32 blockSize = 0;
};

TEST_F(TdcTransferTest, BlocksAreBinnedToTheADCSizeAndAddedToThePreload) {
    for (qint32 i = 0; i < 4096; ++i) pattern[static_cast<size_t>(i)] = i % 5 + 1;
    for (const qint32 adc : {4096, 2048, 1024}) {
        SCOPED_TRACE(adc);
        MTDC& m = Started(adc, 10);
        Transfer();
        Transfer();
        const qint32 B = 4096 / adc;
        std::vector<qint64> expected = Expected(adc, 10);
        for (qint32 k = 0; k < adc; ++k) {
            // With binning the last output channel gets no block (its block starts above the
            // block's end minus B): it keeps the preloaded value.
            if (B > 1 && k == adc - 1) continue;
            for (qint32 j = k * B; j < (k + 1) * B; ++j) expected[static_cast<size_t>(k)] += 2 * pattern[static_cast<size_t>(j)];
        }
        EXPECT_EQ(m.Histogram(), expected);
        EXPECT_EQ(m.Preload(), Expected(adc, 10));
        const VbArray<float> data = m.GetData();
        EXPECT_EQ(data.LBound(), 1);
        EXPECT_EQ(data(1), static_cast<float>(expected[0]));
    }
}

TEST_F(TdcTransferTest, CorrectionDividesByTheCurveOfTheTwoShortestRangesOnly) {
    WriteFile({"CC1: 0 2", "CC1: 1 0", "CC1: 2 0.5", "CC2: 0 4", "CC1: 4 0", "CC1: 5 0"});
    pattern = std::vector<qint32>(4096, 6);
    struct Case {
        qint16 range;
        std::vector<qint64> first3;
    };
    for (const Case& c : {Case{0, {3, 6, 12}}, Case{1, {2, 6, 6}}, Case{2, {6, 6, 6}}}) {
        SCOPED_TRACE(c.range);
        MTDC& m = Started(4096, 0, true);
        m.SetTimeRange(c.range);
        Transfer();
        EXPECT_EQ(std::vector<qint64>(m.Histogram().begin(), m.Histogram().begin() + 3), c.first3);
    }
    // Binned, a block is divided by the mean divisor of its channels (a mean of 0 divides nothing).
    MTDC& m = Started(2048, 0, true);
    Transfer();
    EXPECT_EQ(std::vector<qint64>(m.Histogram().begin(), m.Histogram().begin() + 3), (std::vector<qint64>{12, 48, 12}));
    // Switching the correction off leaves the counts as they came.
    m.SetCorrectionCurve(false);
    Transfer();
    EXPECT_EQ(m.Histogram()[1], 48 + 12);
}

TEST_F(TdcTransferTest, ThePrescaleFoldAddsTheLaserPeriodsAndSkipsChannelsPastTheBlock) {
    around.laser = {true, 4, 100.0, 4, 1e6};   // start 100 ns, 4 periods of 1000 ns
    around.nsPerChannel = 1.0;
    cardHost = &around;
    {
        MTDC& m = Started(4096);
        Transfer();
        std::vector<qint64> expected = Expected(4096, 0);
        // Periods start at 100, 1100, 2100, 3100: the fourth ends past channel 4095.
        for (qint32 j = 0; j <= 1000; ++j) expected[static_cast<size_t>(j)] = j <= 995 ? 4 : 3;
        EXPECT_EQ(m.Histogram(), expected);
    }
    {
        // Binned by 2: the period is 2000 raw channels from raw channel 200; only two periods
        // fit, the second up to raw offset 1895; then pairs are summed.
        MTDC& m = Started(2048);
        Transfer();
        std::vector<qint64> expected = Expected(2048, 0);
        for (qint32 k = 0; k <= 1000; ++k) expected[static_cast<size_t>(k)] = k <= 947 ? 4 : (k < 1000 ? 2 : 1);
        EXPECT_EQ(m.Histogram(), expected);
    }
}

TEST_F(TdcTransferTest, TwoStalledTransfersAfterCountsResetTheCard) {
    MTDC& m = Started(4096);
    Transfer();   // counts stored: the card has been seen working
    sim->SetStalled(true);
    sim->ClearCalls();
    Transfer();
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("ResetCard(2)")));
    Transfer();
    EXPECT_EQ(CallsFrom("HoldForReset"), (QStringList{"HoldForReset(True)", "ResetCard(2)", "HoldForReset(False)"}));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.DMAstoreHistogram: reset issued after histogram stall")));
    const qint64 before = m.Histogram()[0];
    Transfer();
    EXPECT_EQ(m.Histogram()[0], before + 1);   // counting again

    // The laser pulsing on a dark sample (the shutter closed): the sync counts, no photon
    // arrives and nothing is stored. That is no stall, stalled card or not.
    rates = {1e6, 1e6, 0, 0, 0, 0, 0};
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled);
        sim->SetStalled(stalled);
        sim->ClearCalls();
        for (int i = 0; i < 5; ++i) Transfer();
        EXPECT_FALSE(sim->Calls().contains(QStringLiteral("ResetCard(2)")));
    }
}

// The card on the simulated instrument: its stall test and the simulated card agree on which
// meter holds the detector's photons. Behind a closed shutter the laser's sync still counts but
// no photon arrives, and the card is left alone; a stalled card with light on it is reset.
TEST_F(TdcTransferTest, OnTheSimulatedInstrumentADarkSampleIsNoStallAndAStalledCardIsReset) {
    struct Shutter : ISimSampleSurroundings {
        bool open = true;
        Sim::SimLightPath LightPath() override {
            Sim::SimLightPath path;
            path.ShutterOpen = open;
            return path;
        }
    } shutter;
    ISimSampleSurroundings::Install(&shutter);
    Save(QStringLiteral("Simulation"), QStringLiteral("BackgroundCps"), 0);   // a detector without dark counts
    configure = [](SimTdcServer& s) { s.SetCountsSource(SimTdcPhysics::InstrumentSource()); };
    Started(4096);
    for (int i = 0; i < 3; ++i) Transfer();   // counts stored: the card has been seen working
    ASSERT_GT(sim->ReadRate(TdcRateMeter::Hits), 0);
    shutter.open = false;
    sim->ClearCalls();
    for (int i = 0; i < 10; ++i) Transfer();
    EXPECT_GT(sim->ReadRate(TdcRateMeter::Sync), 0) << "the laser pulses on";
    EXPECT_EQ(sim->ReadRate(TdcRateMeter::Stop), 0) << "no photon behind the closed shutter";
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("ResetCard(2)"))) << "a dark sample taken for a stall";
    shutter.open = true;
    sim->SetStalled(true);
    sim->ClearCalls();
    for (int i = 0; i < 4; ++i) Transfer();
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("ResetCard(2)"))) << "a stalled card on a lit sample kept";
}

TEST_F(TdcTransferTest, ABlockLargerThanTheHistogramIsARangeErrorAndTheRunGoesOn) {
    MTDC& m = Started(4096, 3);
    blockSize = 4098;
    Transfer();
    EXPECT_EQ(m.Histogram(), Expected(4096, 3));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.DMAstoreHistogram: range error 4095 vs 4097")));
    blockSize = 0;
    Transfer();
    EXPECT_EQ(m.Histogram(), Expected(4096, 4));
}

TEST_F(TdcTransferTest, NothingIsTransferredWhileStopped) {
    MTDC& m = Started(4096);
    m.StopAcquire();
    Transfer();
    EXPECT_EQ(m.Histogram(), Expected(4096, 0));
    m.StopAcquire();
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.StopAcquire: request to stop the card when it's already stopped")));
}

// ---- Runs through the card ------------------------------------------------------------------

class TdcRunTest : public TdcTest {
protected:
    void SetUp() override {
        TdcTest::SetUp();
        SaveHubB("ID", "KV01");
        SaveHubB("CorrectionCurve", "False");
    }
    CDAQCard& Card() {
        CDAQCard& c = MakeCard(DAQCardType::TDC);
        host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
        return c;
    }
    // Runs the card's poll every ms and a transfer every 100 ms (as the card's own timer does)
    // until the card stops; returns the ms it ran.
    qint64 RunUntilStopped(qint64 limitMs) {
        qint64 ms = 0;
        while (card->DAQTimerInterval() != 0 && ms < limitMs) {
            clock.AdvanceMs(1);
            ++ms;
            if (ms % 100 == 0) card->GetHistoData();
            card->DAQTimer_ThatTime();
        }
        return ms;
    }
    float ItemMaximum() {
        const VbArray<float> d = host.Item(host.hCurrentItem)->Data();
        return *std::max_element(d.begin(), d.end());
    }
    double ItemTotal() {
        const VbArray<float> d = host.Item(host.hCurrentItem)->Data();
        return std::accumulate(d.begin(), d.end(), 0.0);
    }
};

TEST_F(TdcRunTest, TheServersRunTimePresetStopsTheRunAtTheNextPoll) {
    CDAQCard& c = Card();
    c.setRTPreset(2);
    float runtimeAtStop = -1.0f;
    host.onComplete = [&](bool&) { runtimeAtStop = c.runtime(); };   // before the card is erased
    ASSERT_TRUE(c.StartAcquire());
    MTDC* tdc = dynamic_cast<MTDC*>(c.TDCCard());
    ASSERT_NE(tdc, nullptr);
    EXPECT_EQ(tdc->TransferInterval(), 100);
    const qint64 ms = RunUntilStopped(10000);
    EXPECT_GE(ms, 2000);
    EXPECT_LE(ms, 2001);
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    EXPECT_EQ(tdc->TransferInterval(), 0);
    EXPECT_TRUE(host.Item(host.hCurrentItem)->DataValid());
    // 20000 counts/s over the whole 2 s, the first 100 ms included.
    EXPECT_NEAR(ItemTotal(), 40000.0, 5.0 * std::sqrt(40000.0));
    EXPECT_NEAR(runtimeAtStop, 2.0f, 0.001f);
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: acquire stopped because RT preset reached")));
}

// Every count the card made from the start to the stop reaches the item, however the stop
// falls between two transfers: the transfer timer is in real time and may fire late against
// the run (a scan's clock running fast, a busy message loop), so the only transfer of a run
// can come after its preset, and a Stop comes anywhere between two transfers.
TEST_F(TdcRunTest, ARunEndingBetweenTwoTransfersKeepsEveryCountUpToTheStop) {
    struct Case {
        const char* name;
        qint32 presetSeconds;   // 0: the run is stopped from outside at stopAtMs
        qint64 transferEveryMs;
        qint64 stopAtMs;
    };
    const Case cases[] = {
        {"preset reached long before the run's first transfer", 1, 2000, 0},
        {"preset reached between two transfers", 1, 300, 0},
        {"stopped from outside between two transfers", 0, 100, 250},
        {"stopped from outside before the first transfer", 0, 100, 40},
    };
    int plot = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One count a ms into channel 100, so what the card made is known exactly.
        double produced = 0.0;
        configure = [&produced](SimTdcServer& s) {
            s.SetCountsSource([&produced](const SimTdcServer::Span& span, std::vector<qint32>& block, std::array<double, SimTdcServer::RateMeters>& r) {
                const qint32 n = static_cast<qint32>(std::lround(span.Seconds * 1000.0));
                block[100] += n;
                if (span.Stored) produced += n;   // past the preset only the rate meters count
                r = {{1e6, 1e6, 1e6, 1e3, 1e3, 0, 0}};
            });
        };
        CDAQCard& c = MakeCard(DAQCardType::TDC);
        host.hCurrentItem = host.AddItem(QStringLiteral("Plot-") + QString::number(++plot));
        c.setRTPreset(k.presetSeconds);
        c.setPeakPreset(0);
        ASSERT_TRUE(c.StartAcquire());
        produced = 0.0;   // counts from before the start's clear are not the run's
        qint64 ms = 0;
        while (card->DAQTimerInterval() != 0 && ms < 10000) {
            clock.AdvanceMs(1);
            ++ms;
            if (k.stopAtMs != 0 && ms == k.stopAtMs) {
                c.StopAcquire(true);
                break;
            }
            if (ms % k.transferEveryMs == 0) card->GetHistoData();
            card->DAQTimer_ThatTime();
        }
        ASSERT_FALSE(c.IsRunning());
        const double expected = k.presetSeconds != 0 ? k.presetSeconds * 1000.0 : static_cast<double>(k.stopAtMs);
        EXPECT_DOUBLE_EQ(produced, expected);
        EXPECT_DOUBLE_EQ(ItemTotal(), expected);
        EXPECT_DOUBLE_EQ(host.Item(host.hCurrentItem)->Data()(101), expected);
    }
}

TEST_F(TdcRunTest, ThePeakPresetStopsTheRunWhenTheMaximumReachesIt) {
    CDAQCard& c = Card();
    c.setRTPreset(0);
    c.setPeakPreset(30);
    ASSERT_TRUE(c.StartAcquire());
    const qint64 ms = RunUntilStopped(60000);
    EXPECT_LT(ms, 60000);
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");
    EXPECT_GE(ItemMaximum(), 30.0f);
    // It stopped at the poll after the transfer that reached the preset.
    EXPECT_EQ(ms % 100, 0);
}

TEST_F(TdcRunTest, ASecondRunOnTheSameItemGoesOnFromItsCounts) {
    CDAQCard& c = Card();
    c.setRTPreset(1);
    ASSERT_TRUE(c.StartAcquire());
    RunUntilStopped(5000);
    const double first = ItemTotal();
    ASSERT_GT(first, 0.0);
    // The card's Data read is the host histogram (read before the completion erases it).
    VbArray<float> data;
    host.onComplete = [&](bool&) { data = c.Data(); };
    ASSERT_TRUE(c.StartAcquire());
    RunUntilStopped(5000);
    EXPECT_NEAR(ItemTotal(), 2.0 * first, 6.0 * std::sqrt(2.0 * first));
    EXPECT_DOUBLE_EQ(std::accumulate(data.begin(), data.end(), 0.0), ItemTotal());
}

TEST_F(TdcRunTest, APeakPresetAlreadyExceededRefusesTheStart) {
    CDAQCard& c = Card();
    VbArray<float> curve(1, 4096);
    curve(100) = 100.0f;
    host.Item(host.hCurrentItem)->SetData(curve);
    host.Item(host.hCurrentItem)->SetDataValid(true);
    c.setPeakPreset(50);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The peak preset has already been reached, acquisition did not start"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DAQ Stopped"));
}

TEST_F(TdcRunTest, TheCardsOwnTimerTransfersWhileItRuns) {
    CDAQCard& c = Card();
    MTDC* tdc = dynamic_cast<MTDC*>(c.TDCCard());
    ASSERT_NE(tdc, nullptr);
    EXPECT_EQ(tdc->TransferInterval(), 0);   // idle until a start
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(tdc->TransferInterval(), MTDC::TransferMs);
    sim->ClearCalls();
    // Each tick is one transfer: the next block, then the server's run-time question.
    for (int i = 0; i < 2; ++i) QMetaObject::invokeMethod(tdc->TransferTimer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(sim->Calls().filter(QStringLiteral("ReadHistogramBlock")).size(), 2);
    EXPECT_EQ(sim->Calls().filter(QStringLiteral("RealTimePresetReached")).size(), 2);
    c.StopAcquire(false);
    EXPECT_EQ(tdc->TransferInterval(), 0);
}

// The counts change only with a transfer, so the polls between show what was shown; yet the
// X direction turned between two transfers shows at the next poll, and a run's first poll
// shows its curve whatever the graph was given meanwhile.
TEST_F(TdcRunTest, ThePollShowsTheCountsAfterEveryChangeOfWhatItShows) {
    CDAQCard& c = Card();
    c.setRTPreset(0);
    c.setPeakPreset(0);
    const auto active = [this] { return host.graph.Plot(QStringLiteral("Active")).YData(); };
    int elapsed = 0;
    const auto poll = [this, &c, &elapsed](int ms) {   // a transfer every 100 ms, as the card's timer
        for (int i = 0; i < ms; ++i) {
            clock.AdvanceMs(1);
            if (++elapsed % 100 == 0) c.GetHistoData();
            c.DAQTimer_ThatTime();
        }
    };
    ASSERT_TRUE(c.StartAcquire());
    poll(350);
    MTDC* tdc = dynamic_cast<MTDC*>(c.TDCCard());
    ASSERT_NE(tdc, nullptr);
    std::vector<double> counts(tdc->Histogram().begin(), tdc->Histogram().end());
    ASSERT_GT(*std::max_element(counts.begin(), counts.end()), 0.0);
    EXPECT_EQ(active(), counts);

    host.fReverseX = true;
    poll(1);
    EXPECT_EQ(active(), std::vector<double>(counts.rbegin(), counts.rend()));
    host.fReverseX = false;
    poll(1);
    EXPECT_EQ(active(), counts);
    c.StopAcquire(false);

    host.graph.Plot(QStringLiteral("Active")).ClearData();
    ASSERT_TRUE(c.StartAcquire());
    poll(1);
    std::vector<double> again(tdc->Histogram().begin(), tdc->Histogram().end());
    EXPECT_FALSE(active().empty());
    EXPECT_EQ(active(), again);
    c.StopAcquire(false);
}

TEST_F(TdcRunTest, AnItemOfAnotherSizeIsRefusedInsteadOfEndingTheProgram) {
    CDAQCard& c = Card();
    host.Item(host.hCurrentItem)->SetData(VbArray<float>(1, 1024));
    host.Item(host.hCurrentItem)->SetDataValid(true);
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_TRUE(Log().contains(QStringLiteral("the current item holds 1024 channels, the hub TDC card 4096")));
}

TEST_F(TdcRunTest, TheCardCarriesTheHubsChannelItsOutputLineAndRateMeters) {
    CDAQCard& c = Card();
    ITDCCardRole* tdc = c.TDCCard();
    ASSERT_NE(tdc, nullptr);
    ITDCPicChannel* channel = tdc->PicChannel();
    ASSERT_NE(channel, nullptr);
    channel->TDCSendPICstring(HubCommandSet::GETVER, QByteArray());
    EXPECT_EQ(channel->TDCReadPICreply(2).left(2), QByteArray("21"));
    tdc->SetOutputLine(1);
    EXPECT_EQ(sim->OutputLine(), 1);
    EXPECT_TRUE(tdc->BoardOptionFlag());
    clock.AdvanceMs(100);
    EXPECT_EQ(c.GetRatemeter(0), 1000000);
    EXPECT_EQ(c.GetRatemeter(4), 20000);
    ASSERT_EQ(tdc->Server(), sim);
    EXPECT_EQ(tdc->TriggerMode(), 0);
}

TEST_F(TdcRunTest, TheSweepsPresetAndTheCalibrationLockReachTheCard) {
    configure = [](SimTdcServer& s) { s.SetCalibrationLocked(false); };
    CDAQCard& c = Card();
    c.setSweepsPreset(25);
    EXPECT_EQ(sim->SweepsPresetValue(), 25);
    EXPECT_EQ(c.SweepsPreset(), 25);
    prompt.QueueMsgBox(Ui::No);
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Nexaport-B calibration lock failure, do you wish to continue with acquisition?"));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.StartAcquire: Calibration lock failure. Temperature is 30.8")));
    prompt.QueueMsgBox(Ui::Yes);
    EXPECT_TRUE(c.StartAcquire());
    c.StopAcquire(false);
}

} // namespace
