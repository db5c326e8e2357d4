// The simulated sample follows the simulated hub's focus lenses: the hub fits the configured
// mounts, and the hub TDC card's rates and the counter board's inputs scale with the focus.
#include "Clock.h"
#include "SimCounterBoard.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "SimFocus.h"
#include "SimFocusPhysics.h"
#include "SimHubModel.h"
#include "SimTdcPhysics.h"
#include "TestHome.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

class SimFocusPhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Save("FocusMounts", "1, 3");
        Save("FocusPeakPercent1", "60");
        Save("FocusWidthPercent1", "40");
        Save("FocusFloor", "0.1");
        Sim::FocusState::Forget();
        Clock::Install(&clock);
    }
    void TearDown() override {
        Sim::FocusState::Forget();
        Clock::Install(nullptr);
    }
    static void Save(const char* key, const char* value) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QLatin1String(key), QString::fromLatin1(value));
    }
    // The hub TDC card's detector rate over one second (the card looks at the focus again once
    // a tenth of a second has passed).
    double DetectorRate(SimTdcServer::CountsSource& source) {
        clock.AdvanceMs(1000);
        std::vector<qint32> block(SimTdcServer::Channels, 0);
        std::array<double, SimTdcServer::RateMeters> rates{};
        source({1.0, 0}, block, rates);
        return rates[3];
    }
    TestHome home;
    FakeClock clock;
};

TEST_F(SimFocusPhysicsTest, TheHubFitsTheConfiguredMounts) {
    SimHubModel hub;
    SimFocusPhysics::FollowHub(hub);
    for (qint32 m = 1; m <= 4; ++m)
        EXPECT_EQ(hub.ExternalDevicePresent(SimFocusPhysics::MountAddress(m)), m == 1 || m == 3) << m;
}

TEST_F(SimFocusPhysicsTest, TheCardsRateFollowsTheFocus) {
    SimTdcServer::CountsSource source = SimTdcPhysics::InstrumentSource();
    const double unknown = DetectorRate(source);
    ASSERT_GT(unknown, 5000.0);
    Sim::FocusState::SetPosition(1, 60.0);
    EXPECT_NEAR(DetectorRate(source) / unknown, 1.0, 0.05);
    Sim::FocusState::SetPosition(1, 80.0);   // half a width off: 0.55
    EXPECT_NEAR(DetectorRate(source) / unknown, 0.55, 0.05);
    Sim::FocusState::SetPosition(1, 0.0);
    EXPECT_LT(DetectorRate(source) / unknown, 0.2);
}

TEST_F(SimFocusPhysicsTest, TheCounterBoardsSweepsAreWorkedOutOnceAndFollowTheFocus) {
    const auto sweeps = SimTdcPhysics::CounterBoardSweeps();
    Sim::FocusState::SetPosition(1, 60.0);
    const std::vector<double> first = sweeps(51580, 500.0, 64);
    ASSERT_EQ(first.size(), 64u);
    const double total = std::accumulate(first.begin(), first.end(), 0.0);
    ASSERT_GT(total, 0.0);
    EXPECT_EQ(sweeps(51580, 500.0, 64), first);
    EXPECT_EQ(sweeps(51580, 500.0, 128).size(), 128u);
    EXPECT_EQ(sweeps(51580, 250.0, 64).size(), 64u);
    EXPECT_NE(sweeps(51580, 250.0, 64), first);
    // The instrument is looked at again once its refresh time has passed: a sweep asked for
    // again with the same channels follows the new focus.
    Sim::FocusState::SetPosition(1, 80.0);
    clock.AdvanceMs(150);
    const std::vector<double> defocused = sweeps(51580, 500.0, 64);
    EXPECT_LT(std::accumulate(defocused.begin(), defocused.end(), 0.0), total * 0.9);
}

TEST_F(SimFocusPhysicsTest, TheCounterBoardsInputsFollowTheFocusButNotItsTimebase) {
    SimCounterBoard board;
    board.SetRateScale(SimFocusPhysics::SampleFactor);
    board.SetSignalRate(MNIDAQ::ChannelInput(3), 1000.0);
    EXPECT_DOUBLE_EQ(board.SignalRate(MNIDAQ::ChannelInput(3)), 1000.0);
    Sim::FocusState::SetPosition(1, 80.0);
    EXPECT_NEAR(board.SignalRate(MNIDAQ::ChannelInput(3)), 550.0, 1e-6);
    EXPECT_DOUBLE_EQ(board.SignalRate(MNIDAQ::SourceTimebase100kHz), 100000.0);
}

} // namespace
