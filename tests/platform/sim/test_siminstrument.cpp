// The simulated instrument's physics, measured the way a scientist would measure the real one:
// rates from counts over a known (simulated) time, lifetimes from the histogram by two
// independent estimates, pile-up and dead time against their textbook formulas.
#include "SimAlias.h"
#include "SimInstrument.h"
#include "SimParameters.h"
#include "SimShape.h"
#include <gtest/gtest.h>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Sim;

namespace {

constexpr double NsPerSecond = 1e9;

double Sum(const std::vector<quint32>& h) { return std::accumulate(h.begin(), h.end(), 0.0); }

// Runs the instrument for `seconds` of simulated time in `stepNs` slices.
SimCounts Acquire(SimInstrument& instrument, std::vector<quint32>& h, double seconds, double stepNs = 1e8) {
    SimCounts total;
    const qint64 steps = std::llround(seconds * NsPerSecond / stepNs);
    for (qint64 i = 0; i < steps; ++i) total += instrument.Advance(stepNs, h);
    return total;
}

// Mean arrival time (ns, channel centres) of the counts.
double MeanTime(const std::vector<quint32>& h, double width) {
    double n = 0, sum = 0;
    for (size_t j = 0; j < h.size(); ++j) {
        n += h[j];
        sum += h[j] * (double(j) + 0.5) * width;
    }
    return sum / n;
}

// Lifetime from a weighted straight-line fit of ln(counts) against time over the tail: the
// histogram is summed into bins of `binChannels`, bins from `fromNs` on with at least 50 counts
// are used (weight = counts, the inverse variance of ln n). Returns the lifetime and its
// standard error.
struct TailFit {
    double Lifetime = 0;
    double StdError = 0;
};
TailFit FitTail(const std::vector<quint32>& h, double width, double fromNs, int binChannels) {
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    for (size_t start = 0; start + size_t(binChannels) <= h.size(); start += size_t(binChannels)) {
        const double t = (double(start) + binChannels / 2.0) * width;
        if (t < fromNs) continue;
        double n = 0;
        for (int k = 0; k < binChannels; ++k) n += h[start + size_t(k)];
        if (n < 50) break;
        const double y = std::log(n);
        sw += n;
        swx += n * t;
        swy += n * y;
        swxx += n * t * t;
        swxy += n * t * y;
    }
    const double det = sw * swxx - swx * swx;
    const double slope = (sw * swxy - swx * swy) / det;
    const double slopeError = std::sqrt(sw / det);
    return {-1.0 / slope, slopeError / (slope * slope)};
}

// E[1/k] for k Poisson(mu) given k >= 1: the first of k exponential arrivals comes after tau/k
// on average, so this is the factor pile-up puts on the apparent lifetime.
double PileUpFactor(double mu) {
    double p = mu * std::exp(-mu), sum = 0;
    for (int k = 1; k < 200; ++k) {
        sum += p / k;
        p *= mu / (k + 1);
    }
    return sum / -std::expm1(-mu);
}

SimParameters Demo() { return SimParameters{}; }

} // namespace

TEST(SimInstrument, CountRateFollowsRepetitionRateAndDetectionFraction) {
    SimInstrument instrument(Demo());
    std::vector<quint32> h(size_t(instrument.Channels()));
    const SimCounts c = Acquire(instrument, h, 10.0);
    // 1 MHz for 10 s: the sync count is exact.
    EXPECT_EQ(c.Sync, 10'000'000);
    // Detected photons: Poisson with mean 1e7 x 0.01.
    EXPECT_NEAR(double(c.Detected), 1e5, 4 * std::sqrt(1e5));
    // Stored: one per cycle holding a photon, 1e7 x (1 - e^-0.01) (the decay's tail beyond the
    // range is e^-11 of it).
    const double expected = 1e7 * -std::expm1(-0.01);
    EXPECT_NEAR(double(c.Stored), expected, 4 * std::sqrt(expected));
    EXPECT_EQ(double(c.Stored), Sum(h));
    EXPECT_EQ(instrument.Totals().Stored, c.Stored);
    EXPECT_EQ(instrument.Totals().Sync, c.Sync);
}

