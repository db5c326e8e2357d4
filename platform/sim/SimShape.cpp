#include "SimShape.h"
#include "SimPolarisation.h"
#include "SimRelaxation.h"
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

constexpr double Sqrt2 = 1.4142135623730950488;
constexpr double InvSqrt2Pi = 0.3989422804014326779;
// The narrowest response the closed forms work with; a width of 0 means "as sharp as this".
constexpr double MinSigmaNs = 1e-9;
// How many periods either side of the range are folded in at most (a period far shorter than
// the decay is not a measurement anyone makes; the cap keeps the set-up time bounded).
constexpr long MaxFolds = 4000;

double GaussCdf(double z) { return 0.5 * std::erfc(-z / Sqrt2); }

// One term of the sample's cumulative distribution: Weight * (a Gaussian, a Gaussian with one
// exponential, or a Gaussian with two exponentials in series).
struct Term {
    double Weight = 0;
    double Tau1 = 0;   // 0: no exponential
    double Tau2 = 0;   // 0: at most one exponential
};

double TermCdf(const Term& t, double x, double mu, double sigma) {
    if (t.Tau1 <= 0.0) return GaussCdf((x - mu) / sigma);
    if (t.Tau2 <= 0.0) return GaussExpCdf(x, mu, sigma, t.Tau1);
    // Two exponentials in series: density (exp(-t/a) - exp(-t/b)) / (a - b), whose cumulative
    // distribution is (a F_a - b F_b) / (a - b) in terms of the single-exponential ones.
    const double a = t.Tau1, b = t.Tau2;
    return (a * GaussExpCdf(x, mu, sigma, a) - b * GaussExpCdf(x, mu, sigma, b)) / (a - b);
}

// A marker comb: the response's Gaussian at every multiple of the period from the response's
// position folded into [0, period), as far as the range (and the excitation period) reaches.
// Every marker carries the same share.
std::vector<double> CombChannelShares(const SimParameters& p, double sigma) {
    const int channels = std::max(p.Counting.Channels, 1);
    std::vector<double> shares(static_cast<size_t>(channels) + 1, 0.0);
    const double live = std::min(p.Counting.RangeNs, 1e9 / p.Counting.RepetitionHz);
    const double width = p.Counting.RangeNs / channels;
    const double period = p.Sample.CombPeriodNs;
    const double first = p.Response.PositionNs - std::floor(p.Response.PositionNs / period) * period;
    std::vector<double> centres;
    // More markers than channels is no comb any fit could resolve; the cap keeps set-up bounded.
    for (double c = first; c < live && centres.size() < static_cast<size_t>(channels); c += period) centres.push_back(c);
    if (centres.empty()) {
        shares.back() = 1.0;
        return shares;
    }
    const double weight = 1.0 / static_cast<double>(centres.size());
    for (const double c : centres) {
        // Only the channels within 40 sigma of the marker can hold any of it.
        const int lo = std::clamp(static_cast<int>(std::floor((c - 40.0 * sigma) / width)), 0, channels);
        const int hi = std::clamp(static_cast<int>(std::ceil((c + 40.0 * sigma) / width)), 0, channels);
        for (int j = lo; j < hi; ++j) {
            const double a = std::min(j * width, live), b = std::min((j + 1) * width, live);
            if (b > a) shares[static_cast<size_t>(j)] += weight * (GaussCdf((b - c) / sigma) - GaussCdf((a - c) / sigma));
        }
    }
    double inRange = 0.0;
    for (int j = 0; j < channels; ++j) inRange += shares[static_cast<size_t>(j)];
    shares.back() = std::max(1.0 - inRange, 0.0);
    return shares;
}

// Equal time constants make the series form 0/0: nudge one apart (the curve moves by far
// less than a channel).
double ShapeApartFrom(double tau, double other) {
    return std::abs(tau - other) < 1e-4 * std::max(tau, other) ? other * (1.0 + 1e-4) : tau;
}

