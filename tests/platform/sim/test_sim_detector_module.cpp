// The detector module's settings as the simulated photomultiplier and discriminator feel them:
// counts rise with the high voltage and fall with the threshold, the zero crossing widens the
// response either side of one best setting, and the stored defaults change nothing.
#include "SimDetectorModule.h"
#include "SimInstrument.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Sim::SimDetectorModule;

SimDetectorModule With(int hv, int vth, int vzc) {
    SimDetectorModule m;
    m.HighVoltage = hv;
    m.Threshold = vth;
    m.ZeroCross = vzc;
    return m;
}

// The full width at half maximum of a shape, in channels, between the outermost channels at
// or above half its peak.
double WidthInChannels(const std::vector<double>& shape) {
    const auto peak = std::max_element(shape.begin(), shape.end());
    const double half = *peak / 2.0;
    const auto first = std::find_if(shape.begin(), shape.end(), [half](double v) { return v >= half; });
    const auto last = std::find_if(shape.rbegin(), shape.rend(), [half](double v) { return v >= half; });
    return static_cast<double>(std::distance(first, last.base()));
}

TEST(SimDetectorModule, TheStoredDefaultsLeaveTheSampleAsItsSettingsGiveIt) {
    Sim::SimParameters base;
    base.Counting.DetectionFraction = 0.02;
    base.Sample.BackgroundCps = 40;
    base.Response.FwhmNs = 0.3;
    base.Response.PositionNs = 7;
    const Sim::SimParameters under = Sim::UnderDetector(base, SimDetectorModule{});
    EXPECT_DOUBLE_EQ(Sim::DetectorCountFactor(SimDetectorModule{}), 1.0);
    EXPECT_EQ(under.Counting.DetectionFraction, 0.02);
    EXPECT_EQ(under.Sample.BackgroundCps, 40.0);
    EXPECT_EQ(under.Response.FwhmNs, 0.3);
    EXPECT_EQ(under.Response.PositionNs, 7.0);
}

// A scan steps through the settings: each step's histogram has noise of its own, or the widths
// would move in plateaus and jumps as the same draws are reshaped; a setting met again counts as
// it did.
TEST(SimDetectorModule, EachSettingDrawsItsOwnNoise) {
    const Sim::SimParameters base;
    EXPECT_EQ(Sim::UnderDetector(base, SimDetectorModule{}).Seed, base.Seed);
    std::vector<std::uint64_t> seeds;
    for (int w = 0; w < SimDetectorModule::Settings; ++w)
        for (const SimDetectorModule& m : {With(w, 32, 32), With(32, w, 32), With(32, 32, w)})
            if (!(m == SimDetectorModule{})) seeds.push_back(Sim::UnderDetector(base, m).Seed);
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
    EXPECT_EQ(std::count(seeds.begin(), seeds.end(), base.Seed), 0);
    EXPECT_EQ(Sim::UnderDetector(base, With(5, 6, 7)).Seed, Sim::UnderDetector(base, With(5, 6, 7)).Seed);
}

TEST(SimDetectorModule, TheScalesAreTheDetectorModuleWindowsDefaults) {
    EXPECT_DOUBLE_EQ(Sim::DetectorHighVoltageV(0), 680.0);
    EXPECT_DOUBLE_EQ(Sim::DetectorHighVoltageV(63), 950.0);
    EXPECT_DOUBLE_EQ(Sim::DetectorThresholdMv(0), 5.0);
    EXPECT_DOUBLE_EQ(Sim::DetectorThresholdMv(63), 280.0);
    EXPECT_DOUBLE_EQ(Sim::DetectorZeroCrossMv(0), -7.5);
    EXPECT_DOUBLE_EQ(Sim::DetectorZeroCrossMv(63), 7.5);
    // Out-of-range wipers are the ends of the scale.
    EXPECT_DOUBLE_EQ(Sim::DetectorHighVoltageV(-3), 680.0);
    EXPECT_DOUBLE_EQ(Sim::DetectorThresholdMv(200), 280.0);
}

