#pragma once
// The simulated sample's long-lived emission, which a gated scan separates from its
// fluorescence. Each flash of the pulsed lamp excites the sample in its absorption band
// (SimEmission); the fluorescence is over within the flash, while a phosphorescent component
// with its own emission band decays for milliseconds afterwards. A gate that opens `delay`
// after the flash starts and stays open `width` sees, per flash,
//     Fluorescence: PromptCountsPerFlash x E(emission nm) x share of the flash inside the gate
//     Phosphorescence: CountsPerFlash x P(emission nm) x (exp(-delay/tau) - exp(-(delay+width)/tau))
//     Dark: DarkCps x width
// each scaled by the absorption band at the excitation wavelength and the slits and shutter of
// the light path, exactly as the steady-state channels are (SimEmission::Transmission).
//
// The counts are those of a photon counter: the fluorescence of a whole flash arrives within
// its half microsecond, and a counter that blocks for some 10 ns after each photon loses
// counts once a flash brings more than a small fraction of a photon per gate (the gated scan
// warns above one count per 50 blocking widths of open gate, 1 a gate at the default 500 ns).
// So the prompt fluorescence is well under one detected photon per flash, as a gated
// measurement is set up in practice, and a spectrum gets its counts from many flashes; the
// phosphorescence spreads its photons over milliseconds and may bring dozens per flash.
#include "SimEmission.h"

namespace Sim {

struct SimPhosphorescence {
    double LifetimeS = 1e-3;
    double EmissionPeakNm = 550.0;
    double EmissionFwhmNm = 80.0;
    double CountsPerFlash = 50.0;        // phosphorescence photons per flash, both monochromators on the peaks
    double PromptCountsPerFlash = 0.5;   // fluorescence photons per flash, likewise

    // Expected counts in one gate after one flash; times in seconds, negative ones taken as 0.
    double GateCounts(const SimLightPath& path, const SimEmission& emission, double flashS, double delayS,
                      double widthS) const;
};

// Keys of the settings section Simulation: PhosLifetimeS (above 0), PhosPeakNm, PhosFwhmNm
// (above 0), PhosCountsPerFlash, FluorCountsPerFlash; a value that does not parse or lies
// outside its range keeps the default.
SimPhosphorescence SimPhosphorescenceFrom(const SimValueSource& value);

} // namespace Sim
