#pragma once
// The simulated instrument the settings section Simulation describes (see
// Sim::SimParametersFrom): every simulated card reads it, so they all count the same sample.
#include "SimParameters.h"

namespace SimulationSettings {
Sim::SimParameters Parameters();
}
