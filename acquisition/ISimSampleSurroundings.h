#pragma once
// What every simulated counting card's sample sees of the instrument around it (SimSetup): the
// light exciting it, the light path through the optics, where the sample is, the detector
// module's settings and the microscope stage's trigger pulses. Those objects live above the
// acquisition layer and the simulated libraries are made deep inside the cards' drivers, so
// the main window installs its answers here for the simulated sample alone; without them every
// answer is the neutral one below (the simulation keeps its own settings).
#include "SimConditions.h"
#include "SimDetectorModule.h"
#include "SimEmission.h"
#include "SimStageTrigger.h"
#include <QtGlobal>
#include <optional>
#include <vector>

class ISimSampleSurroundings {
public:
    // The light that excites the sample now: the active source's repetition rate and pulse
    // width at half maximum (0: not known, the simulated instrument keeps its own).
    // ClockDiv: the card's sync sees every that-many-th pulse (a divided laser clock).
    // SourceOn False: the instrument's sources are all off, so nothing excites the sample and
    // no pulse reaches the card's start.
    struct Excitation {
        double RepetitionHz = 0.0;
        double PulseFwhmNs = 0.0;
        qint32 ClockDiv = 1;
        bool SourceOn = true;
        // The continuous lamp excites the sample (the steady-state scans): the detector sees
        // the sample's steady emission along the light path besides any pulsed source.
        bool LampOn = false;
        bool operator==(const Excitation&) const = default;
    };
    // The polarisers in the beam, degrees from vertical (none: out of the beam or not there),
    // as the light path gives them.
    struct PolariserAngles {
        std::optional<double> ExcitationDeg, EmissionDeg;
        bool operator==(const PolariserAngles&) const = default;
    };

    virtual ~ISimSampleSurroundings() = default;
    // Read by the simulated card's physics on every count, so it must not count itself (no
    // rate meter). Without an answer the simulation uses its own settings.
    virtual Excitation ActiveExcitation() { return {}; }
    // The light path through the optics now (the excitation and emission monochromators'
    // wavelengths and bandpasses, the shutter), read like the excitation. Without an answer the
    // path passes the sample's light as at its bands' peaks.
    virtual Sim::SimLightPath LightPath() { return {}; }
    // The light path's polarisers alone, read on every count like the sample's conditions: an
    // anisotropy run turns the emission polariser between acquisitions, and each acquisition
    // counts from its first moment under its own polariser. No device is asked. Without an
    // answer of its own, the light path's.
    virtual PolariserAngles Polarisers() {
        const Sim::SimLightPath path = LightPath();
        return {path.ExcitationPolariserDeg, path.EmissionPolariserDeg};
    }
    // Where the sample is: the temperature the controller last read and the sample turret's
    // position, read like the excitation (no device is asked). Without an answer the sample
    // is as its settings give it.
    virtual Sim::SimConditions SampleConditions() { return {}; }
    // The detector module's potentiometer settings as the hub last set or read them, a setting
    // the program has not touched at the value the module loads at power-on; read on every
    // count, so no device is asked. Without an answer the module is at those stored defaults.
    virtual Sim::SimDetectorModule DetectorModule() { return {}; }
    // The trigger pulses the microscope stage gave since the last call (the simulated
    // microscope's; none without one): the triggered acquisition's decays close on them.
    virtual std::vector<Sim::SimStageTrigger> StageTriggers() { return {}; }

    // What the simulated sample sees now (nullptr: nothing installed, every answer neutral).
    static ISimSampleSurroundings* Current();
    static void Install(ISimSampleSurroundings* surroundings);
};
