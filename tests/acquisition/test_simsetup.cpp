// The simulated counting cards and the counter board see the sample as the instrument around
// it lets them: the source that excites it (none on: no pulses), the light path through the
// optics (the excitation and emission wavelengths, the slits, the shutter) and the focus.
#include "Clock.h"
#include "ISimSampleSurroundings.h"
#include "ITdcServer.h"
#include "MGlobalsSettings.h"
#include "MP788x.h"
#include "Registry.h"
#include "SimMca3Lib.h"
#include "SimP788x.h"
#include "SimPca3.h"
#include "SimSetup.h"
#include "SimPhosphorescence.h"
#include "SimTdcPhysics.h"
#include "SimTdcServer.h"
#include "TestHome.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

// The instrument around the sample: only the source and the light path answer.
class SampleSurroundings : public ISimSampleSurroundings {
public:
    Excitation light;
    Sim::SimLightPath path;
    Sim::SimConditions conditions;
    Sim::SimDetectorModule detector;
    Sim::SimConditions SampleConditions() override { return conditions; }
    Sim::SimDetectorModule DetectorModule() override { return detector; }
    Excitation ActiveExcitation() override { return light; }
    Sim::SimLightPath LightPath() override { return path; }
};

// The sample of the demonstration configurations: absorbs at 350 nm (60 nm wide), emits at
// 450 nm, 1 % of 10 MHz pulses give a photon, 50 dark counts a second.
class SimSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        ISimSampleSurroundings::Install(&around);
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{
                 {"RepetitionHz", 1e7}, {"DetectionFraction", 0.01}, {"DeadTimeNs", 30}, {"BackgroundCps", 50},
                 {"Lifetime1Ns", 4}, {"IrfPositionNs", 10}, {"AbsorptionPeakNm", 350}, {"AbsorptionFwhmNm", 60}})
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key), value);
        around.path = OnThePeaks();
    }
    void TearDown() override {
        ISimSampleSurroundings::Install(nullptr);
        Clock::Install(nullptr);
    }
    static Sim::SimLightPath OnThePeaks() { return {350.0, 450.0, 2.0, 2.0, true, {}, {}}; }

    TestHome home;
    FakeClock clock;
    SampleSurroundings around;
};

TEST(SimSetupApply, TheSampleFollowsItsTemperatureAndTurretPosition) {
    Sim::SimParameters base;   // one 4 ns component
    Sim::SimSampleVariation variation;
    variation.LifetimeTempCoefficient = -0.01;
    variation.TurretLifetimeScale = {1.0, 0.5, 2.0, 1.0};
    SimSetup::State state;
    EXPECT_DOUBLE_EQ(SimSetup::Apply(base, state, Sim::SimEmission(), variation).Sample.Components[0].LifetimeNs, 4.0);
    state.Conditions.TemperatureC = 40;
    state.Conditions.TurretPosition = 2;
    EXPECT_NEAR(SimSetup::Apply(base, state, Sim::SimEmission(), variation).Sample.Components[0].LifetimeNs, 1.6, 1e-9);
    // Without the settings' variation the sample is as before, whatever the conditions.
    EXPECT_DOUBLE_EQ(SimSetup::Apply(base, state, Sim::SimEmission()).Sample.Components[0].LifetimeNs, 4.0);
}

