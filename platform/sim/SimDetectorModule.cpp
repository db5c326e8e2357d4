#include "SimDetectorModule.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Sim {

namespace {

// The potentiometers' scales: the lowest value and the span over the 63 steps.
constexpr double kHighVoltageLowV = 680.0, kHighVoltageSpanV = 270.0;
constexpr double kThresholdLowMv = 5.0, kThresholdSpanMv = 275.0;
constexpr double kZeroCrossLowMv = -7.5, kZeroCrossSpanMv = 15.0;
// The tube's gain goes as the voltage to this power.
constexpr double kGainExponent = 7.0;
// The mean height of one photon's pulse at the default high voltage: at the default threshold
// the discriminator counts about 70 % of the pulses.
constexpr double kMeanPulseAtDefaultMv = 264.0;
// The walk per millivolt of zero-crossing offset at the default high voltage: the width it adds
// above and below the optimum, and how far it moves the response.
constexpr double kWalkAboveNsPerMv = 0.47;
constexpr double kWalkBelowNsPerMv = 0.33;
constexpr double kShiftNsPerMv = 0.1;

constexpr int kDetectorSettings = SimDetectorModule::Settings;

int DetectorWiper(int w) { return std::clamp(w, 0, kDetectorSettings - 1); }
double DetectorStep(int w) { return static_cast<double>(DetectorWiper(w)) / (kDetectorSettings - 1); }

// The mean pulse height at a high voltage setting.
double DetectorMeanPulseMv(int highVoltage) {
    const double ratio = DetectorHighVoltageV(highVoltage) / DetectorHighVoltageV(SimDetectorModule::StoredDefault);
    return kMeanPulseAtDefaultMv * std::pow(ratio, kGainExponent);
}

// The share of pulses above the threshold: the survival of a gamma distribution of shape 2 with
// that mean, exp(-x) (1 + x) at x = 2 threshold / mean.
double DetectorCountedShare(int highVoltage, int threshold) {
    const double x = 2.0 * DetectorThresholdMv(threshold) / DetectorMeanPulseMv(highVoltage);
    return std::exp(-x) * (1.0 + x);
}

} // namespace

double DetectorHighVoltageV(int wiper) { return kHighVoltageLowV + kHighVoltageSpanV * DetectorStep(wiper); }
double DetectorThresholdMv(int wiper) { return kThresholdLowMv + kThresholdSpanMv * DetectorStep(wiper); }
double DetectorZeroCrossMv(int wiper) { return kZeroCrossLowMv + kZeroCrossSpanMv * DetectorStep(wiper); }

double DetectorCountFactor(const SimDetectorModule& module) {
    constexpr int d = SimDetectorModule::StoredDefault;
    return DetectorCountedShare(module.HighVoltage, module.Threshold) / DetectorCountedShare(d, d);
}

SimDetectorWalk DetectorWalk(const SimDetectorModule& module) {
    const double offsetMv = DetectorZeroCrossMv(module.ZeroCross) - DetectorZeroCrossMv(SimDetectorModule::StoredDefault);
    // The slope at the crossing grows with the pulse height, so larger pulses walk less.
    const double smaller = kMeanPulseAtDefaultMv / DetectorMeanPulseMv(module.HighVoltage);
    SimDetectorWalk walk;
    walk.FwhmNs = std::abs(offsetMv) * (offsetMv > 0.0 ? kWalkAboveNsPerMv : kWalkBelowNsPerMv) * smaller;
    walk.ShiftNs = offsetMv * kShiftNsPerMv * smaller;
    return walk;
}

SimParameters UnderDetector(SimParameters base, const SimDetectorModule& module) {
    if (module == SimDetectorModule{}) return base;
    const double factor = DetectorCountFactor(module);
    base.Counting.DetectionFraction *= factor;
    base.Sample.BackgroundCps *= factor;
    const SimDetectorWalk walk = DetectorWalk(module);
    base.Response.FwhmNs = std::hypot(base.Response.FwhmNs, walk.FwhmNs);
    base.Response.PositionNs += walk.ShiftNs;
    // Each setting counts photons of its own: a scan that steps through the settings draws
    // independent noise at every step, not the same draws reshaped (which would make the
    // results move in plateaus and jumps).
    const auto setting = static_cast<std::uint64_t>(
        DetectorWiper(module.HighVoltage) +
        kDetectorSettings * (DetectorWiper(module.Threshold) + kDetectorSettings * DetectorWiper(module.ZeroCross)));
    base.Seed ^= (setting + 1) * 0x9E3779B97F4A7C15ull;
    return base;
}

} // namespace Sim