TEST(SimInstrument, PaceOfPollingDoesNotChangeTheStatistics) {
    // Slices that are not whole pulse periods carry their fraction over; a dead time longer
    // than a period carries over a slice's end. Case: {dead time ns, slice ns}.
    struct Case { double DeadNs; double SliceNs; };
    for (const Case k : {Case{100, 1234.5}, Case{100, 1e8}, Case{1500, 777.7}, Case{1500, 1e8}}) {
        SimParameters p = Demo();
        p.Counting.DetectionFraction = 0.2;
        p.Counting.DeadTimeNs = k.DeadNs;
        SimInstrument instrument(p);
        std::vector<quint32> h(size_t(instrument.Channels()));
        const SimCounts c = Acquire(instrument, h, 0.5, k.SliceNs);
        const double elapsed = std::llround(0.5 * NsPerSecond / k.SliceNs) * k.SliceNs;
        EXPECT_NEAR(double(c.Sync), elapsed / 1000.0, 1.0) << k.SliceNs;
        // Theory: a fraction q = 1 - e^-0.2 of the 1 MHz cycles holds a photon; 1500 ns of dead
        // time after an event early in a cycle blinds exactly the next cycle, so a stored event
        // takes 1/q + 1 cycles on average.
        const double q = -std::expm1(-0.2);
        const double rate = k.DeadNs > 950 ? 1e6 * q / (1 + q) : 1e6 * q;
        const double expected = rate * elapsed / NsPerSecond;
        EXPECT_NEAR(double(c.Stored), expected, 4 * std::sqrt(expected)) << k.DeadNs << " " << k.SliceNs;
    }
}

TEST(SimInstrument, SameSeedSameHistogramAndRestartRepeats) {
    SimParameters p = Demo();
    // Independent cycles, and the walk through a dead time that blinds later cycles.
    for (double dead : {100.0, 2000.0}) {
        p.Counting.DeadTimeNs = dead;
        SimInstrument a(p), b(p);
        std::vector<quint32> ha(4096), hb(4096), hc(4096);
        const SimCounts ca = Acquire(a, ha, 0.3, 1e6);
        const SimCounts cb = Acquire(b, hb, 0.3, 1e6);
        EXPECT_EQ(ha, hb);
        EXPECT_EQ(ca.Detected, cb.Detected);
        a.Restart();
        EXPECT_EQ(a.Totals().Stored, 0);
        Acquire(a, hc, 0.3, 1e6);
        EXPECT_EQ(hc, ha);
        p.Seed += 1;
        SimInstrument other(p);
        std::vector<quint32> ho(4096);
        Acquire(other, ho, 0.3, 1e6);
        EXPECT_NE(ho, ha);
        p.Seed -= 1;
    }
}

TEST(SimInstrument, LifetimeComesBackFromMeanArrivalTimeAndFromTheTail) {
    // About 20,000 counts of a 4 ns decay, and a measured response (scatter only) to take the
    // response's own delay from, as on the instrument.
    SimParameters p = Demo();
    SimInstrument decay(p);
    p.Sample.ScatterFraction = 1.0;
    p.Seed = 77;
    SimInstrument prompt(p);
    std::vector<quint32> hd(4096), hp(4096);
    Acquire(decay, hd, 2.0);
    Acquire(prompt, hp, 0.5);
    const double n = Sum(hd);
    ASSERT_GT(n, 15000);
    const double width = decay.ChannelWidthNs();
    EXPECT_NEAR(width, 50.0 / 4096, 1e-12);

    // The response's centre sits where it was put.
    EXPECT_NEAR(MeanTime(hp, width), 5.0, 0.01);
    // Estimate 1: the mean arrival time after the response's is the lifetime (standard error
    // tau / sqrt(N) for an exponential).
    const double fromMean = MeanTime(hd, width) - MeanTime(hp, width);
    EXPECT_NEAR(fromMean, 4.0, 4 * 4.0 / std::sqrt(n));
    // Estimate 2: the slope of the logarithm of the tail.
    const TailFit fit = FitTail(hd, width, 6.0, 32);
    EXPECT_LT(fit.StdError, 0.1);
    EXPECT_NEAR(fit.Lifetime, 4.0, 4 * fit.StdError);
}

