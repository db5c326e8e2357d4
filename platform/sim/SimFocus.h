#pragma once
// How well the simulated sample is focused: the hub's focus lenses (mount 1 excitation,
// 2 emission 1, 3 emission 2, 4 second excitation) each pass the most light at one position of
// their travel, and less away from it. A mount's share is a Gaussian in its position (0-100 %)
// around its peak, above a floor of light that reaches the detector out of focus; the shares
// of all mounts multiply. A mount whose position is not known (not fitted, never moved) takes
// no part, so an instrument without focus lenses counts as before.
//
// Keys of the Simulation section: FocusPeakPercent1..4 (where each mount focuses; 60),
// FocusWidthPercent1..4 (its full width at half maximum; 40) and FocusFloor (the share left
// far from focus, 0-1; 0.1).
//
// The positions are process-wide: the simulated hub reports its mounts' moves here, and every
// simulated counting source reads them when it counts.
#include "SimParameters.h"
#include <array>
#include <optional>

namespace Sim {

struct SimFocusMount {
    double PeakPercent = 60.0;
    double WidthPercent = 40.0;
};

struct SimFocusParameters {
    std::array<SimFocusMount, 4> Mounts{};   // index mount - 1
    double Floor = 0.1;
};

SimFocusParameters SimFocusFrom(const SimValueSource& value);

using SimFocusPositions = std::array<std::optional<double>, 4>;   // index mount - 1, percent

// The share (Floor to 1) of the sample's light that the mounts at these positions pass.
double FocusFactor(const SimFocusParameters& parameters, const SimFocusPositions& positions);

// The simulated mounts' present positions (thread-safe).
namespace FocusState {
void SetPosition(int mount, double percent);
// Every mount unknown again (a new simulated hub, a test).
void Forget();
SimFocusPositions Positions();
}

} // namespace Sim
