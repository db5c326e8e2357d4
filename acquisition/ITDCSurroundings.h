#pragma once
// What the hub TDC card's driver reads of the rest of the instrument: the pulsed laser's
// prescale (to fold a divided clock back into one period), the phosphorescence light source
// (the trigger window of the long ranges), the spectrometer optics (the phosphorimeter mirror
// when it is switched there), the time calibration shown in the window, the splash window's
// label and the graph's X range; and what every simulated counting card's sample sees (the
// exciting light and the light path, SimSetup). Those objects live above the acquisition
// layer, so the main window installs an adapter; without one the card sees no laser, no light
// source and no optics.
#include "SimConditions.h"
#include "SimDetectorModule.h"
#include "SimEmission.h"
#include "SimStageTrigger.h"
#include <QString>
#include <QtGlobal>
#include <vector>

class ITDCSurroundings {
public:
    // The pulsed laser's clock division and where its periods lie in the histogram.
    struct LaserPrescale {
        bool Connected = false;
        qint32 ClockDiv = 1;
        double PrescaleStartNs = 0.0;
        qint32 PrescaleNumRanges = 1;
        double RepetitionRate = 0.0;   // Hz
    };
    // The phosphorescence light source's trigger settings.
    struct PhosSource {
        bool Present = false;
        bool Mastermode = false;
        QString TriggerCon;            // "Source (StartB)" triggers from start B
        double Delay = 0.0;            // percent of the range
        double Duration = 0.0;         // percent of the range (0 means 2)
        double MaxRate = 0.0;          // Hz, 0 = no limit
        QString Source;                // "PhosLamp" for the lamp
    };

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

    virtual ~ITDCSurroundings() = default;
    virtual LaserPrescale Laser() = 0;
    // Read by the simulated card's physics on every count, so it must not count itself (no
    // rate meter). Without an answer the simulation uses its own settings.
    virtual Excitation ActiveExcitation() { return {}; }
    // The light path through the optics now (the excitation and emission monochromators'
    // wavelengths and bandpasses, the shutter), read like the excitation. Without an answer the
    // path passes the sample's light as at its bands' peaks.
    virtual Sim::SimLightPath LightPath() { return {}; }
    // Where the sample is: the temperature the controller last read and the sample turret's
    // position, read like the excitation (no device is asked). Without an answer the sample
    // is as its settings give it.
    virtual Sim::SimConditions SampleConditions() { return {}; }
    // The detector module's potentiometer settings as the hub last set or read them, a setting
    // the program has not touched at the value the module loads at power-on; read on every
    // count, so no device is asked. Without an answer the module is at those stored defaults.
    virtual Sim::SimDetectorModule DetectorModule() { return {}; }
    virtual PhosSource LightSource() = 0;
    // ns per displayed channel (the window's time-calibration value, refreshed by the call).
    virtual double NsPerChannel() = 0;
    // The spectrometer optics: whether they exist, whether the phosphorimeter mirror is
    // switched through them, the lamp mirror and a mirror's position.
    virtual bool OpticsPresent() = 0;
    virtual bool MirrorThroughSpectrometer() = 0;
    virtual void SetPhosLampIn(bool in) = 0;
    virtual qint32 MirrorPosition(qint32 device, qint32 location) = 0;
    // The splash window's label during the start-up.
    virtual void SetSplashLabel(const QString& text) = 0;
    // The graph's X range and the information bar after it changed.
    virtual void SetXAxisRange(double minimum, double maximum) = 0;
    virtual void UpdateInfoBar() = 0;
    // The trigger pulses the microscope stage gave since the last call (the simulated
    // microscope's; none without one): the triggered acquisition's decays close on them.
    virtual std::vector<Sim::SimStageTrigger> StageTriggers() { return {}; }

    // The installed adapter (nullptr: none).
    static ITDCSurroundings* Current();
    static void Install(ITDCSurroundings* surroundings);
};
