#pragma once
// The relaxing sample's two emitting states (SimSample::RelaxationNs). A component of lifetime
// tau and amplitude A starts in the initial state, which empties by decay and by relaxation:
//     initial(t) = A exp(-t / tauI),  1 / tauI = 1 / tau + 1 / RelaxationNs,
// and fills the relaxed state, which decays with tau:
//     relaxed(t) = A (exp(-t / tau) - exp(-t / tauI)),
// so the two together decay as A exp(-t / tau), as the sample does without relaxation. The
// initial state gives A tauI photons, the relaxed state A (tau - tauI).
#include "SimParameters.h"

namespace Sim {

// The initial state's lifetime tauI for a component of `lifetimeNs` (the lifetime itself
// without relaxation).
double InitialStateLifetime(double lifetimeNs, double relaxationNs);

// The share of the sample's photons emitted from the relaxed state (0 without relaxation).
double RelaxedPhotonShare(const SimSample& sample);

} // namespace Sim
