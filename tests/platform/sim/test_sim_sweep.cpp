// What a multichannel scaler counts of the simulated sample: the long-lived emission's decay
// over the sweep, the fast decay at its start, the background, and nothing lit without a source.
#include "SimSweep.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

using namespace Sim;

// The lifetime from a least-squares line through log(counts) over channels [from, to).
double FittedLifetimeNs(const std::vector<qint64>& h, size_t from, size_t to, double dwellNs) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (size_t i = from; i < to; ++i) {
        if (h[i] <= 0) continue;
        const double x = double(i) * dwellNs, y = std::log(double(h[i]));
        sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -1.0 / slope;
}

TEST(SimSweep, TheLongLivedDecayShowsItsLifetimeWithinTheNoise) {
    SimParameters p;
    p.Sample.LongLifetimeUs = 50.0;
    p.Sample.LongYield = 400.0;
    p.Counting.DetectionFraction = 0.05;   // 20 long-lived photons a sweep
    const double dwellNs = 500.0;
    const std::vector<double> expected = SweepExpectedCounts(p, dwellNs, 1024);
    SimRandom random(7);
    std::vector<qint64> h(1024, 0);
    AddSweeps(expected, 5000.0, h, random);
    const double total = std::accumulate(h.begin(), h.end(), 0.0);
    EXPECT_NEAR(total, 5000 * (20 + 0.05), 5000 * 20 * 0.02);   // long-lived and fast photons
    // Fitted from 1 us (clear of the fast decay) over three lifetimes.
    const double tau = FittedLifetimeNs(h, 2, 300, dwellNs);
    EXPECT_NEAR(tau, 50000.0, 50000.0 * 0.03);
}

TEST(SimSweep, FastDecayStartsAtTheResponseAndBackgroundIsFlat) {
    SimParameters p;
    p.Sample.LongYield = 0.0;
    p.Sample.BackgroundCps = 1e6;
    p.Response.PositionNs = 10.0;
    const std::vector<double> e = SweepExpectedCounts(p, 2.0, 100);
    EXPECT_DOUBLE_EQ(e[0], 1e6 * 2e-9);                    // before time zero: background only
    EXPECT_DOUBLE_EQ(e[4], 1e6 * 2e-9);
    EXPECT_NEAR(e[5] - 2e-3, 0.01 * (1 - std::exp(-0.5)), 1e-9);   // 4 ns decay from 10 ns
    EXPECT_NEAR(e[99], 2e-3, 1e-9);
}

TEST(SimSweep, NoSourceNoSampleLight) {
    SimParameters p;
    p.Counting.SourceOn = false;
    p.Sample.BackgroundCps = 100.0;
    const std::vector<double> e = SweepExpectedCounts(p, 1000.0, 10);
    for (double v : e) EXPECT_DOUBLE_EQ(v, 100.0 * 1e-6);
    for (double v : SweepLongLivedCounts(p, 1000.0, 10)) EXPECT_EQ(v, 0.0);
}

TEST(SimSweep, LongLivedAloneLeavesOutTheFastDecayAndBackground) {
    SimParameters p;
    p.Sample.BackgroundCps = 1e3;
    const std::vector<double> all = SweepExpectedCounts(p, 100.0, 50);
    SimParameters none = p;
    none.Sample.LongYield = 0.0;
    const std::vector<double> rest = SweepExpectedCounts(none, 100.0, 50);
    const std::vector<double> slow = SweepLongLivedCounts(p, 100.0, 50);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(slow[i], all[i] - rest[i], 1e-12) << i;
    EXPECT_GT(slow[1], 0.0);
}

TEST(SimSweep, TheKeysReadTheLongLivedEmission) {
    const SimParameters d = SimParametersFrom([](const QString&, const QString& def) { return def; });
    EXPECT_EQ(d.Sample.LongLifetimeUs, 100.0);
    EXPECT_EQ(d.Sample.LongYield, 100.0);
    const SimParameters p = SimParametersFrom([](const QString& key, const QString& def) {
        if (key == QLatin1String("LongLifetimeUs")) return QStringLiteral("250");
        if (key == QLatin1String("LongYield")) return QStringLiteral("-3");   // out of range: the default
        return def;
    });
    EXPECT_EQ(p.Sample.LongLifetimeUs, 250.0);
    EXPECT_EQ(p.Sample.LongYield, 100.0);
}

} // namespace