TEST(SimDetectorModule, CountsRiseWithTheHighVoltageToAPlateauAndFallWithTheThreshold) {
    std::vector<double> hv, vth;
    for (int w = 0; w < SimDetectorModule::Settings; ++w) {
        hv.push_back(Sim::DetectorCountFactor(With(w, 32, 32)));
        vth.push_back(Sim::DetectorCountFactor(With(32, w, 32)));
    }
    for (size_t w = 1; w < hv.size(); ++w) {
        EXPECT_GT(hv[w], hv[w - 1]) << w;
        EXPECT_LT(vth[w], vth[w - 1]) << w;
    }
    // Low voltage loses most pulses under the threshold; the top is a plateau, gaining little
    // per step; a low threshold counts nearly every pulse, a high one about half as many as the
    // default.
    EXPECT_LT(hv.front(), 0.2);
    EXPECT_GT(hv.back(), 1.2);
    EXPECT_LT(hv[63] - hv[62], (hv[16] - hv[15]) / 5.0);
    EXPECT_GT(vth.front(), 1.35);
    EXPECT_LT(vth.back(), 0.6);
    // More voltage makes the pulses clear a raised threshold again.
    EXPECT_GT(Sim::DetectorCountFactor(With(63, 63, 32)), Sim::DetectorCountFactor(With(32, 63, 32)));
}

TEST(SimDetectorModule, TheZeroCrossingWalksLeastAtItsOptimumAndMoreTheFurtherFromIt) {
    std::vector<double> width;
    for (int w = 0; w < SimDetectorModule::Settings; ++w) width.push_back(Sim::DetectorWalk(With(32, 32, w)).FwhmNs);
    const auto best = std::min_element(width.begin(), width.end());
    EXPECT_EQ(best - width.begin(), SimDetectorModule::StoredDefault);
    EXPECT_EQ(*best, 0.0);
    for (int w = 1; w < SimDetectorModule::Settings; ++w) {
        if (w <= 32) {
            EXPECT_LT(width[static_cast<size_t>(w)], width[static_cast<size_t>(w - 1)]) << w;
        } else {
            EXPECT_GT(width[static_cast<size_t>(w)], width[static_cast<size_t>(w - 1)]) << w;
        }
    }
    // Nanoseconds at the ends: far more than a fluorescence response's own width.
    EXPECT_GT(width.front(), 2.0);
    EXPECT_GT(width.back(), 3.0);
    // The response moves later above the optimum, earlier below it.
    EXPECT_GT(Sim::DetectorWalk(With(32, 32, 50)).ShiftNs, 0.0);
    EXPECT_LT(Sim::DetectorWalk(With(32, 32, 10)).ShiftNs, 0.0);
    // Larger pulses (a higher voltage) cross the level more steeply and walk less.
    EXPECT_LT(Sim::DetectorWalk(With(50, 32, 50)).FwhmNs, Sim::DetectorWalk(With(32, 32, 50)).FwhmNs);
}

TEST(SimDetectorModule, ADecaysWidthAgainstTheZeroCrossingIsASmoothCurveWithOneClearMinimum) {
    // The demonstration sample, a 4 ns decay behind a 0.2 ns response, 0.05 ns channels.
    Sim::SimParameters base;
    base.Response.FwhmNs = 0.2;
    base.Response.PositionNs = 10;
    base.Counting.RangeNs = 51.2;
    base.Counting.Channels = 1024;
    std::vector<double> width;
    for (int w = 0; w < SimDetectorModule::Settings; ++w)
        width.push_back(WidthInChannels(Sim::SimInstrument(Sim::UnderDetector(base, With(32, 32, w)).Sanitised()).ExpectedShape()));
    const auto best = std::min_element(width.begin(), width.end());
    const auto bestAt = best - width.begin();
    EXPECT_GT(bestAt, 16);
    EXPECT_LT(bestAt, 48);
    // The ends are far wider than the best: two thirds wider and more.
    EXPECT_GT(width.front(), 1.6 * *best);
    EXPECT_GT(width.back(), 1.6 * *best);
    // No step jumps: a curve, not noise.
    for (size_t w = 1; w < width.size(); ++w) EXPECT_LT(std::abs(width[w] - width[w - 1]), 0.1 * *best) << w;
}

} // namespace
