#include "SimulationSettings.h"
#include "MGlobalsSettings.h"
#include "SimTdcPhysics.h"

namespace SimulationSettings {

namespace {
QString Read(const QString& key, const QString& fallback) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), SimTdcPhysics::SettingsSection, key, fallback);
}
}

Sim::SimParameters Parameters() { return Sim::SimParametersFrom(Read); }

Sim::SimEmission Emission() { return Sim::SimEmissionFrom(Read); }

Sim::SimSampleVariation Variation() { return Sim::SimSampleVariationFrom(Read); }

Sim::SimPhosphorescence Phosphorescence() { return Sim::SimPhosphorescenceFrom(Read); }

}