TEST(SimInstrument, PileUpShortensTheApparentLifetimeAsTheFirstPhotonTheoryGives) {
    // With mu photons per pulse only the first is timed; for an exponential the first of k
    // comes at tau / k on average, so the apparent lifetime is tau E[1/k | k >= 1] and the
    // stored rate is the rate of cycles holding a photon.
    double previous = 5.0;
    for (double mu : {0.01, 0.5, 1.0, 3.0}) {
        SimParameters p = Demo();
        p.Response.FwhmNs = 0.02;
        p.Counting.DetectionFraction = mu;
        SimInstrument instrument(p);
        std::vector<quint32> h(4096);
        const double perSecond = 1e6 * -std::expm1(-mu);
        const double seconds = std::ceil(40000.0 / perSecond * 10) / 10;
        const SimCounts c = Acquire(instrument, h, seconds);
        const double expectedStored = perSecond * seconds;
        EXPECT_NEAR(double(c.Stored), expectedStored, 4 * std::sqrt(expectedStored)) << mu;
        EXPECT_NEAR(double(c.Detected), 1e6 * mu * seconds, 4 * std::sqrt(1e6 * mu * seconds)) << mu;

        const double apparent = MeanTime(h, instrument.ChannelWidthNs()) - 5.0;
        const double theory = 4.0 * PileUpFactor(mu);
        EXPECT_NEAR(apparent, theory, 4 * theory / std::sqrt(double(c.Stored)) + 0.01) << mu;
        EXPECT_LT(apparent, previous) << mu;
        previous = apparent;
    }
    // The well-known small-rate rule: about 1 - mu / 4, so 1 photon per pulse loses about a
    // quarter (exactly 0.767 of the lifetime is left).
    EXPECT_NEAR(PileUpFactor(1.0), 0.767, 0.001);
    EXPECT_NEAR(PileUpFactor(0.01), 1 - 0.01 / 4, 1e-4);
}

TEST(SimInstrument, DeadTimeBlindsTheCyclesItCovers) {
    // 20 MHz and a 20 ns range: cycles of 50 ns. With the response alone every event comes at
    // 5 ns, so a dead time D blinds each later cycle whose range ends before 5 + D: none up to
    // 30 ns (30.5 ns reaches only the half nanosecond before the response), 9 for 480 ns, 39
    // for 1980 ns. A fraction q of the cycles holds a photon, so a stored event takes 1/q + d
    // cycles: the non-extending dead-time law counted in whole cycles (it becomes
    // r0 / (1 + r0 D) when cycles are short against D). Case: {dead time ns, cycles blinded}.
    SimParameters p = Demo();
    p.Sample.ScatterFraction = 1.0;
    p.Counting.RepetitionHz = 20e6;
    p.Counting.RangeNs = 20.0;
    p.Counting.Channels = 1024;
    p.Counting.DetectionFraction = 0.05;
    const double q = -std::expm1(-0.05);
    const double withoutDeadTime = 20e6 * 0.1 * q;
    struct Case { double DeadNs; int Blinded; };
    for (const Case k : {Case{0, 0}, Case{30, 0}, Case{30.5, 0}, Case{480, 9}, Case{1980, 39}}) {
        p.Counting.DeadTimeNs = k.DeadNs;
        SimInstrument instrument(p);
        std::vector<quint32> h(1024);
        const SimCounts c = Acquire(instrument, h, 0.1, 1e6);
        const double expected = withoutDeadTime / (1 + q * k.Blinded);
        EXPECT_NEAR(double(c.Stored), expected, 4 * std::sqrt(expected)) << k.DeadNs;
        // The detector still sees every photon.
        EXPECT_NEAR(double(c.Detected), 20e6 * 0.05 * 0.1, 4 * std::sqrt(1e5)) << k.DeadNs;
        if (k.Blinded > 0) {
            EXPECT_LT(double(c.Stored), 0.8 * withoutDeadTime) << k.DeadNs;
        }
    }
}

TEST(SimInstrument, WalkThroughDeadTimeCountsLikeIndependentCycles) {
    // 30 ns of dead time never reaches the next cycle's range (cycles counted independently);
    // 30.5 ns does by half a nanosecond, before the response, so nothing is lost: the walk
    // through dead time must give the same rate and the same decay.
    SimParameters p = Demo();
    p.Counting.RepetitionHz = 20e6;
    p.Counting.RangeNs = 20.0;
    p.Counting.Channels = 1024;
    p.Counting.DetectionFraction = 0.05;
    double rate[2], mean[2], n[2];
    for (int i = 0; i < 2; ++i) {
        p.Counting.DeadTimeNs = i == 0 ? 30.0 : 30.5;
        p.Seed += 1;
        SimInstrument instrument(p);
        std::vector<quint32> h(1024);
        rate[i] = double(Acquire(instrument, h, 0.1, 1e6).Stored);
        n[i] = Sum(h);
        mean[i] = MeanTime(h, instrument.ChannelWidthNs());
    }
    EXPECT_NEAR(rate[1], rate[0], 4 * std::sqrt(2 * rate[0]));
    // The mean of a 4 ns decay cut at 15 ns has a spread below 4 / sqrt(N) per run.
    EXPECT_NEAR(mean[1], mean[0], 4 * 4.0 * std::sqrt(1 / n[0] + 1 / n[1]));
}

