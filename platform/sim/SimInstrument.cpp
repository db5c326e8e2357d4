#include "SimInstrument.h"
#include "SimShape.h"
#include "SimPolarisation.h"
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

// Gaps between photon-holding cycles are tabulated up to this many mean gaps; a longer gap is
// drawn as the table's length plus a fresh gap (the gaps are memoryless), so it stays exact.
constexpr double GapTableMeans = 25.0;
constexpr int MaxGapTable = 4096;

std::uint64_t Below(double probability) {
    const double t = std::ldexp(std::clamp(probability, 0.0, 1.0), 64);
    return t >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(t);
}

} // namespace

SimInstrument::SimInstrument(const SimParameters& parameters) { SetParameters(parameters); }

void SimInstrument::SetParameters(const SimParameters& parameters) {
    m_p = parameters.Sanitised();
    const int channels = m_p.Counting.Channels;
    m_periodNs = 1e9 / m_p.Counting.RepetitionHz;
    m_liveNs = std::min(m_p.Counting.RangeNs, m_periodNs);

    // Photons per pulse: the sample's detection fraction plus the background's share of a pulse.
    // Polarisers pass the sample's light by its anisotropy and their angles (1 without any).
    const double samplePerPulse = m_p.Counting.DetectionFraction * PolarisedPhotonFactor(m_p);
    const double backgroundPerPulse = m_p.Sample.BackgroundCps / m_p.Counting.RepetitionHz;
    const double mu = samplePerPulse + backgroundPerPulse;
    m_photonsPerPulse = mu;
    m_cycleHasPhoton = -std::expm1(-mu);

    // One photon's channel: the sample's shape and the flat background over the part of the
    // range a photon can reach, in proportion to their photons per pulse.
    m_shares = SampleChannelShares(m_p);
    if (mu > 0.0) {
        const double sampleWeight = samplePerPulse / mu;
        const double backgroundWeight = backgroundPerPulse / mu;
        const double width = m_p.Counting.RangeNs / channels;
        for (int j = 0; j < channels; ++j) {
            const double covered = std::clamp(m_liveNs - j * width, 0.0, width);
            double& share = m_shares[static_cast<size_t>(j)];
            share = sampleWeight * share + backgroundWeight * covered / m_liveNs;
        }
        m_shares.back() *= sampleWeight;
    }
    m_photonChannel.Build(m_shares);

    // The first photon of a cycle holding a Poisson number of them: none before channel j has
    // probability exp(-mu S_j-1) (S: the cumulative share), so it lands in j with probability
    // exp(-mu S_j-1) (1 - exp(-mu s_j)), over the cycles that hold any.
    if (mu > 0.0) {
        std::vector<double> first(m_shares.size());
        double before = 0.0;
        for (size_t j = 0; j < m_shares.size(); ++j) {
            first[j] = -std::exp(-mu * before) * std::expm1(-mu * m_shares[j]) / m_cycleHasPhoton;
            before += m_shares[j];
        }
        m_firstChannel.Build(first);
    } else {
        m_firstChannel.Build({});
    }

    // Photons in a cycle known to hold one: P(k) = mu^k e^-mu / k! / (1 - e^-mu), k >= 1.
    m_photonsBelow.clear();
    if (mu > 0.0) {
        double p = mu * std::exp(-mu) / m_cycleHasPhoton;
        double cumulative = 0.0;
        for (int k = 1; k < 1000; ++k) {
            cumulative += p;
            m_photonsBelow.push_back(Below(cumulative));
            if (m_photonsBelow.back() == ~std::uint64_t{0} || (k > mu && p < 1e-17)) break;
            p *= mu / (k + 1);
        }
        m_photonsBelow.back() = ~std::uint64_t{0};
    } else {
        m_photonsBelow.assign(1, ~std::uint64_t{0});
    }

    // Gaps of g empty cycles before a photon-holding one: q (1 - q)^g, and the rest of the
    // distribution in one last outcome meaning "the table's length, then draw again".
    if (mu > 0.0) {
        const int length = static_cast<int>(std::clamp(std::ceil(GapTableMeans / mu), 1.0, double(MaxGapTable)));
        std::vector<double> gaps(static_cast<size_t>(length) + 1);
        for (int g = 0; g < length; ++g) gaps[static_cast<size_t>(g)] = m_cycleHasPhoton * std::exp(-mu * g);
        gaps.back() = std::exp(-mu * length);
        m_gap.Build(gaps);
    } else {
        m_gap.Build({});
    }

    // With the dead time no longer than the gap between the end of one cycle's range and the
    // next pulse, an event can never blind a later cycle: cycles are then independent.
    m_deadTimeCrossesCycles = m_p.Counting.DeadTimeNs > m_periodNs - m_liveNs;
    Restart();
}

void SimInstrument::Restart() {
    m_random.Seed(m_p.Seed);
    m_pulsePhase = 0.0;
    m_deadUntilNs = 0.0;
    m_totals = {};
}

std::vector<double> SimInstrument::ExpectedShape() const {
    return std::vector<double>(m_shares.begin(), m_shares.end() - 1);
}

