#include "SimEmission.h"
#include <algorithm>
#include <cmath>

namespace Sim {

double SimEmission::Band(double nm, double peakNm, double fwhmNm) {
    if (!(fwhmNm > 0.0)) return nm == peakNm ? 1.0 : 0.0;
    // FWHM = 2 sqrt(2 ln 2) sigma
    const double sigma = fwhmNm / 2.3548200450309493;
    const double d = (nm - peakNm) / sigma;
    return std::exp(-0.5 * d * d);
}

double SimEmission::Transmission(const SimLightPath& path) const {
    if (!path.ShutterOpen) return 0.0;
    const double ex = std::max(0.0, path.ExcitationSlitNm.value_or(ReferenceSlitNm)) / ReferenceSlitNm;
    const double em = std::max(0.0, path.EmissionSlitNm.value_or(ReferenceSlitNm)) / ReferenceSlitNm;
    return Band(path.ExcitationNm.value_or(AbsorptionPeakNm), AbsorptionPeakNm, AbsorptionFwhmNm) *
           Band(path.EmissionNm.value_or(EmissionPeakNm), EmissionPeakNm, EmissionFwhmNm) * ex * em;
}

double SimEmission::CountRate(const SimLightPath& path) const { return DarkCps + PeakCps * Transmission(path); }

double SimEmission::CountRate(double excitationNm, double emissionNm, double excitationSlitNm, double emissionSlitNm) const {
    return CountRate(SimLightPath{excitationNm, emissionNm, excitationSlitNm, emissionSlitNm, true, std::nullopt, std::nullopt});
}

double SimEmission::ReferenceRate(double excitationSlitNm) const {
    return LampCps * std::max(0.0, excitationSlitNm) / ReferenceSlitNm;
}

SimEmission SimEmissionFrom(const SimValueSource& value) {
    const SimEmission d;
    SimEmission e;
    const auto read = [&value](const char* key, double fallback, double lo, bool above) {
        bool ok = false;
        const double v = value(QLatin1String(key), QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < lo || (above && v == lo) || v > 1e12) return fallback;
        return v;
    };
    e.AbsorptionPeakNm = read("AbsorptionPeakNm", d.AbsorptionPeakNm, 0.0, false);
    e.AbsorptionFwhmNm = read("AbsorptionFwhmNm", d.AbsorptionFwhmNm, 0.0, true);
    e.EmissionPeakNm = read("EmissionPeakNm", d.EmissionPeakNm, 0.0, false);
    e.EmissionFwhmNm = read("EmissionFwhmNm", d.EmissionFwhmNm, 0.0, true);
    e.PeakCps = read("EmissionPeakCps", d.PeakCps, 0.0, false);
    e.ReferenceSlitNm = read("EmissionReferenceSlitNm", d.ReferenceSlitNm, 0.0, true);
    e.DarkCps = read("EmissionDarkCps", d.DarkCps, 0.0, false);
    e.LampCps = read("LampCps", d.LampCps, 0.0, false);
    return e;
}

} // namespace Sim
