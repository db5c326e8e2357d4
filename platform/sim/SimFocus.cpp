/*
 * Holds the focus-lens model and the mounts' present positions, shared across the process.
 * SimFocusFrom reads each mount's peak and width and the floor, and FocusFactor multiplies the
 * shares of the mounts whose positions are known, each a Gaussian over position above the floor.
 * FocusState keeps one array of positions behind a single mutex: SetPosition writes it and
 * Positions copies it out whole.
 */
#include "SimFocus.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace Sim {

namespace {

double Number(const SimValueSource& value, const QString& key, double fallback, double lo, double hi) {
    bool ok = false;
    const double v = value(key, QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
    // An unparsable or out-of-range value keeps the fallback, here the default of a fresh
    // SimFocusParameters.
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return fallback;
    return v;
}

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

SimFocusPositions& Held() {
    static SimFocusPositions positions;
    return positions;
}

} // namespace

SimFocusParameters SimFocusFrom(const SimValueSource& value) {
    SimFocusParameters p;
    for (int m = 1; m <= 4; ++m) {
        SimFocusMount& mount = p.Mounts[static_cast<size_t>(m - 1)];
        mount.PeakPercent = Number(value, QStringLiteral("FocusPeakPercent%1").arg(m), mount.PeakPercent, -1000.0, 1000.0);
        // The lower bound of 1e-3 keeps the width a positive divisor.
        mount.WidthPercent = Number(value, QStringLiteral("FocusWidthPercent%1").arg(m), mount.WidthPercent, 1e-3, 1e6);
    }
    p.Floor = Number(value, QStringLiteral("FocusFloor"), p.Floor, 0.0, 1.0);
    return p;
}

double FocusFactor(const SimFocusParameters& parameters, const SimFocusPositions& positions) {
    double factor = 1.0;
    const double floor = std::clamp(parameters.Floor, 0.0, 1.0);
    for (size_t i = 0; i < positions.size(); ++i) {
        if (!positions[i]) continue;
        const SimFocusMount& m = parameters.Mounts[i];
        const double width = m.WidthPercent > 0.0 ? m.WidthPercent : 1e-3;
        const double x = (*positions[i] - m.PeakPercent) / width;
        // Example: a mount at 80 % with peak 60 and width 40 has x = 0.5, a Gaussian of 0.5, and a
        // share of 0.1 + 0.9 x 0.5 = 0.55 at the default floor.
        factor *= floor + (1.0 - floor) * std::exp(-4.0 * std::log(2.0) * x * x);
    }
    return factor;
}

namespace FocusState {

void SetPosition(int mount, double percent) {
    // A mount number outside 1-4 is ignored.
    if (mount < 1 || mount > 4) return;
    std::lock_guard<std::mutex> guard(Lock());
    Held()[static_cast<size_t>(mount - 1)] = percent;
}

void Forget() {
    std::lock_guard<std::mutex> guard(Lock());
    Held() = {};
}

SimFocusPositions Positions() {
    std::lock_guard<std::mutex> guard(Lock());
    // Returns a copy, so callers read the positions without holding the lock.
    return Held();
}

} // namespace FocusState

} // namespace Sim
