#pragma once
// The simulated sample's steady-state emission as the spectrometer's detector channels see
// it. The sample absorbs in a Gaussian band and emits in another; the signal channel counts
//     DarkCps + PeakCps x A(excitation nm) x E(emission nm) x (excitation slit / ReferenceSlitNm)
//                                                           x (emission slit / ReferenceSlitNm)
// where A and E are the bands' heights (1 at their peaks): each monochromator passes light in
// proportion to its bandpass, so doubling both slits counts four times as much, and a closed
// slit leaves only the dark counts. The reference channel sees the lamp through the excitation
// monochromator alone: LampCps x (excitation slit / ReferenceSlitNm), flat in wavelength. It
// sits behind the spectrometer's shutter, as the signal channel does: with the shutter closed
// it reads only the dark counts, which is what its dark offset measures.
//
// The same share of the sample's light, Transmission(), is what every simulated counting card
// and the counter board see of the sample (the TCSPC sample's detection fraction is the one at
// both peaks with reference slits), so the steady-state channels and the decays follow one
// light path.
#include "SimParameters.h"
#include <optional>

namespace Sim {

// The light path from the source through the sample to the detector, as the optics hold it. A
// monochromator that is not there passes its band's peak, one without slits the reference
// bandpass; a closed shutter passes nothing of the sample's light.
struct SimLightPath {
    std::optional<double> ExcitationNm, EmissionNm;
    std::optional<double> ExcitationSlitNm, EmissionSlitNm;
    bool ShutterOpen = true;
    // The polarisers in the beam, degrees from vertical (none: out of the beam or not there).
    std::optional<double> ExcitationPolariserDeg, EmissionPolariserDeg;

    bool operator==(const SimLightPath&) const = default;
};

struct SimEmission {
    double AbsorptionPeakNm = 350.0;
    double AbsorptionFwhmNm = 60.0;
    double EmissionPeakNm = 450.0;
    double EmissionFwhmNm = 70.0;
    double PeakCps = 2e5;          // both monochromators on their band's peak, both slits at the reference
    double ReferenceSlitNm = 2.0;  // the bandpass at which PeakCps and LampCps hold
    double DarkCps = 50.0;         // the detector's counts without light
    double LampCps = 1e6;          // the reference channel at the reference excitation slit
    // A relaxing sample (SimSample::RelaxationNs) emits from its relaxed state in a band of the
    // same width this far from EmissionPeakNm (positive: to the red), and RelaxedShare of its
    // photons come from that state (Sim::RelaxedPhotonShare gives it from the sample). Both 0
    // (the defaults): one band at EmissionPeakNm.
    double RelaxedShiftNm = 0.0;
    double RelaxedShare = 0.0;

    // Height of a Gaussian band of that peak and width at `nm` (1 at the peak).
    static double Band(double nm, double peakNm, double fwhmNm);
    // The share of the sample's light that reaches the detector along the path, 1 with both
    // monochromators on their band's peak at the reference bandpass; negative slits count as
    // closed.
    double Transmission(const SimLightPath& path) const;
    // The emission band's height at `nm` of the steady state: the initial state's band and the
    // relaxed state's, each by its share of the photons (1 at the peak without relaxation).
    double EmissionBand(double nm) const;
    // Each state's band at the emission monochromator's wavelength (none: both pass whole).
    SimStateBands StateBands(std::optional<double> emissionNm) const;
    // Counts per second of the signal channel: the dark counts and PeakCps x Transmission.
    double CountRate(const SimLightPath& path) const;
    double CountRate(double excitationNm, double emissionNm, double excitationSlitNm, double emissionSlitNm) const;
    // Counts per second of the reference channel with the shutter open.
    double ReferenceRate(double excitationSlitNm) const;
    // Counts per second of the reference channel along the path: the dark counts alone when
    // the shutter is closed.
    double ReferenceRate(const SimLightPath& path) const;
};

// Reads the model from a key/value source (the settings section `Simulation`); a value that
// does not parse or lies outside its range keeps the default. Keys: AbsorptionPeakNm,
// AbsorptionFwhmNm, EmissionPeakNm, EmissionFwhmNm (nm, widths above 0), EmissionPeakCps,
// EmissionReferenceSlitNm (above 0), EmissionDarkCps, LampCps, RelaxedShiftNm (-1000 to 1000).
// RelaxedShare is not read: it follows from the sample (Sim::RelaxedPhotonShare).
SimEmission SimEmissionFrom(const SimValueSource& value);

} // namespace Sim
