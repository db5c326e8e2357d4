#include "SimTdcPhysics.h"
#include "SimSweep.h"
#include "Clock.h"
#include "ISimSampleSurroundings.h"
#include "MNIDAQ.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "SimInstrument.h"
#include "SimMicroscopeSample.h"
#include "SimParameters.h"
#include "SimRandom.h"
#include "SimSetup.h"
#include "SimulationSettings.h"
#include "TdcRateMeters.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace SimTdcPhysics {

namespace {

// The range a time-range index stands for on the card's full 4096 channels; 0 when the table
// has no such entry.
double RangeNsOf(qint16 index) {
    const VbArray<MGlobals::TimeRangeEntry>& table = MGlobals::TimeRangeTable;
    if (!table.IsDimensioned() || index < table.LBound() || index > table.UBound()) return 0.0;
    return static_cast<double>(table(index).NsPerChannel) * SimTdcServer::Channels;
}

Sim::SimParameters FromSettings(qint16 rangeIndex, const SimSetup::State& setup) {
    Sim::SimParameters p = SimulationSettings::Parameters();
    p.Counting.Channels = SimTdcServer::Channels;
    if (const double range = RangeNsOf(rangeIndex); range > 0.0) p.Counting.RangeNs = range;
    // The sample at its temperature and in its turret position, as every other card counts it.
    return SimSetup::Apply(p, setup, SimulationSettings::Emission(), SimulationSettings::Variation());
}

// The seed of the `n`-th instrument built from the settings (the settings' own for the first):
// every set-up after the first draws its own noise, so two points of a scan with the same
// expected rate (one each side of a band's peak) do not count exactly the same.
std::uint64_t NthSeed(std::uint64_t seed, std::uint64_t n) { return seed + 0x9E3779B97F4A7C15ull * n; }

// With a divided clock the card's time runs from every D-th pulse, so a photon belongs to any
// of the D pulses after the sync: each count moves by a whole number of periods, drawn evenly.
// Counts moved past the range are not timed; their number is returned.
qint64 SpreadOverDividedSync(std::vector<quint32>& histogram, const ISimSampleSurroundings::Excitation& light, double channelNs,
                             Sim::SimRandom& random) {
    const qint32 div = light.ClockDiv;
    if (div <= 1 || !(light.RepetitionHz > 0.0) || !(channelNs > 0.0)) return 0;
    const double periodChannels = 1e9 / light.RepetitionHz / channelNs;
    std::vector<quint32> spread(histogram.size(), 0u);
    qint64 lost = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        for (quint32 n = 0; n < histogram[i]; ++n) {
            const auto k = static_cast<double>(random.Next() % static_cast<std::uint64_t>(div));
            const auto target = static_cast<size_t>(static_cast<double>(i) + std::nearbyint(k * periodChannels));
            if (target < spread.size()) ++spread[target];
            else ++lost;
        }
    }
    histogram.swap(spread);
    return lost;
}

} // namespace

SimTdcServer::CountsSource InstrumentSource() {
    struct State {
        std::unique_ptr<Sim::SimInstrument> Instrument;
        qint16 RangeIndex = -1;
        SimSetup Setup;
        std::vector<quint32> Histogram;
        Sim::SimRandom Random;
        std::uint64_t Builds = 0;
    };
    auto state = std::make_shared<State>();
    return [state](const SimTdcServer::Span& span, std::vector<qint32>& block,
                   std::array<double, SimTdcServer::RateMeters>& rates) {
        // A new range, a new excitation, light path or focus is a new set-up: the instrument is
        // rebuilt for it.
        if (state->Setup.Changed() || span.TimeRangeIndex != state->RangeIndex) state->Instrument.reset();
        const SimSetup::State& setup = state->Setup.Now();
        const ISimSampleSurroundings::Excitation& light = setup.Light;
        if (!state->Instrument) {
            state->RangeIndex = span.TimeRangeIndex;
            Sim::SimParameters p = FromSettings(span.TimeRangeIndex, setup);
            p.Seed = NthSeed(p.Seed, state->Builds++);
            state->Instrument = std::make_unique<Sim::SimInstrument>(p);
        }
        state->Histogram.assign(block.size(), 0u);
        const Sim::SimCounts c = state->Instrument->Advance(span.Seconds * 1e9, state->Histogram);
        const qint64 lost = SpreadOverDividedSync(state->Histogram, light, state->Instrument->ChannelWidthNs(), state->Random);
        for (size_t i = 0; i < block.size(); ++i) block[i] += static_cast<qint32>(state->Histogram[i]);
        const double s = span.Seconds > 0.0 ? span.Seconds : 1.0;
        // A divided clock gives the card one sync for that many pulses.
        const double sync = c.Sync / s / std::max(1, light.ClockDiv);
        // The card's meters: the sync on both start inputs, every photon the detector saw on
        // the stop and again on the auxiliary input, the events timed inside the range as hits.
        rates.fill(0.0);
        rates[TdcRateMeter::Sync] = rates[TdcRateMeter::StartB] = sync;
        rates[TdcRateMeter::Stop] = rates[TdcRateMeter::Aux] = c.Detected / s;
        rates[TdcRateMeter::Hits] = (c.Stored - lost) / s;
    };
}

