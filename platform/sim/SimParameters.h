#pragma once
// What the simulated instrument measures and how it counts: the sample, the instrument
// response and the counting chain. The defaults are a demonstration sample that any simulated
// card shows out of the box: a 4 ns single-exponential decay behind a 200 ps response, excited
// at 1 MHz with 1 % of the pulses giving a photon (about 1e4 counts/s), on a 50 ns range of
// 4096 channels.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace Sim {

// One exponential of the decay. The amplitude is the pre-exponential factor (the component's
// height at time 0), so a component's share of the photons is Amplitude * LifetimeNs over the
// sum of those products.
struct SimComponent {
    double LifetimeNs = 4.0;
    double Amplitude = 1.0;
};

struct SimSample {
    std::vector<SimComponent> Components = std::vector<SimComponent>(1);   // one to three are used
    double ScatterFraction = 0.0;    // share of the sample's photons that follow the response itself
    double BackgroundCps = 0.0;      // counts per second spread evenly over the time range
    // Above 0 the sample is a marker comb, as used to calibrate the time axis: narrow peaks of
    // the response's shape every CombPeriodNs across the range (the first at the response's
    // position folded into one period), each with an equal share of the photons, in place of
    // the decay and scatter. 0: the decay.
    double CombPeriodNs = 0.0;
    // The long-lived (phosphorescence) emission after each pulse, microseconds to seconds. Only
    // the multichannel scalers see it (SweepExpectedCounts): a sweep that starts with a pulse
    // holds LongYield x DetectionFraction of its photons on average, decaying with
    // LongLifetimeUs. LongYield 0: none.
    double LongLifetimeUs = 100.0;
    double LongYield = 100.0;
    // The sample's rotation, seen through polarisers (SimPolarisation.h): the emission
    // anisotropy r(t) = InitialAnisotropy x exp(-t / RotationalCorrelationNs). 0 initial
    // anisotropy (the default) is an isotropic emitter: the polarisers change nothing.
    double RotationalCorrelationNs = 2.0;
    double InitialAnisotropy = 0.0;
    // The excited sample's relaxation (a solvent shell reorienting round it): it first emits
    // from its initial state and relaxes, with this time constant, into a relaxed state that
    // emits further to the red (SimEmission::RelaxedShiftNm), so the spectrum moves while the
    // decay goes on. Both states decay with the components' lifetimes. 0 (the default): one
    // emitting state, the spectrum does not move.
    double RelaxationNs = 0.0;
};

// How much of each state's emission the detection passes at the emission monochromator's
// wavelength, relative to each state's band peak (SimSetup sets them from the light path).
// Only a relaxing sample (SimSample::RelaxationNs above 0) tells its states apart.
struct SimStateBands {
    double Initial = 1.0;
    double Relaxed = 1.0;
};

// The polarisers in the light path (angles in degrees from vertical: 0 vertical, 90
// horizontal; none: that polariser is out of the beam) and how much better or worse the
// detection passes horizontally polarised emission than vertical (the instrument's G factor,
// HH / HV, for an ideal sample).
struct SimPolarisers {
    bool ExcitationIn = false, EmissionIn = false;
    double ExcitationDeg = 0.0, EmissionDeg = 0.0;
    double HorizontalSensitivity = 1.0;
};

// The instrument response: a Gaussian of the given width at half maximum, of which a fraction
// carries an exponential tail (the Gaussian convolved with exp(-t / TailNs)). PositionNs is the
// Gaussian's centre on the time axis, measured from the start of the range.
struct SimResponse {
    double FwhmNs = 0.2;
    double TailFraction = 0.0;
    double TailNs = 0.5;
    double PositionNs = 5.0;
};

// The excitation and the counting electronics.
struct SimCounting {
    // False: no source excites the sample, so there are no pulses: no sync, nothing is timed,
    // and the detector counts its background alone.
    bool SourceOn = true;
    double RepetitionHz = 1e6;       // excitation pulses per second (the sync rate)
    double DetectionFraction = 0.01; // mean detected photons per pulse; count rate = rate x this
    double DeadTimeNs = 100.0;       // after every stored event nothing is timed for this long
    double RangeNs = 50.0;           // the timed range (the TAC range)
    int Channels = 4096;             // channel width = RangeNs / Channels
    bool Saturate16Bit = false;      // a channel stops at 65535
    bool ReverseTime = false;        // channel j is stored as Channels - 1 - j
};

struct SimParameters {
    SimSample Sample;
    SimResponse Response;
    SimCounting Counting;
    SimPolarisers Polarisers;
    SimStateBands Bands;
    std::uint64_t Seed = 0x4B657374726F7661ull;

    // A copy with every value brought into its working range: 1-3 components with positive
    // lifetimes and non-negative amplitudes (a sample without any becomes pure scatter),
    // fractions in [0, 1] (the detection fraction in [0, 20]), positive rate, range and
    // channels, non-negative widths, times and background.
    SimParameters Sanitised() const;
};

// Reads the parameters from a key/value source: `value(key, default)` returns the stored text
// or the default it was given. The caller decides where the keys live (a settings section, a
// test's map). Numbers are read in the C locale; a value that does not parse, or lies outside
// its working range, falls back to the default. Keys:
//   Lifetime1Ns..Lifetime3Ns (0 = no component; defaults 4, 0, 0), Amplitude1..Amplitude3 (1),
//   ScatterFraction (0), BackgroundCps (0), CombPeriodNs (0 = the decay, above 0 a marker comb),
//   LongLifetimeUs (100), LongYield (100),
//   IrfFwhmNs (0.2), IrfTailFraction (0), IrfTailNs (0.5), IrfPositionNs (5),
//   RepetitionHz (1e6), DetectionFraction (0.01), DeadTimeNs (100), RangeNs (50),
//   Channels (4096), Saturate16Bit (0/1, false/true; 0), ReverseTime (0), Seed (decimal or 0x hex),
//   RotationalCorrelationNs (2), InitialAnisotropy (0, -0.2 to 0.4), HorizontalSensitivity (1),
//   RelaxationNs (0 = no relaxation).
using SimValueSource = std::function<QString(const QString& key, const QString& defaultValue)>;
SimParameters SimParametersFrom(const SimValueSource& value);

} // namespace Sim
