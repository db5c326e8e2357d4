#include "SimulationSettings.h"
#include "MGlobalsSettings.h"
#include "SimRelaxation.h"
#include "SimTdcPhysics.h"

namespace SimulationSettings {

namespace {
QString Read(const QString& key, const QString& fallback) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), SimTdcPhysics::SettingsSection, key, fallback);
}
}

Sim::SimParameters Parameters() { return Sim::SimParametersFrom(Read); }

Sim::SimEmission Emission() {
    Sim::SimEmission e = Sim::SimEmissionFrom(Read);
    // The steady state sees both states of a relaxing sample, each with its share of photons.
    // (Only a relaxing sample's settings are read in whole.)
    bool ok = false;
    const double relaxation = Read(QStringLiteral("RelaxationNs"), QStringLiteral("0")).trimmed().toDouble(&ok);
    if (ok && relaxation > 0.0) e.RelaxedShare = Sim::RelaxedPhotonShare(Parameters().Sample);
    return e;
}

Sim::SimSampleVariation Variation() { return Sim::SimSampleVariationFrom(Read); }

Sim::SimPhosphorescence Phosphorescence() { return Sim::SimPhosphorescenceFrom(Read); }

}