TEST(SimSetupApply, TheSampleFollowsTheSourceThePathAndTheFocus) {
    Sim::SimParameters base;
    base.Counting.RepetitionHz = 1e7;
    base.Counting.DetectionFraction = 0.01;
    base.Response.FwhmNs = 0.2;
    const Sim::SimEmission emission;   // absorption 350 nm, 60 nm wide; emission 450 nm, 70 nm wide
    using Light = ISimSampleSurroundings::Excitation;
    struct Case {
        const char* what;
        SimSetup::State state;
        bool sourceOn;
        double hz, fwhm, fraction;
    };
    const double at500 = Sim::SimEmission::Band(500, 350, 60);
    const Case cases[] = {
        {"nothing known: the settings", {}, true, 1e7, 0.2, 0.01},
        {"a laser at 80 MHz, 55 ps", {Light{8e7, 0.055, 1, true}, {}, 1.0, {}}, true, 8e7, 0.055, 0.01},
        {"every source off", {Light{0.0, 0.0, 1, false}, {}, 1.0, {}}, false, 1e7, 0.2, 0.01},
        {"excitation at 500 nm", {Light{}, {500.0, 450.0, 2.0, 2.0, true, {}, {}}, 1.0, {}}, true, 1e7, 0.2, 0.01 * at500},
        {"slits at 4 nm", {Light{}, {350.0, 450.0, 4.0, 4.0, true, {}, {}}, 1.0, {}}, true, 1e7, 0.2, 0.04},
        {"shutter closed", {Light{}, {350.0, 450.0, 2.0, 2.0, false, {}, {}}, 1.0, {}}, true, 1e7, 0.2, 0.0},
        {"focus at 60 %", {Light{}, {}, 0.6, {}}, true, 1e7, 0.2, 0.006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sim::SimParameters p = SimSetup::Apply(base, c.state, emission);
        EXPECT_EQ(p.Counting.SourceOn, c.sourceOn);
        EXPECT_DOUBLE_EQ(p.Counting.RepetitionHz, c.hz);
        EXPECT_DOUBLE_EQ(p.Response.FwhmNs, c.fwhm);
        EXPECT_NEAR(p.Counting.DetectionFraction, c.fraction, 1e-12);
    }
}

// A relaxing sample: the emission monochromator's wavelength decides how much of each state
// the decay holds, and the light it passes follows the spectrum of both states.
TEST(SimSetupApply, TheEmissionWavelengthPicksTheStatesOfARelaxingSample) {
    Sim::SimParameters base;
    base.Sample.RelaxationNs = 1.0;
    base.Counting.DetectionFraction = 0.01;
    Sim::SimEmission emission;   // emission 450 nm, 70 nm wide
    emission.RelaxedShiftNm = 60.0;
    emission.RelaxedShare = 0.8;
    SimSetup::State state;
    state.Path = {350.0, 510.0, 2.0, 2.0, true, {}, {}};
    const Sim::SimParameters p = SimSetup::Apply(base, state, emission);
    EXPECT_NEAR(p.Bands.Initial, Sim::SimEmission::Band(510, 450, 70), 1e-12);
    EXPECT_DOUBLE_EQ(p.Bands.Relaxed, 1.0);
    EXPECT_NEAR(p.Counting.DetectionFraction, 0.01 * emission.EmissionBand(510), 1e-12);
}

// The hub TDC card's rate meters: the start meter counts the source's pulses, the stop meter
// the photons the light path lets through (and the dark counts).
TEST_F(SimSetupTest, TheTdcCardsMetersFollowTheExcitationMonochromatorTheShutterAndTheSource) {
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    struct Reading {
        double starts, stops;
        qint64 counts;
    };
    // A second under the new state, then the meters and the histogram of the next second.
    const auto measure = [&] {
        clock.AdvanceMs(1000);
        server->ReadHistogramBlock();
        clock.AdvanceMs(1000);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        return Reading{static_cast<double>(server->ReadRate(0)), static_cast<double>(server->ReadRate(2)),
                       std::accumulate(block.begin(), block.end(), qint64(0))};
    };
    const Reading peaks = measure();
    EXPECT_NEAR(peaks.starts, 1e7, 1e4);
    EXPECT_NEAR(peaks.stops, 1e5, 2e3);

    around.path.ExcitationNm = 500.0;   // 150 nm off the absorption band
    const Reading off = measure();
    EXPECT_NEAR(off.starts, 1e7, 1e4);
    EXPECT_LT(off.stops, 300.0) << "about 45 photons and 50 dark counts a second";
    EXPECT_LT(off.counts, 300);

    around.path = OnThePeaks();
    around.path.ShutterOpen = false;
    const Reading closed = measure();
    EXPECT_NEAR(closed.starts, 1e7, 1e4);
    EXPECT_LT(closed.stops, 120.0) << "the dark counts alone";

    around.path = OnThePeaks();
    around.light.SourceOn = false;   // the laser disconnected, the LED off
    const Reading dark = measure();
    EXPECT_EQ(dark.starts, 0.0) << "no start pulses from a source that is off";
    EXPECT_LT(dark.stops, 120.0);
    EXPECT_EQ(dark.counts, 0) << "nothing is timed without pulses";

    around.light.SourceOn = true;
    EXPECT_NEAR(measure().stops, 1e5, 2e3) << "the source on again";
}

// Under the microscope the stage position chooses the spot of the slide: a cell of 1.2 ns and
// a nucleus of 6 ns give the card decays of those lifetimes.
TEST_F(SimSetupTest, TheMicroscopeStageChoosesTheLifetimeTheCardMeasures) {
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    // The decay's mean delay after its peak, in channels, over a second under the new state.
    const auto meanDelay = [&](double x, double y) {
        around.conditions.StageXUm = x;
        around.conditions.StageYUm = y;
        clock.AdvanceMs(1000);
        server->ReadHistogramBlock();
        clock.AdvanceMs(1000);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        const auto peak = static_cast<size_t>(std::max_element(block.begin(), block.end()) - block.begin());
        double sum = 0.0, weighted = 0.0;
        for (size_t i = peak; i < block.size(); ++i) {
            sum += block[i];
            weighted += block[i] * static_cast<double>(i - peak);
        }
        EXPECT_GT(sum, 1000.0);
        return sum > 0.0 ? weighted / sum : 0.0;
    };
    const double cell = meanDelay(-80.0, -40.0);
    const double nucleus = meanDelay(80.0, -20.0);
    EXPECT_GT(nucleus, 3.0 * cell) << "6 ns against 1.2 ns";
    EXPECT_LT(nucleus, 7.0 * cell);
    EXPECT_NEAR(meanDelay(-80.0, -40.0), cell, 0.2 * cell) << "back on the cell";
}

// Under the microscope every move of the stage makes the card's instrument again: its thirty-odd
// simulation settings are read with one look at each settings file (the machine's and the
// user's older one), not one at every setting.
TEST_F(SimSetupTest, AnInstrumentMadeAgainAfterAStageMoveLooksAtEachSettingsFileOnce) {
    SimSetup setup;
    (void)setup.Changed();
    (void)setup.Apply(Sim::SimParameters());
    around.conditions.StageXUm = 80.0;
    around.conditions.StageYUm = -20.0;
    clock.AdvanceMs(1000);
    const quint64 before = Reg::ReadBatch::FileChecks();
    ASSERT_TRUE(setup.Changed());
    (void)setup.Apply(Sim::SimParameters());
    EXPECT_LE(Reg::ReadBatch::FileChecks() - before, 2u);
}

// The hub TDC card counts the sample the settings put in each turret position and at each
// temperature (4 ns at 20 degrees C in position 1; half and twice that in positions 2 and 3; 1 %
// shorter a degree warmer), from the first counts after the turret or the temperature changed.
TEST_F(SimSetupTest, TheHubTdcCardCountsEachTurretPositionsSampleAtItsTemperatureAtOnce) {
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{
             {"ReferenceTempC", 20}, {"LifetimeTempCoefficient", -0.01}, {"TurretLifetimeScale2", 0.5},
             {"TurretLifetimeScale3", 2}})
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key), value);
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    clock.AdvanceMs(1000);
    server->ReadHistogramBlock();
    // The decay's mean delay after its peak, in channels, over the second after the change,
    // read every 20 ms as the card's transfers read it.
    const auto meanDelay = [&](int position, double celsius) {
        around.conditions.TurretPosition = position;
        around.conditions.TemperatureC = celsius;
        std::vector<double> sum(4096, 0.0);
        for (int i = 0; i < 50; ++i) {
            clock.AdvanceMs(20);
            const std::vector<qint32> block = server->ReadHistogramBlock();
            for (size_t c = 0; c < block.size() && c < sum.size(); ++c) sum[c] += block[c];
        }
        const auto peak = static_cast<size_t>(std::max_element(sum.begin(), sum.end()) - sum.begin());
        double counts = 0.0, weighted = 0.0;
        for (size_t i = peak; i < sum.size(); ++i) {
            counts += sum[i];
            weighted += sum[i] * static_cast<double>(i - peak);
        }
        EXPECT_GT(counts, 10000.0);
        return counts > 0.0 ? weighted / counts : 0.0;
    };
    const double first = meanDelay(1, 20.0);
    struct Case {
        int position;
        double celsius, share;
    } cases[] = {{2, 20.0, 0.5}, {3, 20.0, 2.0}, {1, 40.0, 0.8}, {2, 40.0, 0.4}, {1, 20.0, 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(meanDelay(c.position, c.celsius) / first, c.share, 0.06 * c.share)
            << "position " << c.position << " at " << c.celsius << " degrees C";
}

// The detector module's settings count from the moment they change, however short the next
// acquisition: a scan of the module steps them far faster than the rest of the set-up is read
// again. Its high voltage changes how many photons are counted, its zero crossing how sharply
// they are timed.
TEST_F(SimSetupTest, TheHubTdcCardCountsUnderTheDetectorModulesNewSettingsAtOnce) {
    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->ClearHistogram();
    clock.AdvanceMs(1000);
    server->ReadHistogramBlock();
    // The events the histogram holds after 20 ms.
    const auto countsOf20Ms = [&] {
        clock.AdvanceMs(20);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        return static_cast<double>(std::accumulate(block.begin(), block.end(), qint64(0)));
    };
    // The full width at half maximum of a second's histogram, in channels.
    const auto width = [&] {
        clock.AdvanceMs(1000);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        const qint32 half = *std::max_element(block.begin(), block.end()) / 2;
        const auto first = std::find_if(block.begin(), block.end(), [half](qint32 v) { return v >= half; });
        const auto last = std::find_if(block.rbegin(), block.rend(), [half](qint32 v) { return v >= half; });
        return std::distance(first, last.base());
    };
    const double usual = countsOf20Ms();
    EXPECT_GT(usual, 1000.0);
    around.detector.HighVoltage = 0;
    const double low = usual * Sim::DetectorCountFactor(around.detector);
    EXPECT_NEAR(countsOf20Ms(), low, 0.25 * low) << "the lowest high voltage, 20 ms after it was set";
    around.detector.HighVoltage = 32;
    EXPECT_NEAR(countsOf20Ms(), usual, 0.1 * usual);

    const auto sharp = width();
    // The half-maximum crossing on the decay's shallow tail moves by a tenth of the width with
    // the counting noise; a setting applied late would leave the width where it was.
    around.detector.ZeroCross = 0;
    EXPECT_GT(width(), sharp * 13 / 10) << "the zero crossing far below its optimum";
    around.detector.ZeroCross = 63;
    EXPECT_GT(width(), sharp * 13 / 10) << "far above it";
    around.detector.ZeroCross = 32;
    EXPECT_LE(width(), sharp * 11 / 10);
}

// An anisotropy run turns the emission polariser and starts the card at once: the hub TDC card
// and the PCA3 count the first acquisition after the turn all under the new polariser, though
// the rest of the light path was read only moments before. A sample that keeps its anisotropy
// of 0.4 counts 1 + 2r = 1.8 through parallel polarisers and 1 - r = 0.6 through crossed ones.
TEST_F(SimSetupTest, EveryCardCountsUnderTheTurnedPolariserFromTheFirstCountAfterTheTurn) {
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{
             {"InitialAnisotropy", 0.4}, {"RotationalCorrelationNs", 1e9}})
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key), value);
    struct Card {
        const char* name;
        // Starts the card; the returned function gives the counts since its last call.
        std::function<std::function<double()>()> start;
    };
    const Card cards[] = {
        {"hub TDC",
         [] {
             std::shared_ptr<ITdcServer> server = TdcServerFactory::Create();
             server->ClearHistogram();
             return std::function<double()>([server] {
                 const std::vector<qint32> block = server->ReadHistogramBlock();
                 return std::accumulate(block.begin(), block.end(), 0.0);
             });
         }},
        {"PCA3",
         [] {
             Sim::SimParameters p;
             p.Counting.RepetitionHz = 1e7;
             p.Sample.InitialAnisotropy = 0.4;
             p.Sample.RotationalCorrelationNs = 1e9;
             auto card = std::make_shared<SimPca3>(p);
             card->SetConvGain(1024);
             card->SetAcquire(1);
             auto before = std::make_shared<double>(0.0);
             return std::function<double()>([card, before] {
                 std::vector<qint32> channels(SimPca3::CardSize, 0);
                 card->GetChan(channels);
                 const double total = std::accumulate(channels.begin(), channels.end(), 0.0);
                 const double since = total - *before;
                 *before = total;
                 return since;
             });
         }},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        around.path = OnThePeaks();
        around.path.ExcitationPolariserDeg = 0.0;
        around.path.EmissionPolariserDeg = 0.0;
        const std::function<double()> counts = c.start();
        // A second under the parallel polarisers: the light path has just been read.
        clock.AdvanceMs(1000);
        counts();
        clock.AdvanceMs(20);
        const double parallel = counts();
        ASSERT_GT(parallel, 1000.0);
        // The polariser turned, and the next 20 ms counted.
        around.path.EmissionPolariserDeg = 90.0;
        clock.AdvanceMs(20);
        const double turned = counts();
        // The same polariser a second later, when the whole path has been read again.
        clock.AdvanceMs(1000);
        counts();
        clock.AdvanceMs(20);
        const double crossed = counts();
        EXPECT_NEAR(crossed / parallel, 0.6 / 1.8, 0.08);
        EXPECT_NEAR(turned, crossed, 0.25 * crossed) << "the first 20 ms after the turn, against " << parallel << " before it";
    }
}