TEST(SimInstrument, SixteenBitChannelsStopAt65535) {
    // A flat background only, 4 channels, about 1e6 counts/s for 1 s: every channel far past
    // 16 bits. 0.1 photons per pulse, no dead time: 1e7 (1 - e^-0.1) stored.
    SimParameters p = Demo();
    p.Counting.DetectionFraction = 0.0;
    p.Sample.BackgroundCps = 1e6;
    p.Counting.Channels = 4;
    p.Counting.RepetitionHz = 1e7;
    p.Counting.DeadTimeNs = 0;
    const double expected = 1e7 * -std::expm1(-0.1);
    for (bool saturate : {false, true}) {
        p.Counting.Saturate16Bit = saturate;
        SimInstrument instrument(p);
        std::vector<quint32> h = {0, 0, 65534, 65535};
        const SimCounts c = Acquire(instrument, h, 1.0);
        // The rate meter counts every event, whether the memory could hold it or not.
        EXPECT_NEAR(double(c.Stored), expected, 4 * std::sqrt(expected));
        for (quint32 v : h) {
            if (saturate) {
                EXPECT_EQ(v, 65535u);
            } else {
                EXPECT_GT(v, 200000u);
            }
        }
        if (!saturate) {
            EXPECT_GT(h[3], 65535u);
        }
    }
    // A histogram shorter than the channel count keeps what fits and nothing else.
    p.Counting.Saturate16Bit = false;
    SimInstrument instrument(p);
    std::vector<quint32> shortHistogram(2);
    const SimCounts c = Acquire(instrument, shortHistogram, 0.1);
    EXPECT_LT(Sum(shortHistogram), 0.6 * double(c.Stored));
    EXPECT_GT(Sum(shortHistogram), 0.4 * double(c.Stored));
}

TEST(SimInstrument, ReversedTimeAxisMirrorsTheHistogram) {
    SimParameters p = Demo();
    // Independent cycles, and the walk through a dead time that blinds later cycles.
    for (double dead : {100.0, 1500.0}) {
        p.Counting.DeadTimeNs = dead;
        SimInstrument forward(p);
        p.Counting.ReverseTime = true;
        SimInstrument reversed(p);
        p.Counting.ReverseTime = false;
        std::vector<quint32> hf(4096), hr(4096);
        Acquire(forward, hf, 0.5);
        Acquire(reversed, hr, 0.5);
        ASSERT_GT(Sum(hf), 1000);
        std::reverse(hr.begin(), hr.end());
        EXPECT_EQ(hf, hr) << dead;
    }
}

