#pragma once
// What a multichannel scaler counts of the simulated sample: every photon of a sweep that
// starts with one excitation pulse, binned by dwell time. The expected counts of one sweep are
// the sample's fast decay (its components, no response width: a scaler's channels are far
// wider), its long-lived emission (SimSample LongLifetimeUs, LongYield) and the detector's
// background over the channel's dwell. Both emissions begin at the response's position; with
// no source on only the background is counted. Each sweep sees only its own pulse's light.
// Summed over n sweeps a channel is a Poisson count of n times its expectation, so a card
// draws one number per channel however many sweeps passed.
#include "SimParameters.h"
#include "SimRandom.h"
#include <QtGlobal>
#include <vector>

namespace Sim {

// Expected counts in each of `channels` channels of `dwellNs` for one sweep.
std::vector<double> SweepExpectedCounts(const SimParameters& p, double dwellNs, int channels);
// The long-lived emission alone: what a card that counts the fast decay and the background
// through SimInstrument adds for each sweep.
std::vector<double> SweepLongLivedCounts(const SimParameters& p, double dwellNs, int channels);

// Adds the counts of `sweeps` sweeps (a Poisson draw per channel) to the histogram, channel i
// from expected[i]; channels past either end are left alone.
template <class T>
void AddSweeps(const std::vector<double>& expected, double sweeps, std::vector<T>& histogram, SimRandom& random) {
    const size_t n = std::min(expected.size(), histogram.size());
    if (!(sweeps > 0.0)) return;
    for (size_t i = 0; i < n; ++i) histogram[i] += static_cast<T>(random.Poisson(sweeps * expected[i]));
}

} // namespace Sim
