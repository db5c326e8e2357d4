// The anisotropy and G-factor computation: hand-computed r(i), weights, ranges and backgrounds on
// small curves, refused and clamped ranges, and the simulated sample's rotation recovered.
#include "Mani.h"
#include "SimInstrument.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

VbArray<float> ManiArr(std::vector<float> v, qint32 lower = 1) { return VbArray<float>::FromVector(std::move(v), lower); }

VbArray<float> ManiFilled(qint32 lower, qint32 upper, float value) {
    VbArray<float> a(lower, upper);
    for (float& v : a) v = value;
    return a;
}

struct ManiCurveRun {
    qint32 first = 0, last = 0;
    VbArray<float> r, w;
};

ManiCurveRun ManiRun(qint32 first, qint32 last, float g, const VbArray<float>& vv, const VbArray<float>& vh) {
    ManiCurveRun out;
    out.r = VbArray<float>(1, last);
    out.w = VbArray<float>(1, last);
    VbArray<float> invVV(vv.LBound(), vv.UBound()), invVH(vh.LBound(), vh.UBound());
    for (qint32 i = vv.LBound(); i <= vv.UBound(); ++i) invVV(i) = vv(i) < 1 ? 1 : 1 / vv(i);
    for (qint32 i = vh.LBound(); i <= vh.UBound(); ++i) invVH(i) = vh(i) < 1 ? 1 : 1 / vh(i);
    Mani::ComputeAnisotropyCurve(first, last, g, vv, invVV, vh, invVH, out.first, out.last, out.r, out.w);
    return out;
}

TEST(ComputeAnisotropyCurve, RAndWeightByHand) {
    // VV 100, VH 50, G 1: D 50, S 200, r 0.25; E1 0.02 + 0.01, E2 0.08 + 0.01;
    // weight (0.03 + 0.09 x 0.0625) / 200^2.
    const ManiCurveRun c = ManiRun(1, 1, 1.0f, ManiArr({100}), ManiArr({50}));
    EXPECT_FLOAT_EQ(c.r(1), 0.25f);
    EXPECT_FLOAT_EQ(c.w(1), (0.03f + 0.09f * 0.0625f) / 40000.0f);
    // G 2: D 150, S 300, r 0.5; E1 0.02 + 0.04, E2 0.08 + 0.04.
    const ManiCurveRun g2 = ManiRun(1, 1, 2.0f, ManiArr({100}), ManiArr({50}));
    EXPECT_FLOAT_EQ(g2.r(1), 0.5f);
    EXPECT_FLOAT_EQ(g2.w(1), (0.06f + 0.12f * 0.25f) / 90000.0f);
}

TEST(ComputeAnisotropyCurve, DegenerateChannels) {
    // G 0: r = -VH / 2VH = -0.5, clamped to -0.3, divisor D / r.
    const ManiCurveRun g0 = ManiRun(1, 1, 0.0f, ManiArr({100}), ManiArr({50}));
    EXPECT_FLOAT_EQ(g0.r(1), -0.3f);
    const float h = -50.0f / -0.3f;
    EXPECT_FLOAT_EQ(g0.w(1), (0.02f + 0.08f * 0.09f) / (h * h));
    // VV = VH = 0: S 0, divisor 1e-6, r 0, weight (1 + G^2) / 1e-12.
    const ManiCurveRun zero = ManiRun(1, 1, 1.5f, ManiArr({0}), ManiArr({0}));
    EXPECT_FLOAT_EQ(zero.r(1), 0.0f);
    EXPECT_FLOAT_EQ(zero.w(1), (1.0f + 2.25f) / (1e-6f * 1e-6f));
    // Above 0.6: clamped to 0.6.
    const ManiCurveRun high = ManiRun(1, 1, 1.0f, ManiArr({100}), ManiArr({1}));
    EXPECT_FLOAT_EQ(high.r(1), 0.6f);
}