TEST(SimShape, ClosedFormsMatchANumericalConvolution) {
    // Two components, a response with a tail, scatter, background, and a 25 ns period shorter
    // than the decays need, so the tails fold into the next cycles' 20 ns range.
    SimParameters p;
    p.Sample.Components = {{1.0, 2.0}, {5.0, 1.0}};
    p.Sample.ScatterFraction = 0.1;
    p.Sample.BackgroundCps = 1e5;
    p.Response = {0.3, 0.2, 0.4, 4.0};
    p.Counting.RepetitionHz = 40e6;
    p.Counting.RangeNs = 20.0;
    p.Counting.Channels = 256;
    p.Counting.DetectionFraction = 0.02;
    SimInstrument instrument(p);
    const std::vector<double> shape = instrument.ExpectedShape();
    ASSERT_EQ(shape.size(), 256u);

    // Reference: sample the Gaussian finely, pass it through first-order filters for the tail
    // and the decays (each input sample split over its own and the next step, so a filter
    // delays by its time constant and not half a step less), fold by the period, integrate.
    // The step divides the channel width and the period exactly, so no sample straddles an edge.
    const double dt = 1.0 / 2048, t0 = -2.0, t1 = 200.0, sigma = 0.3 / 2.354820045;
    const size_t n = size_t((t1 - t0) / dt);
    auto filter = [dt](const std::vector<double>& in, double tau) {
        std::vector<double> out(in.size());
        const double keep = std::exp(-dt / tau);
        double y = 0, before = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            y = y * keep + 0.5 * (in[i] + before) * (1 - keep);
            before = in[i];
            out[i] = y;
        }
        return out;
    };
    std::vector<double> gauss(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = t0 + (double(i) + 0.5) * dt;
        gauss[i] = std::exp(-0.5 * std::pow((t - 4.0) / sigma, 2)) * dt / (sigma * std::sqrt(2 * M_PI));
    }
    const std::vector<double> tailed = filter(gauss, 0.4);
    std::vector<double> irf(n), sample(n);
    for (size_t i = 0; i < n; ++i) irf[i] = 0.8 * gauss[i] + 0.2 * tailed[i];
    const std::vector<double> fast = filter(irf, 1.0), slow = filter(irf, 5.0);
    const double areaFast = 2.0 * 1.0, areaSlow = 1.0 * 5.0;
    for (size_t i = 0; i < n; ++i)
        sample[i] = 0.1 * irf[i] + 0.9 * (areaFast * fast[i] + areaSlow * slow[i]) / (areaFast + areaSlow);
    std::vector<double> reference(256, 0.0);
    const double width = 20.0 / 256;
    for (size_t i = 0; i < n; ++i) {
        double t = std::fmod(t0 + (double(i) + 0.5) * dt, 25.0);
        if (t < 0) t += 25.0;
        if (t < 20.0) reference[size_t(t / width)] += sample[i];
    }
    // Background: 1e5 / 40e6 photons per pulse against 0.02 from the sample, flat on the range.
    const double bg = 1e5 / 40e6, total = 0.02 + bg;
    for (double& r : reference) r = r * 0.02 / total + bg / total / 256;

    const double peak = *std::max_element(reference.begin(), reference.end());
    double worst = 0;
    for (size_t j = 0; j < 256; ++j) worst = std::max(worst, std::abs(shape[j] - reference[j]));
    EXPECT_LT(worst, 1e-5 * peak);
    // The fold is real: the channels before the response hold more than the background.
    EXPECT_GT(shape[10], 1.1 * bg / total / 256);
}

TEST(SimShape, GaussExpCdfLimits) {
    // Far left 0, far right 1, monotone, and a sharp response leaves a plain exponential.
    for (double tau : {0.01, 0.5, 4.0, 100.0}) {
        EXPECT_NEAR(GaussExpCdf(-50.0, 0.0, 0.1, tau), 0.0, 1e-15) << tau;
        EXPECT_NEAR(GaussExpCdf(5000.0, 0.0, 0.1, tau), 1.0, 1e-12) << tau;
        double last = 0;
        for (double x = -2; x < 30; x += 0.01) {
            const double f = GaussExpCdf(x, 0.0, 0.1, tau);
            ASSERT_GE(f, last - 1e-15) << tau << " " << x;
            last = f;
        }
    }
    EXPECT_NEAR(GaussExpCdf(4.0, 0.0, 1e-6, 4.0), 1 - std::exp(-1.0), 1e-9);
    // Wide response, short tail: the mean of the distribution is mu + tau.
    double mean = 0, prev = GaussExpCdf(-20, 1.0, 2.0, 0.05);
    for (double x = -20; x < 40; x += 0.001) {
        const double f = GaussExpCdf(x + 0.001, 1.0, 2.0, 0.05);
        mean += (x + 0.0005) * (f - prev);
        prev = f;
    }
    EXPECT_NEAR(mean, 1.05, 1e-4);
}

