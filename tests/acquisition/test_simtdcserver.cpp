// The simulated hub TDC card server: counting on the clock, blocks since the last read, the
// run-time preset, rate meters and injected failures.
#include "AppError.h"
#include "Clock.h"
#include "SimCounterBoard.h"
#include "MNIDAQ.h"
#include "MGlobals.h"
#include "SimTdcPhysics.h"
#include "SimTdcServer.h"
#include "TdcRateMeters.h"
#include "ITdcServer.h"
#include "ISimSampleSurroundings.h"
#include "MGlobalsSettings.h"
#include "TestHome.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>
#include <numeric>

namespace {

class SimTdcServerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::Install(&clock); }
    void TearDown() override { Clock::Install(nullptr); }
    static qint64 Total(const std::vector<qint32>& block) { return std::accumulate(block.begin(), block.end(), qint64(0)); }

    FakeClock clock;
};

TEST_F(SimTdcServerTest, CountsFollowTheClockAndABlockHoldsWhatCameSinceTheLastRead) {
    SimTdcServer s(11);
    s.SetDefaultRates(5.0e4, 1.0e6);
    s.ClearHistogram();
    qint64 total = 0;
    for (int i = 0; i < 100; ++i) {   // 10 s in 100 ms reads
        clock.AdvanceMs(100);
        total += Total(s.ReadHistogramBlock());
    }
    EXPECT_NEAR(static_cast<double>(total), 5.0e5, 5.0 * std::sqrt(5.0e5));
    EXPECT_EQ(Total(s.ReadHistogramBlock()), 0);   // no time passed since the last read
    // The meters as the card numbers them: the sync, and the detector's photons (all stored).
    EXPECT_EQ(s.ReadRate(TdcRateMeter::Sync), 1000000);
    EXPECT_EQ(s.ReadRate(TdcRateMeter::Stop), 50000);
    EXPECT_EQ(s.ReadRate(TdcRateMeter::Hits), 50000);
    EXPECT_EQ(s.ReadRealTime(), 10000);
    EXPECT_THROW(s.ReadRate(7), AppError);
}

TEST_F(SimTdcServerTest, ChannelCountsArePoissonAtHighRates) {
    // At 1e6 counts/s the busiest channels expect a few hundred counts per 100 ms block: their
    // spread across blocks must be the Poisson one (variance equal to the mean).
    SimTdcServer s(14);
    s.SetDefaultRates(1.0e6, 1.0e6);
    s.ClearHistogram();
    constexpr int kBlocks = 400;
    std::vector<double> counts;
    for (int i = 0; i < kBlocks; ++i) {
        clock.AdvanceMs(100);
        counts.push_back(s.ReadHistogramBlock()[320]);
    }
    const double mean = std::accumulate(counts.begin(), counts.end(), 0.0) / kBlocks;
    double var = 0;
    for (double c : counts) var += (c - mean) * (c - mean);
    var /= kBlocks - 1;
    EXPECT_GT(mean, 50.0);
    EXPECT_NEAR(var / mean, 1.0, 0.25);
}

TEST_F(SimTdcServerTest, TheRunTimePresetStopsTheCountingAndTheTime) {
    SimTdcServer s(12);
    s.SetDefaultRates(5.0e4, 1.0e6);
    s.SetRealTimePreset(1000);
    s.EnableRealTimePreset(true);
    s.ClearHistogram();
    clock.AdvanceMs(999);
    EXPECT_FALSE(s.RealTimePresetReached());
    clock.AdvanceMs(2001);
    EXPECT_TRUE(s.RealTimePresetReached());
    EXPECT_NEAR(static_cast<double>(Total(s.ReadHistogramBlock())), 5.0e4, 5.0 * std::sqrt(5.0e4));
    EXPECT_EQ(s.ReadRealTime(), 1000);
    // A clear starts the next run.
    s.ClearHistogram();
    EXPECT_FALSE(s.RealTimePresetReached());
}

