/*
 * Turns the polariser settings into the C0 and C1 weights of P(t), splits each decay component
 * into its polarised exponential terms, and sums those terms' areas into one photon factor.
 * PolarisedTerms and PolarisedPhotonFactor both start from PolarisedIntensityOf, so its Active
 * flag decides whether anything changes.
 */
#include "SimPolarisation.h"
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

constexpr double kSimPolDegToRad = 3.14159265358979323846 / 180.0;

} // namespace

PolarisedIntensity PolarisedIntensityOf(const SimParameters& p) {
    PolarisedIntensity out;
    const SimPolarisers& pol = p.Polarisers;
    // With neither polariser in the beam the defaults (inactive, C0 1, C1 0) leave the decay
    // untouched.
    if (!pol.ExcitationIn && !pol.EmissionIn) return out;
    // Excitation: the share of vertical and horizontal polarisation (unpolarised: even).
    double uV = 0.5, uH = 0.5;
    if (pol.ExcitationIn) {
        const double c = std::cos(pol.ExcitationDeg * kSimPolDegToRad);
        // Malus's law: excitation at 90 degrees gives uV near 0 and uH 1.
        uV = c * c;
        uH = 1.0 - uV;
    }
    // Emission: what the analyser passes of each component (none: both wholly).
    double wV = 1.0, wH = 1.0;
    if (pol.EmissionIn) {
        const double c = std::cos(pol.EmissionDeg * kSimPolDegToRad);
        wV = c * c;
        wH = 1.0 - wV;
    }
    const double sH = pol.HorizontalSensitivity;
    // uV + uH is always 1 and wV + wH is 1 with an analyser and 2 without, so at sH 1 C0 comes out
    // as exactly 1.
    const double reference = (uV + uH) * (wV + wH);
    if (!(reference > 0.0)) return out;
    out.C0 = (uV + uH) * (wV + wH * sH) / reference;
    // Vertical excitation with a vertical analyser (uV 1, wV 1, wH 0) gives C1 2, so P = 1 + 2r.
    out.C1 = (uV * (2.0 * wV - wH * sH) - uH * (wV + wH * sH)) / reference;
    out.Active = true;
    return out;
}

std::vector<PolarisedTerm> PolarisedTerms(const SimParameters& p, double lifetimeNs) {
    const PolarisedIntensity pi = PolarisedIntensityOf(p);
    if (!pi.Active) return {{1.0, lifetimeNs}};
    std::vector<PolarisedTerm> terms{{pi.C0, lifetimeNs}};
    const double theta = p.Sample.RotationalCorrelationNs;
    const double r0 = p.Sample.InitialAnisotropy;
    // The rotational term exists only with a positive correlation time, a nonzero initial
    // anisotropy and a nonzero C1.
    if (theta > 0.0 && r0 != 0.0 && pi.C1 != 0.0) {
        // exp(-t/tau) exp(-t/theta) / tau = (tau'/tau) exp(-t/tau') / tau'.
        const double tauPrime = lifetimeNs * theta / (lifetimeNs + theta);
        // Its area against the component's: C1 r0 tau'/tau, which equals C1 r0 theta/(tau +
        // theta).
        terms.push_back({pi.C1 * r0 * theta / (lifetimeNs + theta), tauPrime});
    }
    return terms;
}

double PolarisedPhotonFactor(const SimParameters& p) {
    // A marker comb has no decay for the polarisers to shape, so it counts unchanged.
    if (!PolarisedIntensityOf(p).Active || p.Sample.CombPeriodNs > 0.0) return 1.0;
    double area = 0.0, polarised = 0.0;
    for (const SimComponent& c : p.Sample.Components) {
        if (!(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        // A component's photon share is its area, Amplitude times LifetimeNs.
        const double a = c.Amplitude * c.LifetimeNs;
        area += a;
        for (const PolarisedTerm& t : PolarisedTerms(p, c.LifetimeNs)) polarised += a * t.Weight;
    }
    if (!(area > 0.0)) return 1.0;
    // Negative weights can make the sum negative; the factor is held at 0 or above.
    return std::max(polarised / area, 0.0);
}

} // namespace Sim
