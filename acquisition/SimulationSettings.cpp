#include "SimulationSettings.h"
#include "MGlobalsSettings.h"
#include "SimTdcPhysics.h"

namespace SimulationSettings {
Sim::SimParameters Parameters() {
    return Sim::SimParametersFrom([](const QString& key, const QString& fallback) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), SimTdcPhysics::SettingsSection, key, fallback);
    });
}
}