// The counter board's rate inputs see the same: no starts without a source, fewer stops off
// the absorption band.
TEST_F(SimSetupTest, TheCounterBoardsInputsFollowTheSourceAndThePath) {
    const auto rates = SimTdcPhysics::CounterBoardRates();
    const auto input = [](int n) { return 50530u - 40u * quint32(n); };
    EXPECT_NEAR(rates(input(1)), 1e7, 1e4);
    EXPECT_NEAR(rates(input(2)), 1e5, 3e3);
    around.path.ExcitationNm = 500.0;
    clock.AdvanceMs(200);
    EXPECT_LT(rates(input(2)), 500.0);
    around.light.SourceOn = false;
    clock.AdvanceMs(200);
    EXPECT_EQ(rates(input(1)), 0.0);
    EXPECT_EQ(rates(input(3)), 0.0);
}

// Every simulated card counts the sample as the set-up lets it: with the LED off (no source
// on) none measures a growing decay, with the excitation monochromator off the band each
// counts a small fraction, and once the source is on again each counts the decay.
TEST_F(SimSetupTest, EveryCardCountsNothingWithTheSourceOffAndFollowsTheExcitationMonochromator) {
    struct Card {
        const char* name;
        // Starts the card; the returned function gives its total counts so far.
        std::function<std::function<double()>()> start;
    };
    const Card cards[] = {
        {"PCA3",
         [] {
             auto card = std::make_shared<SimPca3>(Sim::SimParameters{});
             card->SetConvGain(1024);
             card->SetAcquire(1);
             return std::function<double()>([card] {
                 std::vector<qint32> channels(SimPca3::CardSize, 0);
                 card->GetChan(channels);
                 return std::accumulate(channels.begin(), channels.end(), 0.0);
             });
         }},
        {"MCA-3",
         [] {
             auto card = std::make_shared<SimMca3Lib>([] {
                 Sim::SimParameters p;
                 p.Counting.RepetitionHz = 1e7;
                 return p;
             });
             Mca3::SettingsRecord settings;
             settings.Range = 1024;
             settings.CardMode = 4;
             card->SetMca3(0, nullptr, &settings, nullptr, nullptr, nullptr);
             card->StartMca3(0, 0);
             return std::function<double()>([card] {
                 card->StatusMca3(0, nullptr);
                 return std::accumulate(card->Histogram().begin(), card->Histogram().end(), 0.0);
             });
         }},
        {"P7888",
         [] {
             auto card = std::make_shared<SimP788x>(MP788x::Card::P7888);
             MP788x::GenSetting gen(52);   // 64 channels of 2 ns: a sweep holds the decay
             gen.SetInt32(MP788x::GenSetting::RangeOffset, 64);
             card->SetSettings(0, &gen, nullptr, nullptr);
             card->Start(0, 0);
             return std::function<double()>([card] {
                 MP788x::AcqStatus status;
                 card->Status(0, &status);
                 return status.TotalSum();
             });
         }},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        const auto run = [&](double seconds) {
            const std::function<double()> total = c.start();
            const double before = total();
            for (int i = 0; i < seconds * 10; ++i) {
                clock.AdvanceMs(100);
                total();
            }
            return total() - before;
        };
        around.path = OnThePeaks();
        around.light.SourceOn = false;
        EXPECT_EQ(run(3.0), 0.0) << "the LED off";
        around.light.SourceOn = true;
        const double lit = run(1.0);
        EXPECT_GT(lit, 5000.0);
        around.path.ExcitationNm = 500.0;
        EXPECT_LT(run(1.0), lit / 100.0) << "excitation at 500 nm";
    }
}

} // namespace

