#pragma once
// What the simulated sample sees of the instrument around it, for a simulated counting card or
// the counter board: the source that excites it (ISimSampleSurroundings::ActiveExcitation: its
// rate, its pulse width, or no source on at all), the light path through the optics to the
// detector (ISimSampleSurroundings::LightPath: the monochromators' wavelengths and bandpasses,
// the shutter) and how well the hub's focus lenses focus it (SimFocusPhysics), and the
// detector module's settings (ISimSampleSurroundings::DetectorModule). Apply() turns the
// settings' sample (section Simulation) into what is counted under that state: the source's
// pulses (none with no source on), the detection fraction scaled by the share of the sample's
// light that the path passes (Sim::SimEmission::Transmission, the model the spectrometer's
// detector channels count) and by the focus, and the counts and the response as the detector
// module's high voltage, threshold and zero crossing give them (Sim::UnderDetector).
//
// Usage (a simulated card, on every count):
//     if (m_setup.Changed()) m_instrument.reset();                 // a new set-up is a new instrument
//     if (!m_instrument) m_instrument = std::make_unique<Sim::SimInstrument>(m_setup.Apply(base));
//
// Without the window's answers installed (tests of a card alone) the state is neutral:
// the source is on at the settings' rate and the path passes the bands' peaks.
#include "ISimSampleSurroundings.h"
#include "SimDetectorModule.h"
#include "SimEmission.h"
#include "SimParameters.h"

class SimSetup {
public:
    struct State {
        ISimSampleSurroundings::Excitation Light;
        Sim::SimLightPath Path;
        double Focus = 1.0;   // the share of the sample's light the focus lenses pass
        Sim::SimConditions Conditions;   // the sample's temperature and turret position
        double Bleach = 1.0;   // the share of the sample's light that bleaching has left
        Sim::SimDetectorModule Detector{};   // the detector module's wiper settings
        bool operator==(const State&) const = default;
    };

    // The cards count on every call the program makes, so the instrument is asked again only
    // when this much of the clock has passed since the last time. The detector module's
    // settings, the turret position, the temperature and the polarisers are the exception,
    // asked on every call: a run changes them between acquisitions, and each acquisition must
    // count from its first moment under its own setting, its own sample and its own polariser.
    static constexpr qint64 RefreshNs = 100000000;

    // The state as the instrument holds it now (asked every time).
    static State Read();
    // `base` as the sample gives it under `state`, sanitised; `emission` gives the path's share.
    static Sim::SimParameters Apply(Sim::SimParameters base, const State& state, const Sim::SimEmission& emission,
                                    const Sim::SimSampleVariation& variation = {});

    // The state last read, read again when RefreshNs has passed (or the clock went back); the
    // detector module's settings, the turret position, the temperature and the polarisers as
    // they are now.
    const State& Now();
    // Reads the state when due (the detector module's settings, the turret position, the
    // temperature and the polarisers always) and tells whether it differs from the one read
    // before.
    bool Changed();
    // `base` under the present state, with the emission model of the settings.
    Sim::SimParameters Apply(const Sim::SimParameters& base);

private:
    State m_state;
    qint64 m_readAtNs = 0;
    bool m_read = false;
};
