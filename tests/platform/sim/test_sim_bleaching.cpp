// The simulated sample's photobleaching: untouched it gives all its light, continuous emission
// bleaches it, the mobile share recovers, and the answer does not depend on how often it is
// asked.
#include "SimBleaching.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr qint64 kSecondNs = 1000000000;

TEST(SimBleaching, AnUntouchedSampleGivesAllItsLight) {
    Sim::SimBleaching b;
    EXPECT_EQ(b.Factor(0), 1.0);
    EXPECT_EQ(b.Factor(50 * kSecondNs), 1.0);
    // A rate of 0 set at some time bleaches nothing either.
    b.SetRate(kSecondNs, 0.0);
    EXPECT_EQ(b.Factor(9 * kSecondNs), 1.0);
}

TEST(SimBleaching, BleachesWhileLitAndTheMobileShareRecovers) {
    Sim::SimBleaching b({.CwRatePerS = 2.0, .MobileFraction = 0.75, .RecoveryTauS = 1.5});
    b.SetRate(0, 2.0);
    const double bleached = b.Factor(kSecondNs);
    EXPECT_LT(bleached, 0.35);
    b.SetRate(kSecondNs, 0.0);
    // Right after the bleach the light climbs back, never above what the immobile share allows.
    const double soon = b.Factor(2 * kSecondNs);
    const double late = b.Factor(30 * kSecondNs);
    EXPECT_GT(soon, bleached);
    EXPECT_GT(late, soon);
    const double immobileLeft = 0.25 * std::exp(-2.0);   // (1 - Mobile) e^(-k t) stays unbleached
    EXPECT_NEAR(late, 0.75 + immobileLeft, 1e-4);
}

TEST(SimBleaching, TheAnswerDoesNotDependOnHowOftenItIsAsked) {
    const Sim::SimBleachModel model{.CwRatePerS = 3.0, .MobileFraction = 0.8, .RecoveryTauS = 2.0};
    Sim::SimBleaching often(model), once(model);
    often.SetRate(0, 3.0);
    once.SetRate(0, 3.0);
    for (qint64 ms = 1; ms <= 700; ++ms) often.Factor(ms * 1000000);
    often.SetRate(700 * 1000000, 0.0);
    once.SetRate(700 * 1000000, 0.0);
    for (qint64 ms = 701; ms <= 4000; ++ms) often.Factor(ms * 1000000);
    EXPECT_NEAR(often.Factor(4 * kSecondNs), once.Factor(4 * kSecondNs), 1e-9);
}

TEST(SimBleaching, ContinuousPowerLevelsScaleTheRate) {
    Sim::SimBleaching b({.CwRatePerS = 4.0});
    const struct {
        qint32 index;
        double rate;
    } cases[] = {{0, 0.04}, {2, 0.4}, {4, 2.0}, {6, 4.0}, {-3, 0.04}, {12, 4.0}};
    for (const auto& k : cases) EXPECT_DOUBLE_EQ(b.CwRate(k.index), k.rate) << k.index;
}

} // namespace
