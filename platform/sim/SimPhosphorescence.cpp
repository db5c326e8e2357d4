/*
 * Computes the expected counts a gated detector sees after one lamp flash as prompt fluorescence
 * plus decaying phosphorescence plus dark counts, and reads the phosphorescence settings from a
 * key/value source.
 */
#include "SimPhosphorescence.h"
#include <algorithm>
#include <cmath>

namespace Sim {

double SimPhosphorescence::GateCounts(const SimLightPath& path, const SimEmission& emission, double flashS,
                                      double delayS, double widthS) const {
    flashS = std::max(0.0, flashS);
    delayS = std::max(0.0, delayS);
    widthS = std::max(0.0, widthS);
    // The fluorescence follows the flash: the part of the flash the gate covers.
    const double overlap = std::max(0.0, std::min(flashS, delayS + widthS) - std::min(flashS, delayS));
    // A flash of zero length counts wholly only in a gate that opens at once and has some width.
    const double fluorShare = flashS > 0.0 ? overlap / flashS : (delayS == 0.0 && widthS > 0.0 ? 1.0 : 0.0);
    const double fluor = PromptCountsPerFlash * emission.Transmission(path) * fluorShare;
    // The phosphorescence has its own emission band behind the same absorption.
    SimEmission phos = emission;
    phos.EmissionPeakNm = EmissionPeakNm;
    phos.EmissionFwhmNm = EmissionFwhmNm;
    // A non-positive lifetime uses 1 ms, so the exponentials below never divide by zero.
    const double tau = LifetimeS > 0.0 ? LifetimeS : 1e-3;
    // The share of the phosphorescence emitted inside the gate: with tau 1 ms, delay 0 and width 1
    // ms it is 1 - e^-1, about 0.63.
    const double decayed = std::exp(-delayS / tau) - std::exp(-(delayS + widthS) / tau);
    const double phosCounts = CountsPerFlash * phos.Transmission(path) * decayed;
    return fluor + phosCounts + emission.DarkCps * widthS;
}

SimPhosphorescence SimPhosphorescenceFrom(const SimValueSource& value) {
    const SimPhosphorescence d;
    SimPhosphorescence p;
    const auto read = [&value](const char* key, double fallback, bool above) {
        bool ok = false;
        const double v = value(QLatin1String(key), QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
        // Negative, non-finite or above-1e12 values keep the default; `above` also rejects exactly
        // 0 for the keys that must be positive.
        if (!ok || !std::isfinite(v) || v < 0.0 || (above && v == 0.0) || v > 1e12) return fallback;
        return v;
    };
    p.LifetimeS = read("PhosLifetimeS", d.LifetimeS, true);
    p.EmissionPeakNm = read("PhosPeakNm", d.EmissionPeakNm, false);
    p.EmissionFwhmNm = read("PhosFwhmNm", d.EmissionFwhmNm, true);
    p.CountsPerFlash = read("PhosCountsPerFlash", d.CountsPerFlash, false);
    p.PromptCountsPerFlash = read("FluorCountsPerFlash", d.PromptCountsPerFlash, false);
    return p;
}

} // namespace Sim