SimTriggeredAcquisition::SampleSource TriggeredSample() {
    struct TriggeredCache {
        SimSetup Setup;
        SimSetup::State Last;
        bool Valid = false;
        std::map<std::pair<const Sim::SimMicroscopeRegion*, qint16>, SimTriggeredAcquisition::Sample> Samples;
    };
    auto cache = std::make_shared<TriggeredCache>();
    return [cache](double xUm, double yUm, qint16 rangeIndex, double) {
        // The stage position is the caller's; any other change of the set-up is a new sample.
        SimSetup::State state = cache->Setup.Now();
        state.Conditions.StageXUm = state.Conditions.StageYUm = std::numeric_limits<double>::quiet_NaN();
        if (!cache->Valid || !(state == cache->Last)) {
            cache->Samples.clear();
            cache->Last = state;
            cache->Valid = true;
        }
        const Sim::SimMicroscopeRegion* region = Sim::SimMicroscopeSample::Default().RegionAt(xUm, yUm);
        auto found = cache->Samples.find({region, rangeIndex});
        if (found != cache->Samples.end()) return found->second;
        state.Conditions.StageXUm = xUm;
        state.Conditions.StageYUm = yUm;
        // The microscope's own light path reaches the detector: the spectrometer's shutter and
        // monochromators are not in it.
        state.Path = Sim::SimLightPath{};
        Sim::SimInstrument instrument(FromSettings(rangeIndex, state));
        SimTriggeredAcquisition::Sample sample;
        sample.Shape = instrument.ExpectedShape();
        sample.ChannelNs = instrument.ChannelWidthNs();
        std::vector<quint32> histogram(static_cast<size_t>(instrument.Channels()), 0u);
        constexpr double kTriggeredProbeNs = 0.25e9;
        sample.CountsPerSecond = static_cast<double>(instrument.Advance(kTriggeredProbeNs, histogram).Stored) / (kTriggeredProbeNs / 1e9);
        // The shape at low rates sums to the share inside the range; the stored counts are
        // inside it already.
        double inside = 0.0;
        for (double v : sample.Shape) inside += v;
        if (inside > 0.0)
            for (double& v : sample.Shape) v /= inside;
        return cache->Samples.emplace(std::make_pair(region, rangeIndex), sample).first->second;
    };
}

SimTriggeredAcquisition::TriggerFeed StageTriggers() {
    return [] {
        ISimSampleSurroundings* around = ISimSampleSurroundings::Current();
        return around ? around->StageTriggers() : std::vector<Sim::SimStageTrigger>{};
    };
}

std::function<double(quint32 input)> CounterBoardRates() {
    struct Cache {
        qint64 AtNs = 0;
        bool Valid = false;
        std::array<double, 3> Rates{};   // starts, stops, hits
        std::uint64_t Draws = 0;
    };
    auto cache = std::make_shared<Cache>();
    return [cache](quint32 input) -> double {
        int channel = 0;
        for (int n = 1; n <= 3; ++n)
            if (MNIDAQ::ChannelInput(n) == input) channel = n;
        if (channel == 0) return 0.0;
        const qint64 now = Clock::Current().MonotonicNs();
        if (!cache->Valid || now - cache->AtNs > 100000000 || now < cache->AtNs) {
            constexpr double kSpanNs = 0.25e9;
            Sim::SimParameters p = FromSettings(-1, SimSetup::Read());
            p.Seed = NthSeed(p.Seed, cache->Draws++);
            Sim::SimInstrument instrument(p);
            std::vector<quint32> histogram(static_cast<size_t>(instrument.Channels()), 0u);
            const Sim::SimCounts c = instrument.Advance(kSpanNs, histogram);
            const double s = kSpanNs / 1e9;
            cache->Rates = {static_cast<double>(c.Sync) / s, static_cast<double>(c.Detected) / s, static_cast<double>(c.Stored) / s};
            cache->AtNs = now;
            cache->Valid = true;
        }
        return cache->Rates[static_cast<size_t>(channel - 1)];
    };
}

std::function<std::vector<double>(quint32 input, double channelNs, int channels)> CounterBoardSweeps() {
    struct SweepCache {
        qint64 AtNs = 0;
        bool Valid = false;
        Sim::SimParameters Parameters;
        // The expected counts of the last sweep asked for: a run asks the same sweep hundreds
        // of times a second, and working it out again (an exponential a channel) was most of
        // the simulated board's time.
        std::vector<double> Expected;
        double ChannelNs = 0.0;
        int Channels = -1;
    };
    auto cache = std::make_shared<SweepCache>();
    return [cache](quint32 input, double channelNs, int channels) -> std::vector<double> {
        if (input != 51580) return {};
        const qint64 now = Clock::Current().MonotonicNs();
        if (!cache->Valid || now - cache->AtNs > 100000000 || now < cache->AtNs) {
            cache->Parameters = FromSettings(-1, SimSetup::Read());
            cache->AtNs = now;
            cache->Valid = true;
            cache->Channels = -1;
        }
        if (cache->Channels != channels || cache->ChannelNs != channelNs) {
            cache->Expected = Sim::SweepExpectedCounts(cache->Parameters, channelNs, channels);
            cache->ChannelNs = channelNs;
            cache->Channels = channels;
        }
        return cache->Expected;
    };
}

} // namespace SimTdcPhysics