// After a timed run the card's rate meters go on counting what the detector sees (a
// steady-state scan reads them point by point), while the finished histogram stays as it was.
TEST_F(SimTdcServerTest, PastTheRunTimePresetTheRateMetersFollowTheLightAndTheHistogramStays) {
    SimTdcServer s(14);
    double detectorCps = 1000.0;
    s.SetCountsSource([&](const SimTdcServer::Span& span, std::vector<qint32>& block, std::array<double, SimTdcServer::RateMeters>& rates) {
        block[5] += static_cast<qint32>(std::lround(span.Seconds * detectorCps));
        rates = {1e6, 1e6, detectorCps, detectorCps, detectorCps, 0.0, 0.0};
    });
    s.SetRealTimePreset(1000);
    s.EnableRealTimePreset(true);
    s.ClearHistogram();
    clock.AdvanceMs(1500);
    EXPECT_EQ(s.ReadRate(2), 1000);
    EXPECT_EQ(s.ReadHistogramBlock()[5], 1000);
    // The emission monochromator moves onto brighter light: the next reading shows it.
    for (const double cps : {5000.0, 200.0}) {
        detectorCps = cps;
        clock.AdvanceMs(1050);
        EXPECT_EQ(s.ReadRate(2), static_cast<qint32>(cps));
    }
    EXPECT_EQ(Total(s.ReadHistogramBlock()), 0) << "the histogram counted past its preset";
    EXPECT_EQ(s.ReadRealTime(), 1000);
}

TEST_F(SimTdcServerTest, TheCountsSourceIsReplaceableAndAStalledCardStoresNothingUntilReset) {
    SimTdcServer s(13);
    double seconds = 0;
    s.SetCountsSource([&](const SimTdcServer::Span& span, std::vector<qint32>& block, std::array<double, SimTdcServer::RateMeters>& rates) {
        seconds += span.Seconds;
        block[7] += 3;
        rates.fill(10.0);
    });
    s.ClearHistogram();
    clock.AdvanceMs(250);
    EXPECT_EQ(s.ReadHistogramBlock()[7], 3);
    EXPECT_DOUBLE_EQ(seconds, 0.25);
    s.SetStalled(true);
    clock.AdvanceMs(100);
    EXPECT_EQ(s.ReadHistogramBlock()[7], 0);
    // Its inputs go on counting; only the hits are gone.
    for (qint16 meter : {TdcRateMeter::Sync, TdcRateMeter::StartB, TdcRateMeter::Stop, TdcRateMeter::Aux})
        EXPECT_EQ(s.ReadRate(meter), 10) << meter;
    EXPECT_EQ(s.ReadRate(TdcRateMeter::Hits), 0);
    s.ResetCard(2);
    clock.AdvanceMs(100);
    EXPECT_EQ(s.ReadHistogramBlock()[7], 3);
}

TEST_F(SimTdcServerTest, LiveTimeIsWholeSecondsInTheTCSPCRangesAndSweepsInTheLongOnes) {
    const VbArray<MGlobals::TimeRangeEntry> old = MGlobals::TimeRangeTable;
    MGlobals::TimeRangeTable = VbArray<MGlobals::TimeRangeEntry>(0, 12);
    MGlobals::TimeRangeTable(12).Range = 2.0e6;   // 2 ms
    SimTdcServer s;
    s.ClearHistogram();
    clock.AdvanceMs(2500);
    EXPECT_EQ(s.ReadLiveTime(), 2);
    s.SelectTimeRange(12);
    EXPECT_EQ(s.ReadLiveTime(), 1250);
    MGlobals::TimeRangeTable = old;
}

TEST_F(SimTdcServerTest, AFailureIsInjectedForOneCall) {
    SimTdcServer s;
    s.FailNext(QStringLiteral("ReadCTWord"));
    EXPECT_THROW(s.ReadCTWord(), AppError);
    EXPECT_EQ(s.ReadCTWord(), 0x0665);
    EXPECT_EQ(s.Calls(), (QStringList{"ReadCTWord", "ReadCTWord"}));
}

} // namespace