TEST(ComputeAnisotropyCurve, UsableRangeAroundThePeak) {
    // 20 channels; the sum peaks at channel 8; channels 3 and 15 stop the walks (r 0.6 and
    // S 0), so the usable range is 4..14 (11 channels, kept).
    VbArray<float> vv = ManiFilled(1, 20, 100), vh = ManiFilled(1, 20, 50);
    vv(8) = 200;
    vh(3) = 0;    // r = 1 -> 0.6: stops
    vv(15) = 0;
    vh(15) = 0;   // S = 0: stops
    ManiCurveRun c = ManiRun(1, 20, 1.0f, vv, vh);
    EXPECT_EQ(c.first, 4);
    EXPECT_EQ(c.last, 14);
    // One channel narrower (5..14, last - first = 9): the whole range instead.
    vh(4) = 0;
    c = ManiRun(1, 20, 1.0f, vv, vh);
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.last, 20);
    // A peak at the range's first channel: the first usable channel is the first channel.
    VbArray<float> falling = ManiFilled(1, 30, 100);
    falling(1) = 1000;
    c = ManiRun(1, 30, 1.0f, falling, ManiFilled(1, 30, 50));
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.last, 30);
}

TEST(EstimateBackground, WindowBeforeTheRise) {
    // Flat 5 on channels 1..10, then a peak: the window ends at channel 9 (its neighbour above
    // is not higher), the background is 5.
    VbArray<float> y = ManiFilled(1, 40, 5);
    for (qint32 i = 11; i <= 40; ++i) y(i) = 5 + 1000.0f * std::exp(-(i - 11) / 6.0f);
    float bg = -1;
    qint32 n = -1;
    Mani::EstimateBackground(y, 1, 40, bg, n);
    EXPECT_FLOAT_EQ(bg, 5.0f);
    EXPECT_EQ(n, 9);
}

TEST(EstimateBackground, LeftAloneOrFallbackWindow) {
    float bg = 7.5f;
    qint32 n = -1;
    Mani::EstimateBackground(ManiFilled(1, 10, 3), 4, 4, bg, n);
    EXPECT_EQ(bg, 7.5f) << "one channel";
    EXPECT_EQ(n, 0);
    VbArray<float> down = ManiFilled(1, 10, 3);
    down(1) = 50;
    Mani::EstimateBackground(down, 1, 10, bg, n);
    EXPECT_EQ(bg, 7.5f) << "maximum on the first channel";
    // The rise begins within three channels of the start: the window runs to max(p / 4, 10).
    VbArray<float> y = ManiFilled(1, 60, 2);
    for (qint32 i = 3; i <= 60; ++i) y(i) = 2 + 500.0f * std::exp(-std::abs(i - 44) / 3.0f);
    Mani::EstimateBackground(y, 1, 60, bg, n);
    EXPECT_EQ(n, 11);   // channels 1..11 (44 / 4)
    float sum = 0;
    for (qint32 i = 1; i <= 11; ++i) sum += y(i);
    EXPECT_FLOAT_EQ(bg, sum / 11);
    // The fallback window never reaches past the range asked about.
    const VbArray<float> shortCurve = ManiArr({1, 20, 40, 60, 80, 100});
    Mani::EstimateBackground(shortCurve, 1, 6, bg, n);
    EXPECT_EQ(n, 6);
    EXPECT_FLOAT_EQ(bg, 301.0f / 6);
}

// Decays with a flat background of 5 on channels 1..10 and shapes after it.
Mani::Curves ManiHandCurves() {
    Mani::Curves c;
    c.VV = ManiFilled(1, 40, 5);
    c.VH = ManiFilled(1, 40, 5);
    c.HH = ManiFilled(1, 40, 5);
    c.HV = ManiFilled(1, 40, 5);
    for (qint32 i = 11; i <= 40; ++i) {
        const float x = 1000.0f * std::exp(-(i - 11) / 8.0f);
        c.VV(i) = 5 + 3 * x;
        c.VH(i) = 5 + x;
        c.HH(i) = 5 + x;
        c.HV(i) = 5 + 2 * x;
    }
    c.GFactorValid = true;
    return c;
}

