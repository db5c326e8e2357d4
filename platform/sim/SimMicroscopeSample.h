#pragma once
// The sample under the simulated microscope: a slide with a few round cells on a faint
// background, in stage coordinates (micrometres). Each cell carries its own lifetime and
// brightness, so a map of the slide shows regions of different lifetimes; the background keeps
// the sample of the settings. A later cell drawn over an earlier one wins (a nucleus inside a
// cell).
#include "SimParameters.h"
#include <vector>

namespace Sim {

struct SimMicroscopeRegion {
    double XUm = 0.0, YUm = 0.0, RadiusUm = 10.0;
    double LifetimeNs = 4.0;
    double Brightness = 1.0;     // share of the sample's light at full brightness
};

class SimMicroscopeSample {
public:
    // The slide the simulated microscope shows.
    static const SimMicroscopeSample& Default();

    std::vector<SimMicroscopeRegion> Regions;
    double BackgroundBrightness = 0.15;

    // The region at a stage position (the last one that covers it), or none.
    const SimMicroscopeRegion* RegionAt(double xUm, double yUm) const;
    // How bright the slide is there (0..1).
    double BrightnessAt(double xUm, double yUm) const;
    // `base` as the detector sees it with the stage at that position: inside a region a
    // single-exponential decay of the region's lifetime, and everywhere the detected share
    // scaled by the brightness.
    SimParameters At(SimParameters base, double xUm, double yUm) const;
};

} // namespace Sim