// The card the program makes counts what the simulated instrument measures, as the settings
// of section Simulation describe it, at the width of the card's present range.
class SimTdcPhysicsTest : public SimTdcServerTest {
protected:
    static void Set(const char* key, const QVariant& value) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key), value);
    }
    // Mean channel of the counts after the response's peak, in channels.
    static double MeanAfterPeak(const std::vector<qint64>& h) {
        const size_t peak = std::max_element(h.begin(), h.end()) - h.begin();
        double n = 0, sum = 0;
        for (size_t i = peak; i < h.size(); ++i) {
            n += h[i];
            sum += double(h[i]) * double(i - peak);
        }
        return n > 0 ? sum / n : 0.0;
    }
    TestHome home;
};

TEST_F(SimTdcPhysicsTest, TheCardCountsTheSampleTheSettingsDescribe) {
    Set("RepetitionHz", 1.0e6);
    Set("DetectionFraction", 0.02);
    Set("Lifetime1Ns", 2.0);
    Set("RangeNs", 50.0);
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    std::vector<qint64> h(SimTdcServer::Channels, 0);
    qint64 total = 0;
    for (int i = 0; i < 20; ++i) {   // 2 s
        clock.AdvanceMs(100);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        for (size_t k = 0; k < block.size() && k < h.size(); ++k) h[k] += block[k];
        total += Total(block);
    }
    // About 2% of 1e6 pulses a second give a count (a little less: pile-up and dead time).
    EXPECT_GT(total, 2 * 0.018e6);
    EXPECT_LT(total, 2 * 0.0201e6);
    // Without a range table the instrument keeps its own 50 ns over 4096 channels: a 2 ns decay
    // has its mean about 2 ns (164 channels) after the response's peak.
    const double widthNs = 50.0 / 4096.0;
    EXPECT_NEAR(MeanAfterPeak(h) * widthNs, 2.0, 0.25);
    EXPECT_GT(server->ReadRate(0), 900000);
}

namespace {
// Surroundings that answer only with the light exciting the sample.
class LightOnly : public ISimSampleSurroundings {
public:
    Excitation light;
    Excitation ActiveExcitation() override { return light; }
};

struct InstallScope {
    explicit InstallScope(ISimSampleSurroundings* s) { ISimSampleSurroundings::Install(s); }
    ~InstallScope() { ISimSampleSurroundings::Install(nullptr); }
};
} // namespace

// The source that excites the sample sets the pulse rate: a faster laser leaves a shorter
// period, and the decay ends where the next pulse would start.
TEST_F(SimTdcPhysicsTest, TheDecayFollowsTheActiveSourcesRate) {
    Set("RepetitionHz", 1.0e6);
    Set("DetectionFraction", 0.02);
    Set("Lifetime1Ns", 10.0);
    Set("RangeNs", 50.0);
    Set("IrfPositionNs", 2.0);
    LightOnly around;
    InstallScope scope(&around);
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    const double widthNs = 50.0 / 4096.0;
    const auto countFor = [&](double hz) {
        around.light.RepetitionHz = hz;
        server->ReadHistogramBlock();
        std::vector<qint64> h(SimTdcServer::Channels, 0);
        for (int i = 0; i < 10; ++i) {
            clock.AdvanceMs(100);
            const std::vector<qint32> block = server->ReadHistogramBlock();
            for (size_t k = 0; k < block.size(); ++k) h[k] += block[k];
        }
        return h;
    };
    // Counts after a time on the axis.
    const auto beyond = [&](const std::vector<qint64>& h, double ns) {
        const size_t from = std::min(h.size(), static_cast<size_t>(ns / widthNs) + 1);
        return std::accumulate(h.begin() + static_cast<std::ptrdiff_t>(from), h.end(), qint64(0));
    };
    const std::vector<qint64> fast = countFor(80.0e6);   // 12.5 ns apart
    EXPECT_GT(server->ReadRate(0), 79000000);
    EXPECT_GT(std::accumulate(fast.begin(), fast.end(), qint64(0)), 1000);
    EXPECT_EQ(beyond(fast, 12.6), 0);
    const std::vector<qint64> slow = countFor(1.0e6);
    EXPECT_LT(server->ReadRate(0), 1100000);
    EXPECT_GT(beyond(slow, 20.0), 1000) << "a 1 MHz period holds the whole decay";

    // The clock divided by 4: one sync for four pulses, the decay repeated in four periods of
    // about equal share, nothing after the fourth.
    around.light.ClockDiv = 4;
    const std::vector<qint64> divided = countFor(80.0e6);
    EXPECT_NEAR(server->ReadRate(0), 20.0e6, 0.5e6);
    const qint64 total = std::accumulate(divided.begin(), divided.end(), qint64(0));
    // The range holds exactly the four periods of 12.5 ns.
    const qint64 fourth = beyond(divided, 37.5);
    EXPECT_NEAR(static_cast<double>(fourth) / static_cast<double>(total), 0.25, 0.03);
    EXPECT_GT(beyond(divided, 12.6), total / 2);
}

