#pragma once
// The simulated instrument the settings section Simulation describes (see
// Sim::SimParametersFrom and Sim::SimEmissionFrom): every simulated card reads it, so they all
// count the same sample, and the spectrometer's simulated detector channels count the same
// emission.
#include "SimConditions.h"
#include "SimEmission.h"
#include "SimParameters.h"
#include "SimPhosphorescence.h"

namespace SimulationSettings {
Sim::SimParameters Parameters();
Sim::SimEmission Emission();
// How the sample follows its temperature and turret position (Sim::SimSampleVariationFrom).
Sim::SimSampleVariation Variation();
// The sample's long-lived emission that gated scans count (Sim::SimPhosphorescenceFrom).
Sim::SimPhosphorescence Phosphorescence();
}
