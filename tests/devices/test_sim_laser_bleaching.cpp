// The simulated laser tells the simulated sample when it bleaches it: continuous emission with
// the output on, at the rate of the power level; pulses, an output switched off or a
// controller that goes away stop the bleaching.
#include "Clock.h"
#include "SimBleaching.h"
#include "SimTavorinDriver.h"
#include <gtest/gtest.h>

namespace {

class SimLaserBleaching : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        Sim::SampleBleaching().Reset();
    }
    void TearDown() override {
        Sim::SampleBleaching().Reset();
        Clock::Install(nullptr);
    }
    FakeClock clock;
};

TEST_F(SimLaserBleaching, ContinuousEmissionWithTheOutputOnBleaches) {
    Sim::SimBleaching& sample = Sim::SampleBleaching();
    auto laser = std::make_unique<SimTavorinDriver>();
    ASSERT_TRUE(laser->Open());
    laser->Enable(true);
    laser->WriteRegister(3, 6, 0);   // full power
    laser->WriteRegister(1, 1, 0);   // continuous, but the output is still off
    EXPECT_EQ(sample.Rate(), 0.0);
    laser->SetOutput(true);
    EXPECT_DOUBLE_EQ(sample.Rate(), sample.CwRate(6));
    clock.AdvanceMs(1000);
    EXPECT_LT(sample.Factor(clock.MonotonicNs()), 0.5);
    laser->WriteRegister(3, 0, 0);   // the lowest power level
    EXPECT_DOUBLE_EQ(sample.Rate(), sample.CwRate(0));
    laser->WriteRegister(1, 0, 0);   // pulsed again
    EXPECT_EQ(sample.Rate(), 0.0);
    laser->WriteRegister(1, 1, 0);
    EXPECT_GT(sample.Rate(), 0.0);
    laser.reset();
    EXPECT_EQ(sample.Rate(), 0.0);
}

TEST_F(SimLaserBleaching, PulsesAloneLeaveTheSampleUntouched) {
    SimTavorinDriver laser;
    ASSERT_TRUE(laser.Open());
    laser.Enable(true);
    laser.SetOutput(true);
    laser.WriteRegister(1, 0, 0);
    clock.AdvanceMs(60000);
    EXPECT_EQ(Sim::SampleBleaching().Factor(clock.MonotonicNs()), 1.0);
}

} // namespace