// The source's pulse width is the response's width; a source that does not know it leaves
// the simulation's own.
TEST_F(SimTdcPhysicsTest, TheResponseTakesTheSourcesPulseWidth) {
    Set("ScatterFraction", 1.0);
    Set("Lifetime1Ns", 0.0);
    Set("IrfFwhmNs", 2.0);
    Set("IrfPositionNs", 20.0);
    Set("RangeNs", 50.0);
    Set("DetectionFraction", 0.05);
    LightOnly around;
    InstallScope scope(&around);
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    const auto halfWidthChannels = [&](double fwhmNs) {
        around.light = {1.0e6, fwhmNs};
        server->ReadHistogramBlock();
        std::vector<qint64> h(SimTdcServer::Channels, 0);
        for (int i = 0; i < 10; ++i) {
            clock.AdvanceMs(100);
            const std::vector<qint32> block = server->ReadHistogramBlock();
            for (size_t k = 0; k < block.size(); ++k) h[k] += block[k];
        }
        const qint64 peak = *std::max_element(h.begin(), h.end());
        return std::count_if(h.begin(), h.end(), [peak](qint64 v) { return 2 * v >= peak; });
    };
    // 0.1 ns is about 8 channels of 12.2 ps; 2 ns about 164.
    EXPECT_LT(halfWidthChannels(0.1), 30);
    EXPECT_GT(halfWidthChannels(0.0), 120);
}

// The card's rate meters count the same sample: the sync on the start meter, every detected
// photon on the stop meter, the timed events on the hit meter; the TAC ratio of the rate bar
// is the detection fraction.
TEST_F(SimTdcPhysicsTest, TheRateMetersCountPulsesPhotonsAndTimedEvents) {
    Set("RepetitionHz", 1.0e6);
    Set("DetectionFraction", 0.02);
    Set("Lifetime1Ns", 2.0);
    Set("RangeNs", 50.0);
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    clock.AdvanceMs(1000);
    // The program reads one meter after another: each read a moment after the last still shows
    // the counts of the whole second, not of the moment.
    const double starts = server->ReadRate(TdcRateMeter::Sync);
    clock.AdvanceNs(2000);
    const double stops = server->ReadRate(TdcRateMeter::Stop);
    clock.AdvanceNs(2000);
    const double hits = server->ReadRate(TdcRateMeter::Hits);
    EXPECT_NEAR(starts, 1.0e6, 1.0e3);
    EXPECT_NEAR(stops, 2.0e4, 5.0 * std::sqrt(2.0e4) + 400.0);
    EXPECT_LE(hits, stops);
    EXPECT_GT(hits, 0.95 * stops) << "a 2 ns decay in a 50 ns range: nearly every photon is timed";
}

