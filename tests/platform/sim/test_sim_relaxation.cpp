// The relaxing sample: its initial state decays faster than the sample and fills the relaxed
// state, which emits further to the red. What the detection sees depends on where in the
// moving spectrum it looks; looking at both states alike gives back the plain decay.
#include "SimEmission.h"
#include "SimParameters.h"
#include "SimRelaxation.h"
#include "SimShape.h"
#include <QHash>
#include <gtest/gtest.h>
#include <cmath>

using namespace Sim;

namespace {

// A long range so the mean arrival time sees the whole decay: 4 ns, relaxing in 1 ns (the
// initial state then lives 0.8 ns), a narrow response at 5 ns.
SimParameters RelaxingSample(double initialPass, double relaxedPass) {
    SimParameters p;
    p.Sample.Components = {{4.0, 1.0}};
    p.Sample.RelaxationNs = 1.0;
    p.Response.FwhmNs = 0.05;
    p.Counting.RangeNs = 200.0;
    p.Counting.RepetitionHz = 1e6;
    p.Counting.Channels = 4000;
    p.Bands = {initialPass, relaxedPass};
    return p.Sanitised();
}

double MeanArrivalNs(const std::vector<double>& shares, double widthNs) {
    double sum = 0.0, weighted = 0.0;
    for (size_t j = 0; j + 1 < shares.size(); ++j) {
        sum += shares[j];
        weighted += shares[j] * (static_cast<double>(j) + 0.5) * widthNs;
    }
    return weighted / sum;
}

} // namespace

