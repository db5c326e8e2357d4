/*
 * Builds the default slide once and answers stage-position queries against it: RegionAt finds the
 * covering cell, and BrightnessAt and At both go through it, so the last listed region that covers
 * a point decides both its brightness and its decay.
 */
#include "SimMicroscopeSample.h"

namespace Sim {

const SimMicroscopeSample& SimMicroscopeSample::Default() {
    // A function-local static, filled by the lambda on the first call and shared by every later
    // call.
    static const SimMicroscopeSample sample = [] {
        SimMicroscopeSample s;
        s.Regions = {
            {-80.0, -40.0, 45.0, 1.2, 1.0},
            {70.0, -30.0, 55.0, 2.5, 0.8},
            {80.0, -20.0, 20.0, 6.0, 1.0},    // the nucleus of the cell above
            {-20.0, 70.0, 35.0, 3.0, 0.6},
        };
        return s;
    }();
    return sample;
}

const SimMicroscopeRegion* SimMicroscopeSample::RegionAt(double xUm, double yUm) const {
    const SimMicroscopeRegion* found = nullptr;
    for (const SimMicroscopeRegion& r : Regions) {
        const double dx = xUm - r.XUm, dy = yUm - r.YUm;
        // There is no early exit, so a later region overwrites an earlier match and a nucleus
        // listed after its cell wins; a point exactly on the rim counts as inside.
        if (dx * dx + dy * dy <= r.RadiusUm * r.RadiusUm) found = &r;
    }
    return found;
}

double SimMicroscopeSample::BrightnessAt(double xUm, double yUm) const {
    const SimMicroscopeRegion* r = RegionAt(xUm, yUm);
    return r ? r->Brightness : BackgroundBrightness;
}

SimParameters SimMicroscopeSample::At(SimParameters base, double xUm, double yUm) const {
    if (const SimMicroscopeRegion* r = RegionAt(xUm, yUm)) {
        // Every component of `base` is replaced by one of amplitude 1.
        base.Sample.Components = {SimComponent{r->LifetimeNs, 1.0}};
        base.Counting.DetectionFraction *= r->Brightness;
    } else {
        base.Counting.DetectionFraction *= BackgroundBrightness;
    }
    return base;
}

} // namespace Sim
