/*
 * Works out the initial state's shortened lifetime and the share of photons that come from the
 * relaxed state, weighting each component by amplitude times lifetime.
 */
#include "SimRelaxation.h"

namespace Sim {

double InitialStateLifetime(double lifetimeNs, double relaxationNs) {
    if (!(relaxationNs > 0.0) || !(lifetimeNs > 0.0)) return lifetimeNs;
    // The two rates add: tau 4 ns with relaxation 4 ns gives tauI = 1 / (0.25 + 0.25) = 2 ns.
    return 1.0 / (1.0 / lifetimeNs + 1.0 / relaxationNs);
}

double RelaxedPhotonShare(const SimSample& sample) {
    if (!(sample.RelaxationNs > 0.0)) return 0.0;
    double all = 0.0, relaxed = 0.0;
    for (const SimComponent& c : sample.Components) {
        if (!(c.LifetimeNs > 0.0 && c.Amplitude > 0.0)) continue;
        all += c.Amplitude * c.LifetimeNs;
        relaxed += c.Amplitude * (c.LifetimeNs - InitialStateLifetime(c.LifetimeNs, sample.RelaxationNs));
    }
    return all > 0.0 ? relaxed / all : 0.0;
}

} // namespace Sim