TEST(SimParameters, BuilderReadsKeysAndFallsBackToDefaults) {
    // An empty source gives the demonstration sample.
    const SimValueSource none = [](const QString&, const QString& d) { return d; };
    const SimParameters d = SimParametersFrom(none);
    const SimParameters plain;
    ASSERT_EQ(d.Sample.Components.size(), 1u);
    EXPECT_EQ(d.Sample.Components[0].LifetimeNs, 4.0);
    EXPECT_EQ(d.Response.FwhmNs, plain.Response.FwhmNs);
    EXPECT_EQ(d.Counting.RepetitionHz, 1e6);
    EXPECT_EQ(d.Counting.DetectionFraction, 0.01);
    EXPECT_EQ(d.Counting.RangeNs, 50.0);
    EXPECT_EQ(d.Counting.Channels, 4096);
    EXPECT_EQ(d.Seed, plain.Seed);

    QHash<QString, QString> keys = {
        {"Lifetime1Ns", "2.5"}, {"Amplitude1", "3"}, {"Lifetime3Ns", " 10 "}, {"Amplitude3", "0.5"},
        {"ScatterFraction", "0.25"}, {"BackgroundCps", "120"}, {"IrfFwhmNs", "0.05"},
        {"IrfTailFraction", "0.1"}, {"IrfTailNs", "1.5"}, {"IrfPositionNs", "12"},
        {"RepetitionHz", "4e7"}, {"DetectionFraction", "0.02"}, {"DeadTimeNs", "350"},
        {"RangeNs", "100"}, {"Channels", "1024"}, {"Saturate16Bit", "true"}, {"ReverseTime", "1"},
        {"Seed", "0x1F"}};
    const SimValueSource source = [&keys](const QString& k, const QString& def) { return keys.value(k, def); };
    SimParameters p = SimParametersFrom(source);
    ASSERT_EQ(p.Sample.Components.size(), 2u);
    EXPECT_EQ(p.Sample.Components[0].LifetimeNs, 2.5);
    EXPECT_EQ(p.Sample.Components[0].Amplitude, 3.0);
    EXPECT_EQ(p.Sample.Components[1].LifetimeNs, 10.0);
    EXPECT_EQ(p.Sample.Components[1].Amplitude, 0.5);
    EXPECT_EQ(p.Sample.ScatterFraction, 0.25);
    EXPECT_EQ(p.Sample.BackgroundCps, 120.0);
    EXPECT_EQ(p.Response.FwhmNs, 0.05);
    EXPECT_EQ(p.Response.TailFraction, 0.1);
    EXPECT_EQ(p.Response.TailNs, 1.5);
    EXPECT_EQ(p.Response.PositionNs, 12.0);
    EXPECT_EQ(p.Counting.RepetitionHz, 4e7);
    EXPECT_EQ(p.Counting.DetectionFraction, 0.02);
    EXPECT_EQ(p.Counting.DeadTimeNs, 350.0);
    EXPECT_EQ(p.Counting.RangeNs, 100.0);
    EXPECT_EQ(p.Counting.Channels, 1024);
    EXPECT_TRUE(p.Counting.Saturate16Bit);
    EXPECT_TRUE(p.Counting.ReverseTime);
    EXPECT_EQ(p.Seed, 31u);

    // Text that is no number, or a number outside its range, keeps the default.
    keys = {{"Lifetime1Ns", "four"}, {"ScatterFraction", "1.5"}, {"DetectionFraction", "-1"},
            {"RangeNs", "0"}, {"Channels", "4096.5"}, {"RepetitionHz", "1,5e6"},
            {"Saturate16Bit", "maybe"}, {"Seed", "0xZZ"}, {"IrfFwhmNs", "nan"}};
    p = SimParametersFrom(source);
    ASSERT_EQ(p.Sample.Components.size(), 1u);
    EXPECT_EQ(p.Sample.Components[0].LifetimeNs, 4.0);
    EXPECT_EQ(p.Sample.ScatterFraction, 0.0);
    EXPECT_EQ(p.Counting.DetectionFraction, 0.01);
    EXPECT_EQ(p.Counting.RangeNs, 50.0);
    EXPECT_EQ(p.Counting.Channels, 4096);
    EXPECT_EQ(p.Counting.RepetitionHz, 1e6);
    EXPECT_FALSE(p.Counting.Saturate16Bit);
    EXPECT_EQ(p.Seed, plain.Seed);
    EXPECT_EQ(p.Response.FwhmNs, 0.2);

    // A lifetime of 0 removes the first component: what is left is the response alone.
    keys = {{"Lifetime1Ns", "0"}};
    p = SimParametersFrom(source);
    EXPECT_TRUE(p.Sample.Components.empty());
    EXPECT_EQ(p.Sanitised().Sample.ScatterFraction, 1.0);
}

