#include "SimConditions.h"
#include "SimMicroscopeSample.h"
#include <algorithm>

namespace Sim {

namespace {

double SimConditionsNumber(const SimValueSource& value, const QString& key, double fallback, double lo, double hi) {
    bool ok = false;
    const double v = value(key, QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return fallback;
    return v;
}

constexpr double kSimShortestLifetimeShare = 0.05;

} // namespace

SimSampleVariation SimSampleVariationFrom(const SimValueSource& value) {
    SimSampleVariation v;
    v.ReferenceTempC = SimConditionsNumber(value, QStringLiteral("ReferenceTempC"), v.ReferenceTempC, -273.15, 1e4);
    v.LifetimeTempCoefficient =
        SimConditionsNumber(value, QStringLiteral("LifetimeTempCoefficient"), v.LifetimeTempCoefficient, -1.0, 1.0);
    for (int n = 1; n <= 4; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        v.TurretLifetimeScale[i] =
            SimConditionsNumber(value, QStringLiteral("TurretLifetimeScale%1").arg(n), v.TurretLifetimeScale[i], 1e-6, 1e6);
        v.TurretScatterFraction[i] =
            SimConditionsNumber(value, QStringLiteral("TurretScatterFraction%1").arg(n), v.TurretScatterFraction[i], -1.0, 1.0);
    }
    return v;
}

SimParameters UnderConditions(SimParameters base, const SimConditions& c, const SimSampleVariation& v) {
    double scale = 1.0;
    if (!std::isnan(c.TemperatureC) && v.LifetimeTempCoefficient != 0.0)
        scale *= std::max(1.0 + v.LifetimeTempCoefficient * (c.TemperatureC - v.ReferenceTempC), kSimShortestLifetimeShare);
    if (c.TurretPosition >= 1 && c.TurretPosition <= 4) {
        const size_t i = static_cast<size_t>(c.TurretPosition - 1);
        scale *= v.TurretLifetimeScale[i];
        if (v.TurretScatterFraction[i] >= 0.0) base.Sample.ScatterFraction = v.TurretScatterFraction[i];
    }
    if (!std::isnan(c.StageXUm) && !std::isnan(c.StageYUm))
        base = SimMicroscopeSample::Default().At(std::move(base), c.StageXUm, c.StageYUm);
    if (scale != 1.0)
        for (SimComponent& component : base.Sample.Components) component.LifetimeNs *= scale;
    return base.Sanitised();
}

} // namespace Sim