// A counter board on the same instrument: its rate inputs 1 to 3 see starts, stops and hits;
// the others nothing. A new sample shows once a tenth of a second has passed.
TEST_F(SimTdcPhysicsTest, TheCounterBoardsInputsSeeTheSameSample) {
    Set("RepetitionHz", 1.0e6);
    Set("DetectionFraction", 0.02);
    Set("Lifetime1Ns", 2.0);
    Set("RangeNs", 50.0);
    const auto rates = SimTdcPhysics::CounterBoardRates();
    const auto input = [](int n) { return 50530u - 40u * quint32(n); };
    EXPECT_NEAR(rates(input(1)), 1.0e6, 1.0e3);
    EXPECT_NEAR(rates(input(2)), 2.0e4, 1.0e3);
    EXPECT_GT(rates(input(3)), 0.95 * rates(input(2)));
    EXPECT_LE(rates(input(3)), rates(input(2)));
    for (int n : {4, 5, 6}) EXPECT_EQ(rates(input(n)), 0.0) << n;
    EXPECT_EQ(rates(19200), 0.0) << "the timebase is the board's own";

    Set("DetectionFraction", 0.05);
    EXPECT_NEAR(rates(input(2)), 2.0e4, 1.0e3) << "within the same tenth of a second";
    clock.AdvanceMs(200);
    EXPECT_NEAR(rates(input(2)), 5.0e4, 2.0e3);

    // The program's own simulated board (when no other is installed) counts this sample.
    MNIDAQ::InstallBoard(nullptr);
    clock.AdvanceMs(1000);
    auto* board = dynamic_cast<SimCounterBoard*>(&MNIDAQ::Board());
    ASSERT_NE(board, nullptr);
    EXPECT_NEAR(board->SignalRate(input(2)), 5.0e4, 2.0e3);
    EXPECT_EQ(board->SignalRate(19200), 100000.0);
}

namespace {
// Surroundings that answer only with the light path, the emission monochromator at `nm`.
class EmissionAt : public ISimSampleSurroundings {
public:
    double nm = 450.0;
    Sim::SimLightPath LightPath() override { return {350.0, nm, 2.0, 2.0, true, std::nullopt, std::nullopt}; }
};
} // namespace

// A steady-state scan across the default band (peak 450 nm): 440 and 460 nm expect the same
// rate, but each point is its own measurement with its own noise. Counted with the same draws,
// the two would show the same value to the count, a flat top that looks clipped; so would the
// same point measured twice.
TEST_F(SimTdcPhysicsTest, EachPointOfAScanCountsItsOwnNoise) {
    Set("RepetitionHz", 1.0e7);
    Set("DetectionFraction", 0.01);
    Set("DeadTimeNs", 30.0);
    EmissionAt around;
    InstallScope scope(&around);
    const SimTdcServer::CountsSource source = SimTdcPhysics::InstrumentSource();
    const auto stopsAt = [&](double nm) {
        around.nm = nm;
        clock.AdvanceMs(200);   // past the set-up's refresh: the path is read again
        SimTdcServer::Span span;
        span.Seconds = 0.1;
        std::vector<qint32> block(SimTdcServer::Channels, 0);
        std::array<double, SimTdcServer::RateMeters> rates{};
        source(span, block, rates);
        return rates[TdcRateMeter::Stop];
    };
    const double first440 = stopsAt(440.0), at460 = stopsAt(460.0), again440 = stopsAt(440.0);
    // About 1e5 x 0.97 a second, counted over a tenth: Poisson noise of about 1%.
    for (double r : {first440, at460, again440}) EXPECT_NEAR(r, first440, 0.06 * first440);
    EXPECT_GT(first440, 5.0e4);
    EXPECT_NE(first440, at460) << "both sides of the peak drew the same noise";
    EXPECT_NE(first440, again440) << "the point measured again drew the same noise";
}

// The counter board's inputs: each fresh reading of the same sample is a new count.
TEST_F(SimTdcPhysicsTest, TheCounterBoardsReadingsDrawFreshNoise) {
    Set("RepetitionHz", 1.0e6);
    Set("DetectionFraction", 0.02);
    const auto rates = SimTdcPhysics::CounterBoardRates();
    const quint32 stops = 50530u - 80u;
    const double first = rates(stops);
    clock.AdvanceMs(200);
    const double second = rates(stops);
    EXPECT_NEAR(second, first, 1.0e3);
    EXPECT_NE(second, first);
}
