#pragma once
// The simulated instrument's counting chain: excitation pulses at the repetition rate, a
// Poisson number of detected photons per pulse (sample, scatter and background), time-
// correlated single photon counting that times only the first photon of a cycle (so pile-up
// shortens the apparent decay at high detection fractions), a dead time after every stored
// event, the time range and its channels, optional 16-bit channel saturation and an optional
// reversed time axis. Every simulated card and detector that shows decays uses it.
//
// It is driven by elapsed time, not by a clock: the caller says how much time has passed and
// gets that much counting, so any pace of polling gives the same statistics, and a test runs
// simulated minutes in milliseconds. The cost follows the counts, not the pulses: the cycles
// that hold a photon are drawn directly (a binomial number of them, or geometric gaps between
// them when the dead time reaches into later cycles), then the channel of each one's first
// photon from a table that has the pile-up law built in (none of the Poisson photons before
// channel j), so 1e6 counts/s costs about a quarter of a millisecond per 100 ms (bench_sim).
//
// The model's edges, chosen on purpose: arrival times fold into one excitation period (a
// decay longer than the period overlaps the next cycles); a photon after the range is not
// timed and does not start a dead time; the dead time does not extend (photons during it are
// lost without effect) and is measured from the stored photon's channel centre; the dead time
// runs across calls. The Detected count is drawn apart from the channels: each is exact on
// its own, only their correlation within one cycle is not kept.
//
// Usage (a simulated card's server):
//     Sim::SimInstrument instrument(Sim::SimParametersFrom(readSetting));
//     std::vector<quint32> histogram(instrument.Channels());
//     const Sim::SimCounts c = instrument.Advance(elapsedNs, histogram);   // every poll
//     // c.Sync, c.Detected, c.Stored: the rate meters' counts over elapsedNs
//
// Not thread-safe: one instrument per simulated card, used from one thread.
#include "SimAlias.h"
#include "SimParameters.h"
#include "SimRandom.h"
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace Sim {

// The rate meters' counts over one stretch of time (divide by the time for a rate).
struct SimCounts {
    qint64 Sync = 0;       // excitation pulses
    qint64 Detected = 0;   // photons the detector saw, including those never timed (pile-up, dead time)
    qint64 Stored = 0;     // events timed inside the range and added to the histogram

    SimCounts& operator+=(const SimCounts& o) {
        Sync += o.Sync;
        Detected += o.Detected;
        Stored += o.Stored;
        return *this;
    }
};

class SimInstrument {
public:
    explicit SimInstrument(const SimParameters& parameters = {});

    // Takes new parameters (sanitised), rebuilds the arrival tables (well under a millisecond
    // for 4096 channels) and restarts from the parameters' seed.
    void SetParameters(const SimParameters& parameters);
    // The parameters in use, after sanitising.
    const SimParameters& Parameters() const { return m_p; }
    int Channels() const { return m_p.Counting.Channels; }
    double ChannelWidthNs() const { return m_p.Counting.RangeNs / m_p.Counting.Channels; }

    // Counts `elapsedNs` of acquisition into the histogram and returns the rate meters' counts
    // for that time. The histogram should hold Channels() entries; counts for channels it does
    // not have are stored nowhere (they still count as stored). Non-positive times do nothing.
    // Fractions of a pulse period carry over to the next call, and so does a dead time that
    // has not ended. With the source off only the background's photons are detected.
    SimCounts Advance(double elapsedNs, std::span<quint32> histogram);

    // Everything counted since the last (re)start.
    const SimCounts& Totals() const { return m_totals; }
    // Reseeds from Parameters().Seed and forgets totals, pulse phase and dead time.
    void Restart();

    // Probability that one detected photon arrives in each channel (sample, scatter and
    // background mixed in their proportions), before pile-up and dead time: the shape the
    // histogram takes at low rates. Channels() values; the rest of 1 lies outside the range.
    std::vector<double> ExpectedShape() const;
    // Mean detected photons per excitation pulse (sample and background).
    double PhotonsPerPulse() const { return m_photonsPerPulse; }

private:
    // Photons in a cycle known to hold more than one: the table of PhotonsAt entered above 1.
    int DrawSeveralPhotons() {
        const std::uint64_t above = ~std::uint64_t{0} - m_photonsBelow[0];
        const auto scaled = static_cast<unsigned __int128>(m_random.Next()) * above;
        return PhotonsAt(m_photonsBelow[0] + static_cast<std::uint64_t>(scaled >> 64));
    }
    // Photons in a cycle that holds at least one (zero-truncated Poisson) for a uniform 64-bit
    // number: one comparison unless the cycle holds more than one.
    int PhotonsAt(std::uint64_t r) const {
        if (r < m_photonsBelow[0]) return 1;
        size_t k = 1;
        while (k < m_photonsBelow.size() && r >= m_photonsBelow[k]) ++k;
        return static_cast<int>(std::min(k + 1, m_photonsBelow.size()));
    }
    // Photons in that many cycles, each known to hold at least one.
    qint64 CyclePhotons(qint64 cycles);
    void CountIndependentCycles(qint64 pulses, std::span<quint32> histogram, SimCounts& counts);
    void CountWithDeadTime(qint64 pulses, std::span<quint32> histogram, SimCounts& counts);

    SimParameters m_p;
    SimRandom m_random;
    std::vector<double> m_shares;       // one photon's channel, Channels() + 1 (the last: outside the range)
    SimAlias m_photonChannel;           // draws from m_shares
    SimAlias m_firstChannel;            // the first photon's channel in a cycle holding any
    SimAlias m_gap;                     // cycles to the next one holding a photon; the last outcome: "that many more"
    std::vector<std::uint64_t> m_photonsBelow;   // 2^64 P(k <= n | k >= 1) for n = 1, 2, ...
    double m_photonsPerPulse = 0.0;
    double m_cycleHasPhoton = 0.0;      // 1 - exp(-photons per pulse)
    double m_periodNs = 1000.0;
    double m_liveNs = 50.0;             // the part of the range inside one period
    bool m_deadTimeCrossesCycles = false;

    double m_pulsePhase = 0.0;          // fraction of a pulse carried to the next call
    double m_deadUntilNs = 0.0;         // end of the dead time, from the start of the next call's first cycle
    SimCounts m_totals;
};

} // namespace Sim
