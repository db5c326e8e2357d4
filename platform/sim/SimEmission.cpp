/*
 * Computes the sample's count rates along a light path from two Gaussian bands and the slit
 * ratios, and reads the model from settings. Transmission multiplies the absorption band at the
 * excitation wavelength, the emission band (mixed with the relaxed state's band by EmissionBand)
 * and both slit ratios. CountRate adds the dark counts to PeakCps times that share, and
 * ReferenceRate scales the lamp by the excitation slit alone. SimEmissionFrom starts from the
 * defaults and replaces a value only when it parses and lies in range.
 */
#include "SimEmission.h"
#include <algorithm>
#include <cmath>

namespace Sim {

double SimEmission::Band(double nm, double peakNm, double fwhmNm) {
    // A zero, negative or NaN width makes the band a spike: 1 exactly at the peak, 0 everywhere
    // else.
    if (!(fwhmNm > 0.0)) return nm == peakNm ? 1.0 : 0.0;
    // FWHM = 2 sqrt(2 ln 2) sigma
    const double sigma = fwhmNm / 2.3548200450309493;
    const double d = (nm - peakNm) / sigma;
    // Example: the default absorption band (peak 350 nm, 60 nm wide) at 380 nm is half a width off
    // its peak, so d squared over 2 is ln 2 and the height is 0.5.
    return std::exp(-0.5 * d * d);
}

double SimEmission::Transmission(const SimLightPath& path) const {
    if (!path.ShutterOpen) return 0.0;
    // A missing slit counts as the reference bandpass (ratio 1), and a negative one clamps to 0,
    // which passes nothing. Example: both slits at 4 nm with a 2 nm reference give 2 each, 4
    // together.
    const double ex = std::max(0.0, path.ExcitationSlitNm.value_or(ReferenceSlitNm)) / ReferenceSlitNm;
    const double em = std::max(0.0, path.EmissionSlitNm.value_or(ReferenceSlitNm)) / ReferenceSlitNm;
    // Without an emission monochromator all the emission passes (factor 1), while a missing
    // excitation monochromator is taken at the absorption peak.
    return Band(path.ExcitationNm.value_or(AbsorptionPeakNm), AbsorptionPeakNm, AbsorptionFwhmNm) *
           (path.EmissionNm ? EmissionBand(*path.EmissionNm) : 1.0) * ex * em;
}

double SimEmission::EmissionBand(double nm) const {
    const double initial = Band(nm, EmissionPeakNm, EmissionFwhmNm);
    const double share = std::clamp(RelaxedShare, 0.0, 1.0);
    // With no relaxed share or no shift the two bands coincide, so the initial band alone is
    // returned.
    if (share == 0.0 || RelaxedShiftNm == 0.0) return initial;
    return (1.0 - share) * initial + share * Band(nm, EmissionPeakNm + RelaxedShiftNm, EmissionFwhmNm);
}

SimStateBands SimEmission::StateBands(std::optional<double> emissionNm) const {
    // Without an emission monochromator a default-constructed SimStateBands is returned.
    if (!emissionNm) return {};
    return {Band(*emissionNm, EmissionPeakNm, EmissionFwhmNm), Band(*emissionNm, EmissionPeakNm + RelaxedShiftNm, EmissionFwhmNm)};
}

double SimEmission::CountRate(const SimLightPath& path) const { return DarkCps + PeakCps * Transmission(path); }

double SimEmission::CountRate(double excitationNm, double emissionNm, double excitationSlitNm, double emissionSlitNm) const {
    // Builds an open-shutter path with no polarisers.
    return CountRate(SimLightPath{excitationNm, emissionNm, excitationSlitNm, emissionSlitNm, true, std::nullopt, std::nullopt});
}

double SimEmission::ReferenceRate(double excitationSlitNm) const {
    return LampCps * std::max(0.0, excitationSlitNm) / ReferenceSlitNm;
}

double SimEmission::ReferenceRate(const SimLightPath& path) const {
    // With the shutter closed the reference reads DarkCps, whereas Transmission gives 0.
    if (!path.ShutterOpen) return DarkCps;
    return ReferenceRate(path.ExcitationSlitNm.value_or(ReferenceSlitNm));
}

SimEmission SimEmissionFrom(const SimValueSource& value) {
    const SimEmission d;
    SimEmission e;
    const auto read = [&value](const char* key, double fallback, double lo, bool above) {
        bool ok = false;
        const double v = value(QLatin1String(key), QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
        // `above` makes the lower bound exclusive for widths and the reference slit, which are
        // divisors. Unparsable, non-finite or over 1e12 values keep the default.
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
    bool ok = false;
    // The shift may be negative, so it gets its own range check of plus or minus 1000 nm.
    const double shift = value(QStringLiteral("RelaxedShiftNm"), QStringLiteral("0")).trimmed().toDouble(&ok);
    e.RelaxedShiftNm = ok && std::isfinite(shift) && std::abs(shift) <= 1000.0 ? shift : d.RelaxedShiftNm;
    return e;
}

} // namespace Sim