TEST(SimParameters, SanitisedKeepsThreeGoodComponentsAndWorkingRanges) {
    SimParameters p;
    p.Sample.Components = {{1, 1}, {-2, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}};
    p.Counting.Channels = 0;
    p.Counting.RepetitionHz = -5;
    p.Counting.DetectionFraction = 100;
    p.Response.TailFraction = 0.5;
    p.Response.TailNs = 0;
    const SimParameters s = p.Sanitised();
    ASSERT_EQ(s.Sample.Components.size(), 3u);
    EXPECT_EQ(s.Sample.Components[0].LifetimeNs, 1.0);
    EXPECT_EQ(s.Sample.Components[1].LifetimeNs, 3.0);
    EXPECT_EQ(s.Sample.Components[2].LifetimeNs, 4.0);
    EXPECT_EQ(s.Counting.Channels, 1);
    EXPECT_EQ(s.Counting.RepetitionHz, 1e6);
    EXPECT_EQ(s.Counting.DetectionFraction, 20.0);
    EXPECT_EQ(s.Response.TailFraction, 0.0);
    // A one-channel instrument still counts.
    SimInstrument one(p);
    std::vector<quint32> h(1);
    const SimCounts c = one.Advance(1e7, h);
    EXPECT_EQ(double(h[0]), double(c.Stored));
    EXPECT_GT(c.Stored, 0);
    // No photons at all: the pulses still count, nothing else does.
    p = SimParameters{};
    p.Counting.DetectionFraction = 0;
    SimInstrument dark(p);
    std::vector<quint32> hd(4096);
    const SimCounts none = dark.Advance(1e7, hd);
    EXPECT_EQ(none.Sync, 10000);
    EXPECT_EQ(none.Detected, 0);
    EXPECT_EQ(none.Stored, 0);
    EXPECT_EQ(Sum(hd), 0.0);
    EXPECT_EQ(dark.PhotonsPerPulse(), 0.0);
}

TEST(SimAlias, DrawsEachOutcomeInProportionAndNeverAZeroWeight) {
    struct Case { std::vector<double> Weights; };
    for (const Case& c : {Case{{1, 0, 3, 0.5, 0, 5.5}}, Case{{0, 0, 2}}, Case{{1}}, Case{{1e-6, 1, 1e-6, 1}}}) {
        SimAlias alias;
        alias.Build(c.Weights);
        ASSERT_EQ(alias.Size(), int(c.Weights.size()));
        SimRandom r(5);
        const int draws = 400000;
        std::vector<int> seen(c.Weights.size());
        for (int i = 0; i < draws; ++i) {
            const int k = alias.Draw(r);
            ASSERT_GE(k, 0);
            ASSERT_LT(k, alias.Size());
            ++seen[size_t(k)];
        }
        const double total = std::accumulate(c.Weights.begin(), c.Weights.end(), 0.0);
        for (size_t k = 0; k < seen.size(); ++k) {
            const double p = c.Weights[k] / total;
            if (p == 0) {
                EXPECT_EQ(seen[k], 0) << k;
            } else {
                EXPECT_NEAR(seen[k], draws * p, 5 * std::sqrt(draws * p) + 1) << k;
            }
        }
    }
    // Nothing to draw from: every draw is 0, and so with all weights 0 each outcome is equal.
    SimAlias empty;
    empty.Build({});
    SimRandom r(1);
    EXPECT_EQ(empty.Draw(r), 0);
    SimAlias flat;
    flat.Build({0, 0});
    int ones = 0;
    for (int i = 0; i < 10000; ++i) ones += flat.Draw(r);
    EXPECT_NEAR(ones, 5000, 300);
}

TEST(SimInstrument, LowRateHistogramFollowsTheExpectedShape) {
    // Two decays, scatter, a tailed response and background, at a rate with no visible pile-up:
    // the counts per channel scatter about the expected shape as Poisson counts do.
    SimParameters p;
    p.Sample.Components = {{0.8, 3.0}, {6.0, 1.0}};
    p.Sample.ScatterFraction = 0.05;
    p.Sample.BackgroundCps = 2000;
    p.Response = {0.25, 0.1, 0.6, 3.0};
    p.Counting.RepetitionHz = 1e8;
    p.Counting.DetectionFraction = 0.001;
    p.Counting.DeadTimeNs = 0;
    p.Counting.RangeNs = 10.0;
    p.Counting.Channels = 256;
    SimInstrument instrument(p);
    std::vector<quint32> h(256);
    const SimCounts c = instrument.Advance(10 * NsPerSecond, h);
    const std::vector<double> shape = instrument.ExpectedShape();
    const double inRange = std::accumulate(shape.begin(), shape.end(), 0.0);
    double chi2 = 0;
    int used = 0;
    for (size_t j = 0; j < 256; ++j) {
        const double expected = shape[j] / inRange * double(c.Stored);
        if (expected < 20) continue;
        chi2 += (h[j] - expected) * (h[j] - expected) / expected;
        ++used;
    }
    ASSERT_GT(used, 200);
    EXPECT_NEAR(chi2 / used, 1.0, 4 * std::sqrt(2.0 / used));
}

