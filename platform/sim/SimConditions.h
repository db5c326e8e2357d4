#pragma once
// What the sample's surroundings do to it: its temperature and the turret position that holds
// it. The lifetimes of a fluorophore shorten as it warms (thermal quenching): each lifetime
// changes by LifetimeTempCoefficient of itself per degree away from ReferenceTempC. A sample
// turret holds up to four different samples: position n scales the lifetimes by
// TurretLifetimeScale<n> and, when TurretScatterFraction<n> is not negative, scatters that
// share of its light (a scatterer for the prompt).
//
// The defaults change nothing (no temperature effect, every position the same sample), so a
// configuration without these keys counts as before. Keys of the Simulation section:
//   ReferenceTempC (20), LifetimeTempCoefficient (0, e.g. -0.01 for 1 % shorter per degree),
//   TurretLifetimeScale1..4 (1), TurretScatterFraction1..4 (-1: the sample's own).
#include "SimParameters.h"
#include <array>
#include <cmath>
#include <limits>

namespace Sim {

// Where the sample is now. An unknown temperature (NaN) or no turret (0) leaves the sample as
// its settings give it.
struct SimConditions {
    double TemperatureC = std::numeric_limits<double>::quiet_NaN();
    int TurretPosition = 0;
    // The microscope stage's position over the slide (micrometres; NaN: no microscope stage),
    // which chooses the region of the slide the detector sees (SimMicroscopeSample).
    double StageXUm = std::numeric_limits<double>::quiet_NaN();
    double StageYUm = std::numeric_limits<double>::quiet_NaN();
    bool operator==(const SimConditions& o) const {
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        return same(TemperatureC, o.TemperatureC) && TurretPosition == o.TurretPosition && same(StageXUm, o.StageXUm) &&
               same(StageYUm, o.StageYUm);
    }
};

struct SimSampleVariation {
    double ReferenceTempC = 20.0;
    double LifetimeTempCoefficient = 0.0;
    std::array<double, 4> TurretLifetimeScale{1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> TurretScatterFraction{-1.0, -1.0, -1.0, -1.0};
};

SimSampleVariation SimSampleVariationFrom(const SimValueSource& value);

// The sample of `base` under the conditions (sanitised); with a stage position, the slide's
// region there (SimMicroscopeSample::Default). A lifetime never shrinks below a
// twentieth of its reference value, however hot.
SimParameters UnderConditions(SimParameters base, const SimConditions& conditions, const SimSampleVariation& variation);

} // namespace Sim
