/*
 * Links the simulated hub to the simulated sample's focus. FollowHub clears the positions reported
 * before, fits each mount listed in the Simulation FocusMounts setting on the hub's external bus,
 * and installs an observer that turns each external motor's step position into percent of travel
 * for Sim::FocusState. SampleFactor reads those positions back and asks Sim::FocusFactor for the
 * share of light the lenses pass.
 */
#include "SimFocusPhysics.h"
#include "MGlobalsSettings.h"
#include "SimFocus.h"
#include "SimHubModel.h"
#include <QStringList>

namespace SimFocusPhysics {

namespace {

const QString kSimulationSection = QStringLiteral("Simulation");

QString SimulationSetting(const QString& section, const QString& key, const QString& fallback) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, fallback);
}

} // namespace

quint8 MountAddress(qint32 mount) {
    static const quint8 addresses[] = {78, 76, 74, 72};
    return mount >= 1 && mount <= 4 ? addresses[mount - 1] : 0;
}

qint32 MountAt(quint8 address) {
    for (qint32 m = 1; m <= 4; ++m)
        if (MountAddress(m) == address) return m;
    return 0;
}

void FollowHub(SimHubModel& hub) {
    Sim::FocusState::Forget();
    const QStringList mounts = SimulationSetting(kSimulationSection, QStringLiteral("FocusMounts"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& text : mounts) {
        bool ok = false;
        const qint32 mount = text.trimmed().toInt(&ok);
        if (ok && MountAddress(mount)) hub.SetExternalDevice(MountAddress(mount), true);
    }
    hub.SetExternalMotorObserver([](quint8 address, qint64 steps) {
        const qint32 mount = MountAt(address);
        if (!mount) return;
        double maxSteps = MGlobals::GetSettingNumber(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Focus"), QStringLiteral("MaxSteps"), 950.0);
        // A non-positive MaxSteps would divide by zero or flip the sign, so it falls back to 950.
        // For example, 475 steps out of 950 becomes 50 percent.
        if (maxSteps <= 0.0) maxSteps = 950.0;
        Sim::FocusState::SetPosition(mount, double(steps) * 100.0 / maxSteps);
    });
}

double SampleFactor() {
    const Sim::SimFocusPositions positions = Sim::FocusState::Positions();
    bool any = false;
    for (const auto& p : positions) any = any || p.has_value();
    // With no mount reported, the lenses limit nothing, so the factor is 1 and the settings are
    // not read.
    if (!any) return 1.0;
    const Sim::SimFocusParameters parameters = Sim::SimFocusFrom(
        [](const QString& key, const QString& fallback) { return SimulationSetting(kSimulationSection, key, fallback); });
    return Sim::FocusFactor(parameters, positions);
}

} // namespace SimFocusPhysics
