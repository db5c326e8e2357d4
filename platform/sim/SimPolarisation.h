#pragma once
// What polarisers in the light path make of the sample's emission. A sample excited by
// polarised light emits with the anisotropy r(t) = r0 exp(-t / theta); the detection sees, of
// the decay I(t), the share P(t) I(t) with P(t) = C0 + C1 r(t), where for excitation at angle
// a and emission analysed at angle b (from vertical; L-format geometry)
//     vertical excitation:   parallel (1 + 2 r) / 3, crossed (1 - r) / 3
//     horizontal excitation: both (1 - r) / 3
// mixed by cos^2 and sin^2 of the angles, horizontally polarised emission detected with the
// instrument's HorizontalSensitivity (its G factor). P is measured against what the same
// polarisers pass of an isotropic emitter at equal sensitivity, so an isotropic sample
// (r0 = 0) with an even detection counts the same whatever the polarisers: the default
// sample and every instrument without polarisers count as they always have. A polariser left
// out of the beam is no polariser (unpolarised excitation, or both emission components).
//
// With r(t) a single exponential, each decay component exp(-t / tau) becomes two: C0 of it
// with tau, and C1 r0 of exp(-t / tau') with tau' = tau theta / (tau + theta).
#include "SimParameters.h"
#include <vector>

namespace Sim {

struct PolarisedIntensity {
    bool Active = false;   // a polariser is in the beam and the sample or the detection cares
    double C0 = 1.0;
    double C1 = 0.0;
};

PolarisedIntensity PolarisedIntensityOf(const SimParameters& parameters);

// One exponential term of a polarised decay component, weighted by its share of photons
// (area) relative to the component's unpolarised photons; a weight may be negative.
struct PolarisedTerm {
    double Weight = 1.0;
    double LifetimeNs = 1.0;
};

// The terms a decay component of that lifetime becomes (one term, weight 1, when inactive).
std::vector<PolarisedTerm> PolarisedTerms(const SimParameters& parameters, double lifetimeNs);

// The sample's detected photons relative to an isotropic emitter behind the same polarisers:
// each decay component counts by the sum of its terms' weights (the scatter keeps its share
// of the photons). 1 when inactive.
double PolarisedPhotonFactor(const SimParameters& parameters);

} // namespace Sim
