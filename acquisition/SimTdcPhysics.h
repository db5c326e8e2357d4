#pragma once
// The simulated hub TDC card counts what the simulated instrument measures: a sample behind
// the instrument response, counted per elapsed time with pile-up and dead time. The sample and
// the counting chain come from the settings of section Simulation (keys such as Lifetime1Ns,
// DetectionFraction, RepetitionHz; see Sim::SimParametersFrom), so a user or a demonstration
// chooses what the card sees. The time range follows the card's: the card's 4096 channels at
// the present range's width. What the instrument around the sample holds comes from SimSetup:
// the active source's repetition rate, and so the period the decay folds into, and its pulse
// width as the response's width (no pulses and only the detector's background with every
// source off); the share of the sample's light the optics pass (the monochromators'
// wavelengths and bandpasses, the shutter); the focus lenses. A change rebuilds the
// instrument. With a divided clock the card's sync comes every D-th pulse: the rate meters
// count the divided sync, and each count lands after one of the D pulses, so the histogram
// holds D periods.
#include "SimTdcServer.h"
#include <functional>

namespace SimTdcPhysics {

inline const QString SettingsSection = QStringLiteral("Simulation");

// A counts source for SimTdcServer driven by one simulated instrument.
SimTdcServer::CountsSource InstrumentSource();

// What the triggered acquisition's decays hold at a stage position: the same instrument with
// the slide's region there (the settings' sample elsewhere), its shape at low rates and the
// counts it stores per second; the source and the focus are read as for the histogram, the
// light path is the microscope's own (no spectrometer shutter or monochromators in it).
SimTriggeredAcquisition::SampleSource TriggeredSample();

// The trigger pulses of the microscope stage, as the window's surroundings hand them over.
SimTriggeredAcquisition::TriggerFeed StageTriggers();

// What a counter board's rate inputs see of the same instrument, in counts per second by input
// code: rate channel 1's input the excitation pulses (the starts), channel 2's the detected
// photons (the stops), channel 3's the events timed inside the range (the hits); 0 on any other
// input. Measured afresh when asked more than a tenth of a second after the last time, so the
// rates follow the settings and the set-up around the sample (SimSetup).
std::function<double(quint32 input)> CounterBoardRates();

// What the counter board's MCS counting input (its counters' own source, 51580) sees of the
// same sample in one sweep that starts with an excitation pulse (Sim::SweepExpectedCounts:
// the fast decay, the long-lived emission, the background); empty for any other input. The
// set-up around the sample is read again a tenth of a second after the last time.
std::function<std::vector<double>(quint32 input, double channelNs, int channels)> CounterBoardSweeps();

} // namespace SimTdcPhysics