TEST(ComputeAnisotropy, GFromThePairAndRFromTheDecays) {
    // Backgrounds 5 everywhere; G = sum x / sum 2x = 0.5; r = (1.5x - x) / (1.5x + 2x) = 1/7.
    Mani::Backgrounds bg;
    Mani::Results out;
    const Mani::Inputs in{11, 40, 11, 40, 0.0f};
    ASSERT_FALSE(Mani::ComputeAnisotropy(ManiHandCurves(), in, bg, out));
    EXPECT_FLOAT_EQ(bg.VV, 5.0f);
    EXPECT_FLOAT_EQ(bg.HV, 5.0f);
    EXPECT_NEAR(out.rGFactor, 0.5f, 1e-6f);
    EXPECT_EQ(out.rAniCurve.LBound(), 1);
    EXPECT_EQ(out.rAniCurve.UBound(), 40);
    EXPECT_EQ(out.rAniCurve(10), 0.0f);
    for (qint32 i = 11; i <= 40; ++i) EXPECT_NEAR(out.rAniCurve(i), 1.0f / 7.0f, 1e-5f) << i;
    EXPECT_FLOAT_EQ(out.rAniYMin, 0.0f);
    EXPECT_NEAR(out.rAniYMax, 1.0f / 7.0f, 1e-5f);
    EXPECT_EQ(out.iAniXMin, 11);
    EXPECT_EQ(out.iAniXMax, 40);
    // A second computation with the same curves and limits gives the same G and y range.
    Mani::Results again;
    ASSERT_FALSE(Mani::ComputeAnisotropy(ManiHandCurves(), in, bg, again));
    EXPECT_EQ(again.rGFactor, out.rGFactor);
    EXPECT_EQ(again.rAniYMax, out.rAniYMax);
}

TEST(ComputeAnisotropy, TypedGWhenThePairIsMissingOrEmpty) {
    Mani::Backgrounds bg;
    Mani::Results out;
    Mani::Curves c = ManiHandCurves();
    c.GFactorValid = false;
    ASSERT_FALSE(Mani::ComputeAnisotropy(c, {11, 40, 0, 0, 2.0f}, bg, out));
    EXPECT_EQ(out.rGFactor, 2.0f);
    EXPECT_NEAR(out.rAniCurve(20), 5.0f / 8.0f > 0.6f ? 0.6f : 5.0f / 8.0f, 1e-5f);
    // Both hold data but the HV sum over the range is not positive: the wizard's G stays.
    c = ManiHandCurves();
    c.HV = ManiFilled(1, 40, 0);
    ASSERT_FALSE(Mani::ComputeAnisotropy(c, {11, 40, 11, 40, 0.0f}, bg, out));
    EXPECT_EQ(out.rGFactor, 0.0f);
}

TEST(ComputeAnisotropy, RangesOutsideTheCurvesAreClampedOrRefused) {
    Mani::Backgrounds bg;
    Mani::Results out;
    // Start 0 and stop beyond the curve: clamped to 1..40, nothing read outside.
    ASSERT_FALSE(Mani::ComputeAnisotropy(ManiHandCurves(), {0, 9000, -5, 500, 0.0f}, bg, out));
    EXPECT_EQ(out.iAniStart, 1);
    EXPECT_EQ(out.iAniStop, 40);
    EXPECT_EQ(out.iGStart, 1);
    EXPECT_EQ(out.iGStop, 40);
    EXPECT_EQ(out.rAniCurve.UBound(), 40);
    // A range wholly beyond the decays, or not increasing: refused with a message.
    const auto refused = Mani::ComputeAnisotropy(ManiHandCurves(), {100, 200, 11, 40, 0.0f}, bg, out);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("channels 100 to 200")));
    EXPECT_TRUE(Mani::ComputeAnisotropy(ManiHandCurves(), {20, 20, 11, 40, 0.0f}, bg, out));
    EXPECT_TRUE(Mani::ComputeAnisotropy(Mani::Curves{}, {1, 10, 1, 10, 0.0f}, bg, out));
}