// The terms of a relaxing sample's decay: the initial state (tauI) and the relaxed state (tau
// after tauI in series), each with the response's tail when it has one. The relaxed state's
// density is tau / (tau - tauI) of one exponential less tauI / (tau - tauI) of the other, so
// its tail is two series terms of opposite sign. False when the detection passes neither
// state's band, so the caller keeps the plain decay.
bool AddRelaxingTerms(const SimParameters& p, double decayWeight, double tailFraction, double tailNs,
                      std::vector<Term>& terms, double& longest) {
    const double initialPass = p.Bands.Initial, relaxedPass = p.Bands.Relaxed;
    double sum = 0.0;
    for (const SimComponent& c : p.Sample.Components) {
        if (!(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        const double tauI = InitialStateLifetime(c.LifetimeNs, p.Sample.RelaxationNs);
        sum += c.Amplitude * (tauI * initialPass + (c.LifetimeNs - tauI) * relaxedPass);
    }
    if (!(sum > 0.0)) return false;
    for (const SimComponent& c : p.Sample.Components) {
        if (!(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        const double tau = c.LifetimeNs;
        const double tauI = InitialStateLifetime(tau, p.Sample.RelaxationNs);
        longest = std::max(longest, tau);
        const double wI = decayWeight * c.Amplitude * tauI * initialPass / sum;
        if (wI != 0.0) {
            terms.push_back({wI * (1.0 - tailFraction), tauI, 0.0});
            if (tailFraction > 0.0) terms.push_back({wI * tailFraction, tailNs, ShapeApartFrom(tauI, tailNs)});
        }
        const double wR = decayWeight * c.Amplitude * (tau - tauI) * relaxedPass / sum;
        if (wR == 0.0) continue;
        if (tau - tauI <= 1e-3 * tau) {
            // A relaxation far slower than the decay leaves the relaxed state all but empty:
            // its few photons follow the decay (the series form would cancel itself away).
            terms.push_back({wR * (1.0 - tailFraction), tau, 0.0});
            if (tailFraction > 0.0) terms.push_back({wR * tailFraction, tailNs, ShapeApartFrom(tau, tailNs)});
            continue;
        }
        terms.push_back({wR * (1.0 - tailFraction), tau, tauI});
        if (tailFraction > 0.0) {
            const double d = tau - tauI;
            terms.push_back({wR * tailFraction * tau / d, tailNs, ShapeApartFrom(tau, tailNs)});
            terms.push_back({-wR * tailFraction * tauI / d, tailNs, ShapeApartFrom(tauI, tailNs)});
        }
    }
    return true;
}

} // namespace

double GaussExpCdf(double x, double mu, double sigma, double tau) {
    const double z = (x - mu) / sigma;
    const double ls = sigma / tau;
    const double y = z - ls;
    double second;
    if (y > -10.0) {
        // exp(-z ls + ls^2 / 2) stays below exp(72) here, so nothing overflows.
        second = std::exp(-z * ls + 0.5 * ls * ls) * GaussCdf(y);
    } else {
        // Far on the left the two factors are huge and tiny: use Phi(y) = phi(y) R(-y) with
        // the asymptotic series of Mills' ratio R, and exp(-z ls + ls^2 / 2) phi(y) = phi(z).
        const double r = -y, r2 = 1.0 / (r * r);
        const double mills = (1.0 - r2 * (1.0 - 3.0 * r2 * (1.0 - 5.0 * r2 * (1.0 - 7.0 * r2)))) / r;
        second = InvSqrt2Pi * std::exp(-0.5 * z * z) * mills;
    }
    return GaussCdf(z) - second;
}

std::vector<double> SampleChannelShares(const SimParameters& p) {
    const int channels = std::max(p.Counting.Channels, 1);
    std::vector<double> shares(static_cast<size_t>(channels) + 1, 0.0);

    const double sigma = std::max(p.Response.FwhmNs / (2.0 * std::sqrt(2.0 * std::log(2.0))), MinSigmaNs);
    if (p.Sample.CombPeriodNs > 0.0) return CombChannelShares(p, sigma);
    const double mu = p.Response.PositionNs;
    const double s = std::clamp(p.Sample.ScatterFraction, 0.0, 1.0);
    const double a = p.Response.TailFraction > 0.0 && p.Response.TailNs > 0.0 ? std::clamp(p.Response.TailFraction, 0.0, 1.0) : 0.0;
    const double tail = p.Response.TailNs;

    // The photon share of each component is amplitude x lifetime.
    double areaSum = 0.0;
    for (const SimComponent& c : p.Sample.Components)
        if (c.LifetimeNs > 0.0 && c.Amplitude > 0.0) areaSum += c.Amplitude * c.LifetimeNs;
    const double decayWeight = areaSum > 0.0 ? 1.0 - s : 0.0;
    const double scatterWeight = 1.0 - decayWeight;

    std::vector<Term> terms;
    double longest = a > 0.0 ? tail : 0.0;
    // A polarised component's second term may carry a negative weight (the crossed
    // emission loses what the parallel gains); the sum stays a density.
    auto add = [&terms](double weight, double tau1, double tau2) {
        if (weight != 0.0) terms.push_back({weight, tau1, tau2});
    };
    add(scatterWeight * (1.0 - a), 0.0, 0.0);
    add(scatterWeight * a, tail, 0.0);
    // A relaxing sample: each component as its two states, weighted by what the detection
    // passes of each state's band (SimRelaxation.h). The polarisers' split is left out here.
    const bool relaxing = p.Sample.RelaxationNs > 0.0 && AddRelaxingTerms(p, decayWeight, a, tail, terms, longest);
    // Behind polarisers each component splits into the terms the sample's rotation gives it
    // (one term of weight 1 otherwise); the decay keeps its share of the photons.
    double polarisedSum = 0.0;
    for (const SimComponent& c : p.Sample.Components) {
        if (!(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        for (const PolarisedTerm& pt : PolarisedTerms(p, c.LifetimeNs)) polarisedSum += c.Amplitude * c.LifetimeNs * pt.Weight;
    }
    const double polarisedScale = polarisedSum > 0.0 ? areaSum / polarisedSum : 1.0;
    for (const SimComponent& c : p.Sample.Components) {
        if (relaxing || !(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        longest = std::max(longest, c.LifetimeNs);
        for (const PolarisedTerm& pt : PolarisedTerms(p, c.LifetimeNs)) {
            const double w = decayWeight * c.Amplitude * c.LifetimeNs * pt.Weight * polarisedScale / areaSum;
            add(w * (1.0 - a), pt.LifetimeNs, 0.0);
            if (a > 0.0) {
                // Equal time constants make the series form 0/0: nudge one apart (the curve moves
                // by far less than a channel).
                double t2 = pt.LifetimeNs;
                if (std::abs(t2 - tail) < 1e-4 * std::max(t2, tail)) t2 = tail * (1.0 + 1e-4);
                add(w * a, tail, t2);
            }
        }
    }

    const double period = 1e9 / p.Counting.RepetitionHz;
    const double range = p.Counting.RangeNs;
    const double live = std::min(range, period);   // the part of the range a photon can reach
    const double width = range / channels;

    // Every period whose window [m P, m P + live) can hold any of the distribution's mass.
    const double left = mu - 40.0 * sigma;
    const double right = mu + 40.0 * sigma + 50.0 * longest;
    long mFirst = static_cast<long>(std::floor((left - live) / period));
    long mLast = static_cast<long>(std::ceil(right / period));
    mFirst = std::max(mFirst, -MaxFolds);
    mLast = std::min(mLast, MaxFolds);

    std::vector<double> edges(static_cast<size_t>(channels) + 1);
    for (int j = 0; j <= channels; ++j) edges[static_cast<size_t>(j)] = std::min(j * width, live);

    std::vector<double> cdf(edges.size());
    for (long m = mFirst; m <= mLast; ++m) {
        const double shift = static_cast<double>(m) * period;
        if (shift + live < left || shift > right) continue;
        std::fill(cdf.begin(), cdf.end(), 0.0);
        for (const Term& t : terms)
            for (size_t j = 0; j < edges.size(); ++j) cdf[j] += t.Weight * TermCdf(t, edges[j] + shift, mu, sigma);
        for (int j = 0; j < channels; ++j) {
            const size_t k = static_cast<size_t>(j);
            shares[k] += std::max(cdf[k + 1] - cdf[k], 0.0);
        }
    }
    double inRange = 0.0;
    for (int j = 0; j < channels; ++j) inRange += shares[static_cast<size_t>(j)];
    if (inRange > 1.0) {
        // Rounding only: a distribution folded into one period cannot put more than all of it
        // into the range.
        for (int j = 0; j < channels; ++j) shares[static_cast<size_t>(j)] /= inRange;
        inRange = 1.0;
    }
    shares.back() = 1.0 - inRange;
    return shares;
}

} // namespace Sim