// Under the steady-state lamp the counter board's stop input sees the sample's emission
// spectrum: scanning the emission monochromator finds the peak at the band's wavelength, and
// the excitation spectrum peaks at the absorption band.
TEST_F(SimSetupTest, UnderTheLampTheCountsTraceTheEmissionAndExcitationSpectra) {
    const auto rates = SimTdcPhysics::CounterBoardRates();
    const quint32 stops = 50530u - 40u * 2u;
    around.light.SourceOn = false;
    around.light.LampOn = true;
    const auto peakOf = [&](std::optional<double> Sim::SimLightPath::*mono) {
        double best = -1.0, at = 0.0;
        for (double nm = 250.0; nm <= 650.0; nm += 10.0) {
            around.path.*mono = nm;
            clock.AdvanceMs(200);
            const double r = rates(stops);
            if (r > best) {
                best = r;
                at = nm;
            }
        }
        around.path = OnThePeaks();
        return at;
    };
    EXPECT_EQ(peakOf(&Sim::SimLightPath::EmissionNm), 450.0);
    EXPECT_EQ(peakOf(&Sim::SimLightPath::ExcitationNm), 350.0);
    clock.AdvanceMs(200);
    // Both on the peaks: the emission's peak rate (2e5 by default) over the 50 dark counts.
    EXPECT_NEAR(rates(stops), 2e5 + 50, 5e3);
    around.light.LampOn = false;
    clock.AdvanceMs(200);
    EXPECT_LT(rates(stops), 200.0);
}