TEST(SimRelaxation, TheStatesShareOfPhotonsFollowsTheLifetimes) {
    EXPECT_DOUBLE_EQ(InitialStateLifetime(4.0, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(InitialStateLifetime(4.0, 0.0), 4.0);   // no relaxation: the lifetime itself
    SimSample s;
    s.Components = {{4.0, 1.0}};
    EXPECT_DOUBLE_EQ(RelaxedPhotonShare(s), 0.0);
    s.RelaxationNs = 1.0;
    EXPECT_NEAR(RelaxedPhotonShare(s), 0.8, 1e-12);   // (4 - 0.8) / 4
    // Two components: photons A tau each, the relaxed share A (tau - tauI) each.
    s.Components = {{4.0, 1.0}, {1.0, 2.0}};
    EXPECT_NEAR(RelaxedPhotonShare(s), (3.2 + 2.0 * 0.5) / (4.0 + 2.0), 1e-12);
}

// Both bands passed alike: the two states together decay as the sample does without
// relaxation, channel by channel.
TEST(SimRelaxation, BothStatesSeenAlikeGiveThePlainDecay) {
    SimParameters plain = RelaxingSample(1.0, 1.0);
    plain.Sample.RelaxationNs = 0.0;
    for (const double tail : {0.0, 0.3}) {
        SCOPED_TRACE(tail);
        SimParameters relaxing = RelaxingSample(0.6, 0.6);
        relaxing.Response.TailFraction = plain.Response.TailFraction = tail;
        const std::vector<double> a = SampleChannelShares(plain.Sanitised());
        const std::vector<double> b = SampleChannelShares(relaxing.Sanitised());
        ASSERT_EQ(a.size(), b.size());
        double worst = 0.0;
        for (size_t j = 0; j < a.size(); ++j) worst = std::max(worst, std::abs(a[j] - b[j]));
        EXPECT_LT(worst, 1e-9);
    }
}

// The blue side sees the initial state (mean delay tauI), the red side the relaxed one, which
// rises with tauI and falls with tau (mean delay tau + tauI).
TEST(SimRelaxation, TheBlueSideDecaysFastAndTheRedSideRisesLate) {
    const double width = 200.0 / 4000;
    const double blue = MeanArrivalNs(SampleChannelShares(RelaxingSample(1.0, 0.0)), width) - 5.0;
    const double red = MeanArrivalNs(SampleChannelShares(RelaxingSample(0.0, 1.0)), width) - 5.0;
    EXPECT_NEAR(blue, 0.8, 0.01);
    EXPECT_NEAR(red, 4.8, 0.02);
    // The red side's first channels after the pulse are nearly empty: the state has to fill.
    const std::vector<double> redShares = SampleChannelShares(RelaxingSample(0.0, 1.0));
    const std::vector<double> blueShares = SampleChannelShares(RelaxingSample(1.0, 0.0));
    const size_t justAfter = static_cast<size_t>(5.2 / width);
    EXPECT_GT(blueShares[justAfter], 10.0 * redShares[justAfter]);
    // Neither band passed: the plain decay stays (the path passes none of the sample anyway).
    const double none = MeanArrivalNs(SampleChannelShares(RelaxingSample(0.0, 0.0)), width) - 5.0;
    EXPECT_NEAR(none, 4.0, 0.02);
}

// Without relaxation the bands the path sets change nothing, and the setting is read as
// the others are.
TEST(SimRelaxation, WithoutRelaxationTheBandsChangeNothingAndTheSettingIsRead) {
    SimParameters p = RelaxingSample(1.0, 1.0);
    p.Sample.RelaxationNs = 0.0;
    const std::vector<double> plain = SampleChannelShares(p.Sanitised());
    p.Bands = {0.1, 3.0};
    EXPECT_EQ(SampleChannelShares(p.Sanitised()), plain);

    QHash<QString, QString> stored;
    const auto source = [&stored](const QString& key, const QString& fallback) { return stored.value(key, fallback); };
    EXPECT_EQ(SimParametersFrom(source).Sample.RelaxationNs, 0.0);
    stored[QStringLiteral("RelaxationNs")] = QStringLiteral("1.5");
    EXPECT_EQ(SimParametersFrom(source).Sample.RelaxationNs, 1.5);
    stored[QStringLiteral("RelaxationNs")] = QStringLiteral("-2");
    EXPECT_EQ(SimParametersFrom(source).Sample.RelaxationNs, 0.0);
}

// The steady-state spectrum of a relaxing sample holds both bands by their photon shares; the
// path's state bands are each state's own height at the monochromator's wavelength.
TEST(SimRelaxation, TheSpectrumHoldsBothBandsAndThePathSeesEachState) {
    SimEmission e;   // emission 450, 70 nm wide
    EXPECT_DOUBLE_EQ(e.EmissionBand(480), SimEmission::Band(480, 450, 70));   // defaults: one band
    e.RelaxedShiftNm = 60.0;
    EXPECT_DOUBLE_EQ(e.EmissionBand(480), SimEmission::Band(480, 450, 70));   // no relaxed photons yet
    e.RelaxedShare = 0.8;
    EXPECT_NEAR(e.EmissionBand(510), 0.2 * SimEmission::Band(510, 450, 70) + 0.8, 1e-12);
    const SimStateBands at450 = e.StateBands(450.0);
    EXPECT_DOUBLE_EQ(at450.Initial, 1.0);
    EXPECT_DOUBLE_EQ(at450.Relaxed, SimEmission::Band(450, 510, 70));
    const SimStateBands none = e.StateBands(std::nullopt);
    EXPECT_EQ(none.Initial, 1.0);
    EXPECT_EQ(none.Relaxed, 1.0);
    // The light path's share follows the mixed band.
    SimLightPath path;
    path.EmissionNm = 510.0;
    EXPECT_NEAR(e.Transmission(path), e.EmissionBand(510), 1e-12);

    QHash<QString, QString> stored{{"RelaxedShiftNm", "45"}};
    const auto source = [&stored](const QString& key, const QString& fallback) { return stored.value(key, fallback); };
    EXPECT_EQ(SimEmissionFrom(source).RelaxedShiftNm, 45.0);
    stored[QStringLiteral("RelaxedShiftNm")] = QStringLiteral("1e9");
    EXPECT_EQ(SimEmissionFrom(source).RelaxedShiftNm, 0.0);
}