SimCounts SimInstrument::Advance(double elapsedNs, std::span<quint32> histogram) {
    SimCounts counts;
    if (!(elapsedNs > 0.0) || !std::isfinite(elapsedNs)) return counts;
    if (!m_p.Counting.SourceOn) {
        // No pulse starts or stops a conversion: the detector's background is seen, never timed.
        counts.Detected = m_random.Poisson(m_p.Sample.BackgroundCps * elapsedNs * 1e-9);
        m_totals += counts;
        return counts;
    }
    m_pulsePhase += elapsedNs / m_periodNs;
    const double whole = std::floor(m_pulsePhase);
    m_pulsePhase -= whole;
    const qint64 pulses = static_cast<qint64>(whole);
    counts.Sync = pulses;
    if (pulses > 0 && m_cycleHasPhoton > 0.0) {
        if (m_deadTimeCrossesCycles)
            CountWithDeadTime(pulses, histogram, counts);
        else
            CountIndependentCycles(pulses, histogram, counts);
    }
    m_deadUntilNs = std::max(m_deadUntilNs - static_cast<double>(pulses) * m_periodNs, 0.0);
    m_totals += counts;
    return counts;
}

void SimInstrument::CountIndependentCycles(qint64 pulses, std::span<quint32> histogram, SimCounts& counts) {
    const qint64 cycles = m_random.Binomial(pulses, m_cycleHasPhoton);
    // The hot loop, once per counted cycle: the choices that never change within a call are
    // made outside it.
    const bool reverse = m_p.Counting.ReverseTime;
    const quint32 full = m_p.Counting.Saturate16Bit ? 0xFFFFu : 0xFFFFFFFFu;
    const std::uint32_t outside = static_cast<std::uint32_t>(m_p.Counting.Channels);
    const std::uint32_t mirror = outside - 1;
    const size_t size = histogram.size();
    quint32* const cells = histogram.data();
    SimRandom random = m_random;   // kept in registers through the loop
    qint64 stored = 0;
    for (qint64 i = 0; i < cycles; ++i) {
        const std::uint32_t first = static_cast<std::uint32_t>(m_firstChannel.Draw(random));
        if (first >= outside) continue;
        ++stored;
        const size_t j = reverse ? mirror - first : first;
        if (j < size && cells[j] < full) ++cells[j];
    }
    m_random = random;
    counts.Detected += CyclePhotons(cycles);
    counts.Stored += stored;
}

qint64 SimInstrument::CyclePhotons(qint64 cycles) {
    // One photon in each, and more in those that hold several. The channel drawn for a cycle
    // is already its first photon's whatever their number, so the numbers are drawn apart from
    // the channels: a binomial count of crowded cycles, then each one's number of photons.
    qint64 photons = cycles;
    if (m_photonsBelow.size() > 1 && cycles > 0) {
        const double several = 1.0 - std::ldexp(static_cast<double>(m_photonsBelow[0]), -64);
        const qint64 crowded = m_random.Binomial(cycles, several);
        for (qint64 i = 0; i < crowded; ++i) photons += DrawSeveralPhotons() - 1;
    }
    return photons;
}

void SimInstrument::CountWithDeadTime(qint64 pulses, std::span<quint32> histogram, SimCounts& counts) {
    // Walks the cycles that hold photons in time order, skipping the empty ones between them
    // with geometric draws (memoryless, so the walk may restart at any cycle). Times are from
    // the start of this call's first cycle; a photon is taken at its channel's centre.
    const int outside = m_p.Counting.Channels;
    const int gapTable = m_gap.Size() - 1;
    const double width = ChannelWidthNs();
    const double deadTime = m_p.Counting.DeadTimeNs;
    const double period = m_periodNs, live = m_liveNs;
    const bool reverse = m_p.Counting.ReverseTime;
    const quint32 full = m_p.Counting.Saturate16Bit ? 0xFFFFu : 0xFFFFFFFFu;
    const size_t size = histogram.size();
    quint32* const cells = histogram.data();
    SimRandom random = m_random;   // kept in registers through the loop
    double deadUntil = m_deadUntilNs;
    qint64 cycle = 0;
    qint64 detected = 0, stored = 0, blinded = 0, counted = 0;
    while (cycle < pulses) {
        // Cycles whose whole range lies inside the dead time time nothing; their photons still
        // reach the detector (drawn together at the end).
        if (deadUntil >= static_cast<double>(cycle) * period + live) {
            const qint64 firstLive = static_cast<qint64>(std::floor((deadUntil - live) / period)) + 1;
            const qint64 next = std::min(std::max(firstLive, cycle + 1), pulses);
            blinded += next - cycle;
            cycle = next;
            continue;
        }
        qint64 gap = 0;
        int g;
        while ((g = m_gap.Draw(random)) == gapTable) gap += gapTable;
        gap += g;
        if (gap >= pulses - cycle) break;
        cycle += gap;
        const double start = static_cast<double>(cycle) * period;
        int first = outside;
        if (start >= deadUntil) {
            ++counted;
            first = m_firstChannel.Draw(random);
        } else {
            // The dead time ends inside this cycle's range: the first photon after it is timed.
            const int k = PhotonsAt(random.Next());
            detected += k;
            for (int n = 0; n < k; ++n) {
                const int channel = m_photonChannel.Draw(random);
                if (channel < first && start + (channel + 0.5) * width >= deadUntil) first = channel;
            }
        }
        if (first < outside) {
            ++stored;
            deadUntil = start + (first + 0.5) * width + deadTime;
            const size_t j = static_cast<size_t>(reverse ? outside - 1 - first : first);
            if (j < size && cells[j] < full) ++cells[j];
        }
        ++cycle;
    }
    m_random = random;
    // Cycles past the last photon-holding one are empty; those skipped as blind are not.
    if (blinded > 0) detected += m_random.Poisson(m_photonsPerPulse * static_cast<double>(blinded));
    detected += CyclePhotons(counted);
    m_deadUntilNs = deadUntil;
    counts.Detected += detected;
    counts.Stored += stored;
}

} // namespace Sim
