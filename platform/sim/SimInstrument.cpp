#include "SimInstrument.h"
#include "SimShape.h"
#include <algorithm>
#include <cmath>

namespace Sim {

SimInstrument::SimInstrument(const SimParameters& parameters) { SetParameters(parameters); }

void SimInstrument::SetParameters(const SimParameters& parameters) {
    m_p = parameters.Sanitised();
    const int channels = m_p.Counting.Channels;
    m_periodNs = 1e9 / m_p.Counting.RepetitionHz;
    m_liveNs = std::min(m_p.Counting.RangeNs, m_periodNs);

    // Photons per pulse: the sample's detection fraction plus the background's share of a pulse.
    const double samplePerPulse = m_p.Counting.DetectionFraction;
    const double backgroundPerPulse = m_p.Sample.BackgroundCps / m_p.Counting.RepetitionHz;
    m_photonsPerPulse = samplePerPulse + backgroundPerPulse;
    m_cycleHasPhoton = -std::expm1(-m_photonsPerPulse);

    // Per-photon arrival channels: the sample's shape and the flat background over the part of
    // the range a photon can reach, in proportion to their photons per pulse.
    m_shares = SampleChannelShares(m_p);
    if (m_photonsPerPulse > 0.0) {
        const double sampleWeight = samplePerPulse / m_photonsPerPulse;
        const double backgroundWeight = backgroundPerPulse / m_photonsPerPulse;
        const double width = m_p.Counting.RangeNs / channels;
        for (int j = 0; j < channels; ++j) {
            const double covered = std::clamp(m_liveNs - j * width, 0.0, width);
            double& share = m_shares[static_cast<size_t>(j)];
            share = sampleWeight * share + backgroundWeight * covered / m_liveNs;
        }
        m_shares.back() *= sampleWeight;
    }

    // Walker's alias table over Channels() + 1 outcomes (Vose's construction).
    const size_t n = m_shares.size();
    m_aliasSize = n;
    m_alias.assign(n, AliasEntry{0xFFFFFFFFu, 0});
    double total = 0.0;
    for (double s : m_shares) total += s;
    std::vector<double> scaled(n);
    std::vector<std::int32_t> small, large;
    for (size_t i = 0; i < n; ++i) {
        scaled[i] = total > 0.0 ? m_shares[i] * static_cast<double>(n) / total : 1.0;
        (scaled[i] < 1.0 ? small : large).push_back(static_cast<std::int32_t>(i));
    }
    auto threshold = [](double p) {
        const double t = std::ldexp(std::clamp(p, 0.0, 1.0), 32);
        return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
    };
    while (!small.empty() && !large.empty()) {
        const std::int32_t s = small.back(), l = large.back();
        small.pop_back();
        m_alias[static_cast<size_t>(s)] = {threshold(scaled[static_cast<size_t>(s)]), l};
        scaled[static_cast<size_t>(l)] -= 1.0 - scaled[static_cast<size_t>(s)];
        if (scaled[static_cast<size_t>(l)] < 1.0) {
            large.pop_back();
            small.push_back(l);
        }
    }
    // Whatever is left holds (up to rounding) exactly one slot's worth: keep it whole.
    for (std::int32_t i : large) m_alias[static_cast<size_t>(i)] = {0xFFFFFFFFu, i};
    for (std::int32_t i : small) m_alias[static_cast<size_t>(i)] = {0xFFFFFFFFu, i};

    // Photons in a cycle known to hold one: P(k) = mu^k e^-mu / k! / (1 - e^-mu), k >= 1.
    m_photonsCdf.clear();
    if (m_photonsPerPulse > 0.0) {
        const double mu = m_photonsPerPulse;
        double p = mu * std::exp(-mu) / m_cycleHasPhoton;
        double cumulative = 0.0;
        for (int k = 1; k < 1000; ++k) {
            cumulative += p;
            m_photonsCdf.push_back(cumulative);
            if (cumulative >= 1.0 - 1e-15 || (k > mu && p < 1e-17)) break;
            p *= mu / (k + 1);
        }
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

int SimInstrument::DrawPhotons() {
    const double u = m_random.Uniform();
    const size_t n = m_photonsCdf.size();
    size_t k = 0;
    while (k + 1 < n && u >= m_photonsCdf[k]) ++k;
    return static_cast<int>(k) + 1;
}

void SimInstrument::Store(int channel, std::span<quint32> histogram) {
    const int channels = m_p.Counting.Channels;
    const size_t j = static_cast<size_t>(m_p.Counting.ReverseTime ? channels - 1 - channel : channel);
    if (j >= histogram.size()) return;
    quint32& cell = histogram[j];
    if (!m_p.Counting.Saturate16Bit) {
        if (cell != 0xFFFFFFFFu) ++cell;
    } else if (cell < 0xFFFFu) {
        ++cell;
    }
}

SimCounts SimInstrument::Advance(double elapsedNs, std::span<quint32> histogram) {
    SimCounts counts;
    if (!(elapsedNs > 0.0) || !std::isfinite(elapsedNs)) return counts;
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
    const int outside = m_p.Counting.Channels;
    const qint64 cycles = m_random.Binomial(pulses, m_cycleHasPhoton);
    qint64 detected = 0, stored = 0;
    for (qint64 i = 0; i < cycles; ++i) {
        // The first photon of the cycle is the one timed: the lowest channel among them (a
        // photon outside the range comes after every photon inside it).
        const int k = m_photonsCdf.size() == 1 ? 1 : DrawPhotons();
        detected += k;
        int first = DrawChannel();
        for (int n = 1; n < k; ++n) first = std::min(first, DrawChannel());
        if (first < outside) {
            Store(first, histogram);
            ++stored;
        }
    }
    counts.Detected += detected;
    counts.Stored += stored;
}

void SimInstrument::CountWithDeadTime(qint64 pulses, std::span<quint32> histogram, SimCounts& counts) {
    // Walks the cycles that hold photons, in time order, skipping the gaps between them with
    // geometric draws (memoryless, so a walk may restart at any cycle). Times are from the
    // start of this call's first cycle.
    const int outside = m_p.Counting.Channels;
    const double width = ChannelWidthNs();
    const double mu = m_photonsPerPulse;
    const double deadTime = m_p.Counting.DeadTimeNs;
    double deadUntil = m_deadUntilNs;
    qint64 cycle = 0;
    qint64 detected = 0, stored = 0;
    while (cycle < pulses) {
        // Cycles whose whole range lies inside the dead time time nothing; their photons still
        // reach the detector.
        const double cycleStart = static_cast<double>(cycle) * m_periodNs;
        if (deadUntil >= cycleStart + m_liveNs) {
            const qint64 live = static_cast<qint64>(std::floor((deadUntil - m_liveNs) / m_periodNs)) + 1;
            const qint64 next = std::min(std::max(live, cycle + 1), pulses);
            detected += m_random.Poisson(mu * static_cast<double>(next - cycle));
            cycle = next;
            continue;
        }
        const double gap = -std::log1p(-m_random.Uniform()) / mu;
        if (gap >= static_cast<double>(pulses - cycle)) break;
        cycle += static_cast<qint64>(gap);
        const double start = static_cast<double>(cycle) * m_periodNs;
        const int k = DrawPhotons();
        detected += k;
        int first = outside;
        double firstTime = 0.0;
        for (int n = 0; n < k; ++n) {
            const int channel = DrawChannel();
            if (channel >= outside) continue;
            const double t = start + (channel + m_random.Uniform()) * width;
            if (t < deadUntil) continue;
            if (first == outside || t < firstTime) {
                first = channel;
                firstTime = t;
            }
        }
        if (first < outside) {
            Store(first, histogram);
            ++stored;
            deadUntil = firstTime + deadTime;
        }
        ++cycle;
    }
    m_deadUntilNs = deadUntil;
    counts.Detected += detected;
    counts.Stored += stored;
}

} // namespace Sim