// A gate after the flash sees the phosphorescence (its own band, millisecond decay) and none
// of the fluorescence; a gate over the flash sees the fluorescence.
TEST(SimPhosphorescenceGate, DelayedGatesSeparateThePhosphorescence) {
    const Sim::SimEmission e;
    const Sim::SimPhosphorescence p;
    Sim::SimLightPath atPhos{350.0, 550.0, 2.0, 2.0, true, {}, {}};
    Sim::SimLightPath atFluor{350.0, 450.0, 2.0, 2.0, true, {}, {}};
    const double delayed = p.GateCounts(atPhos, e, 5e-7, 1e-3, 5e-3);
    EXPECT_NEAR(delayed, 50.0 * (std::exp(-1.0) - std::exp(-6.0)) + e.DarkCps * 5e-3, 0.5);
    EXPECT_LT(p.GateCounts(atFluor, e, 5e-7, 1e-3, 5e-3), delayed / 2);
    // Half a photon of fluorescence a flash, all of it inside a gate over the whole flash, and
    // the share of it a gate over half the flash sees.
    EXPECT_NEAR(p.GateCounts(atFluor, e, 5e-7, 0.0, 5e-7), 0.5, 0.01);
    EXPECT_NEAR(p.GateCounts(atFluor, e, 5e-7, 2.5e-7, 5e-7), 0.25, 0.01);
    Sim::SimLightPath closed = atPhos;
    closed.ShutterOpen = false;
    EXPECT_NEAR(p.GateCounts(closed, e, 5e-7, 1e-3, 5e-3), e.DarkCps * 5e-3, 1e-9);
}
