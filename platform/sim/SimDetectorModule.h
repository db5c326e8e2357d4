#pragma once
// The detector module on the hub (MRV-04, MR03) in front of the simulated photomultiplier: three
// digital potentiometers of 64 settings each, 1 the tube's high voltage, 2 the discriminator's
// threshold and 3 the constant-fraction discriminator's zero-crossing level. Each setting is a
// voltage on the scales the detector-module window shows by default (680-950 V, 5-280 mV,
// -7.5 to +7.5 mV). What they do to the counts:
//
// - Counting. The tube's gain, and so the mean height of one photon's pulse, goes as the high
//   voltage to the 7th power (ten dynodes). The heights of single-photon pulses scatter widely
//   about their mean (a gamma distribution of shape 2), and the discriminator counts only those
//   above its threshold. The count rate therefore rises with the high voltage towards a plateau
//   where nearly every pulse clears the threshold, and falls as the threshold rises. Every
//   detected photon is a pulse like any other: the sample's, the scatter's and the dark counts
//   all follow the same share.
// - Timing. The discriminator fires where the pulse's bipolar constant-fraction shape crosses
//   the zero-crossing level. At the optimum level that moment does not depend on the pulse's
//   height; away from it a pulse fires early or late by the level's offset over the pulse's
//   slope, which is proportional to its height. With heights as spread as a photomultiplier's,
//   the firing time walks from pulse to pulse: the instrument response widens in proportion to
//   the offset (more above the optimum than below it, where the bipolar shape is steeper) and
//   moves with it, and less so the larger the pulses are (a higher voltage). Added to the
//   response's own width in quadrature, the width against the setting is a smooth curve with
//   one clear minimum: what the detector-module scan of the zero crossing looks for.
//
// The settings' sample (section Simulation) is the one counted at the module's stored defaults,
// every wiper at 32, which is where the simulated module's zero crossing is at its optimum: the
// count factor is 1 and the response unchanged there, so an instrument whose module is never
// touched counts as it always did.
#include "SimParameters.h"

namespace Sim {

struct SimDetectorModule {
    static constexpr int Settings = 64;        // wiper values 0-63
    static constexpr int StoredDefault = 32;   // the value each wiper loads at power-on
    int HighVoltage = StoredDefault;           // potentiometer 1
    int Threshold = StoredDefault;             // potentiometer 2
    int ZeroCross = StoredDefault;             // potentiometer 3
    bool operator==(const SimDetectorModule&) const = default;
};

// The voltage of a wiper setting (clamped to 0-63) on each potentiometer's scale.
double DetectorHighVoltageV(int wiper);
double DetectorThresholdMv(int wiper);
double DetectorZeroCrossMv(int wiper);

// The share of the detected photons the discriminator counts under these settings, relative to
// the share at the stored defaults (1 there).
double DetectorCountFactor(const SimDetectorModule& module);

// The discriminator's timing walk: the width at half maximum it adds to the response (in
// quadrature) and how far it moves the response (later for a positive value); both 0 at the
// optimum zero crossing.
struct SimDetectorWalk {
    double FwhmNs = 0.0;
    double ShiftNs = 0.0;
};
SimDetectorWalk DetectorWalk(const SimDetectorModule& module);

// `base` as counted through the module: the detection fraction and the background scaled by
// the count factor, the response widened and moved by the walk, and the noise seeded apart for
// each setting (the same setting, the same noise).
SimParameters UnderDetector(SimParameters base, const SimDetectorModule& module);

} // namespace Sim