// One orientation of the simulated sample: r0 0.3, rotation 2 ns, lifetime 4 ns, detection
// passing horizontal light 1.3 times as well as vertical (G = 1.3).
VbArray<float> ManiSimulated(double excitationDeg, double emissionDeg, double seconds) {
    Sim::SimParameters p;
    p.Sample.InitialAnisotropy = 0.3;
    p.Sample.RotationalCorrelationNs = 2.0;
    p.Polarisers = {true, true, excitationDeg, emissionDeg, 1.3};
    p.Response.PositionNs = 5.0;
    p.Counting.Channels = 1024;
    p.Counting.RangeNs = 50.0;
    p.Counting.DeadTimeNs = 0.0;
    p.Seed = static_cast<std::uint64_t>(excitationDeg * 1000 + emissionDeg + 17);
    Sim::SimInstrument instrument(p);
    std::vector<quint32> h(1024);
    instrument.Advance(seconds * 1e9, h);
    VbArray<float> y(1, 1024);
    for (qint32 i = 1; i <= 1024; ++i) y(i) = static_cast<float>(h[static_cast<size_t>(i - 1)]);
    return y;
}

TEST(ComputeAnisotropy, RecoversTheSimulatedSamplesRotation) {
    Mani::Curves c;
    c.VH = ManiSimulated(0, 90, 200);
    c.VV = ManiSimulated(0, 0, 200);
    c.HH = ManiSimulated(90, 90, 200);
    c.HV = ManiSimulated(90, 0, 200);
    c.GFactorValid = true;
    Mani::Backgrounds bg;
    Mani::Results out;
    ASSERT_FALSE(Mani::ComputeAnisotropy(c, {90, 600, 1, 1024, 0.0f}, bg, out));
    // G from about 1e6 counts a curve: within a per cent.
    EXPECT_NEAR(out.rGFactor, 1.3f, 0.013f);
    // A weighted straight line through ln r(t) from 0.5 ns after the pulse, while r stays
    // well above its noise: its intercept at the pulse is r0, its slope -1 / theta.
    const double width = 50.0 / 1024;
    double sw = 0, st = 0, sy = 0, stt = 0, sty = 0;
    for (qint32 i = out.iAniXMin; i <= out.iAniXMax; ++i) {
        const double t = (i - 0.5) * width - 5.0;
        const double r = out.rAniCurve(i);
        if (t < 0.5 || r < 0.03) continue;
        const double wgt = r * r / out.rAniWeights(i);   // 1 / variance of ln r
        sw += wgt;
        st += wgt * t;
        sy += wgt * std::log(r);
        stt += wgt * t * t;
        sty += wgt * t * std::log(r);
    }
    ASSERT_GT(sw, 0.0);
    const double slope = (sw * sty - st * sy) / (sw * stt - st * st);
    const double intercept = (sy - slope * st) / sw;
    EXPECT_NEAR(std::exp(intercept), 0.3, 0.015);
    EXPECT_NEAR(-1.0 / slope, 2.0, 0.1);
    EXPECT_GT(out.rAniYMax, 0.25f);
}

TEST(SimulatedPolarisers, OrientationsCountByTheirShare) {
    // Without anisotropy every orientation counts as an instrument without polarisers; with it
    // the parallel decay holds more than the crossed one, by (1 + 2r) / (1 - r) at the pulse.
    Sim::SimParameters p;
    p.Counting.DeadTimeNs = 0.0;
    Sim::SimInstrument bare(p);
    p.Polarisers = {true, true, 0.0, 90.0, 1.0};
    Sim::SimInstrument isotropic(p);
    EXPECT_EQ(bare.ExpectedShape(), isotropic.ExpectedShape());
    EXPECT_DOUBLE_EQ(bare.PhotonsPerPulse(), isotropic.PhotonsPerPulse());
    p.Sample.InitialAnisotropy = 0.3;
    Sim::SimInstrument crossed(p);
    p.Polarisers.EmissionDeg = 0.0;
    Sim::SimInstrument parallel(p);
    EXPECT_GT(parallel.PhotonsPerPulse(), crossed.PhotonsPerPulse());
    // Photons relative to the isotropic emitter: 1 + 2 r0 theta / (tau + theta), 1 - r0 ...
    EXPECT_NEAR(parallel.PhotonsPerPulse() / bare.PhotonsPerPulse(), 1 + 2 * 0.3 * 2.0 / 6.0, 1e-9);
    EXPECT_NEAR(crossed.PhotonsPerPulse() / bare.PhotonsPerPulse(), 1 - 0.3 * 2.0 / 6.0, 1e-9);
}

} // namespace