// A marker comb: one narrow peak every period from the response's position folded into the
// first period, each with the same share, nothing between them; peaks stop where the range or
// the excitation period ends.
TEST(SimShape, AMarkerCombPutsEqualPeaksEveryPeriod) {
    SimParameters p;
    p.Sample.CombPeriodNs = 10.0;
    p.Response.PositionNs = 25.0;   // folded: the first marker at 5 ns
    p.Response.FwhmNs = 0.1;
    p.Counting.RangeNs = 50.0;
    p.Counting.Channels = 500;      // 0.1 ns a channel
    const std::vector<double> s = SampleChannelShares(p.Sanitised());
    ASSERT_EQ(s.size(), 501u);
    for (int k = 0; k < 5; ++k) {
        const int centre = 50 + 100 * k;   // 5, 15, ... 45 ns: the edge between two channels
        const double peak = s[size_t(centre - 2)] + s[size_t(centre - 1)] + s[size_t(centre)] + s[size_t(centre + 1)];
        EXPECT_NEAR(peak, 0.2, 1e-6) << k;
        EXPECT_NEAR(s[size_t(centre - 1)], s[size_t(centre)], 1e-12) << k;
        EXPECT_LT(s[size_t(centre + 5)], 1e-12) << k;
    }
    EXPECT_NEAR(s.back(), 0.0, 1e-9);

    // At 40 MHz only the first 25 ns of the range can be reached: the markers at 5 and 15 ns.
    p.Counting.RepetitionHz = 4e7;
    const std::vector<double> t = SampleChannelShares(p.Sanitised());
    EXPECT_NEAR(t[48] + t[49] + t[50] + t[51], 0.5, 1e-5);
    EXPECT_NEAR(t[148] + t[149] + t[150] + t[151], 0.5, 1e-5);
    EXPECT_LT(t[250], 1e-12);
    EXPECT_NEAR(std::accumulate(t.begin(), t.end() - 1, 0.0), 1.0, 1e-9);
}

TEST(SimParameters, TheCombPeriodIsReadAndZeroOrNonsenseKeepsTheDecay) {
    QHash<QString, QString> keys = {{"CombPeriodNs", "12.5"}};
    const SimValueSource source = [&keys](const QString& k, const QString& def) { return keys.value(k, def); };
    EXPECT_EQ(SimParametersFrom(source).Sample.CombPeriodNs, 12.5);
    for (const char* bad : {"-3", "often", ""}) {
        keys = {{"CombPeriodNs", bad}};
        EXPECT_EQ(SimParametersFrom(source).Sample.CombPeriodNs, 0.0) << bad;
    }
    SimParameters p;
    p.Sample.CombPeriodNs = -1.0;
    EXPECT_EQ(p.Sanitised().Sample.CombPeriodNs, 0.0);
}

// With no source on there are no pulses: no sync, nothing timed, and the detector sees its
// background alone; switched on again the same instrument counts the decay.
TEST(SimInstrument, WithTheSourceOffOnlyTheBackgroundIsDetectedAndNothingIsTimed) {
    SimParameters p;
    p.Counting.RepetitionHz = 1e7;
    p.Counting.DetectionFraction = 0.01;
    p.Sample.BackgroundCps = 2000;
    p.Counting.SourceOn = false;
    SimInstrument dark(p);
    std::vector<quint32> h(static_cast<size_t>(dark.Channels()), 0u);
    const SimCounts off = Acquire(dark, h, 10.0);
    EXPECT_EQ(off.Sync, 0);
    EXPECT_EQ(off.Stored, 0);
    EXPECT_EQ(Sum(h), 0.0);
    EXPECT_NEAR(static_cast<double>(off.Detected), 2.0e4, 5.0 * std::sqrt(2.0e4));

    p.Counting.SourceOn = true;
    SimInstrument lit(p);
    const SimCounts on = Acquire(lit, h, 1.0);
    EXPECT_EQ(on.Sync, 10000000);
    EXPECT_GT(on.Stored, 50000);
    EXPECT_EQ(Sum(h), static_cast<double>(on.Stored));
}
