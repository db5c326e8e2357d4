/*
 * Turns the sanitised parameters into one sweep's expected counts per dwell channel. Each channel
 * gets a constant background, plus the fast components and the long-lived emission, each an
 * exponential integrated exactly over the channel from the response's position onward.
 * SweepLongLivedCounts runs this twice, with and without the long-lived yield, and keeps the
 * difference.
 */
#include "SimSweep.h"
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

// Share of an exponential of lifetime tau (ns) that falls between t0 and t1 (ns after it began).
double SweepExpShare(double t0, double t1, double tau) {
    // Times before the emission begins are clamped to 0, so a channel that straddles the start
    // takes only its later part.
    t0 = std::max(t0, 0.0);
    t1 = std::max(t1, 0.0);
    // A non-positive or NaN tau contributes nothing.
    if (t1 <= t0 || !(tau > 0.0)) return 0.0;
    return std::exp(-t0 / tau) - std::exp(-t1 / tau);
}

} // namespace

std::vector<double> SweepExpectedCounts(const SimParameters& parameters, double dwellNs, int channels) {
    const SimParameters p = parameters.Sanitised();
    std::vector<double> expected(static_cast<size_t>(std::max(channels, 0)), 0.0);
    if (expected.empty() || !(dwellNs > 0.0)) return expected;
    // Counts per second times the dwell in seconds, e.g. 1000 cps over 1e6 ns gives 1 count.
    const double background = p.Sample.BackgroundCps * dwellNs * 1e-9;
    const bool lit = p.Counting.SourceOn;
    const double fast = lit ? p.Counting.DetectionFraction : 0.0;
    const double slow = lit ? p.Counting.DetectionFraction * p.Sample.LongYield : 0.0;
    double weightSum = 0.0;
    // Photon shares are amplitude times lifetime, so in the loop below the fast components split
    // the detection fraction in that ratio.
    for (const SimComponent& c : p.Sample.Components) weightSum += c.Amplitude * c.LifetimeNs;
    const double zero = p.Response.PositionNs;
    const double longNs = p.Sample.LongLifetimeUs * 1e3;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Channel i spans [i dwell, (i+1) dwell) measured from the emission's start, e.g. dwell
        // 100 ns and position 30 ns give channel 0 the span -30 to 70 ns, of which only 0 to 70
        // counts.
        const double t0 = static_cast<double>(i) * dwellNs - zero;
        const double t1 = t0 + dwellNs;
        double e = background + slow * SweepExpShare(t0, t1, longNs);
        if (weightSum > 0.0)
            for (const SimComponent& c : p.Sample.Components)
                e += fast * (c.Amplitude * c.LifetimeNs / weightSum) * SweepExpShare(t0, t1, c.LifetimeNs);
        expected[i] = e;
    }
    return expected;
}

std::vector<double> SweepLongLivedCounts(const SimParameters& parameters, double dwellNs, int channels) {
    SimParameters p = parameters;
    // The background is removed from both runs so that it cancels out of the difference.
    p.Sample.BackgroundCps = 0.0;
    p.Counting.DetectionFraction = p.Counting.SourceOn ? p.Counting.DetectionFraction : 0.0;
    std::vector<double> all = SweepExpectedCounts(p, dwellNs, channels);
    // Take the fast decay back out: the same sweep without the long-lived emission.
    p.Sample.LongYield = 0.0;
    const std::vector<double> fast = SweepExpectedCounts(p, dwellNs, channels);
    // The difference is clamped at 0, so no channel goes negative.
    for (size_t i = 0; i < all.size(); ++i) all[i] = std::max(0.0, all[i] - fast[i]);
    return all;
}

} // namespace Sim
