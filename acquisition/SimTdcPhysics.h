#pragma once
// The simulated hub TDC card counts what the simulated instrument measures: a sample behind
// the instrument response, counted per elapsed time with pile-up and dead time. The sample and
// the counting chain come from the settings of section Simulation (keys such as Lifetime1Ns,
// DetectionFraction, RepetitionHz; see Sim::SimParametersFrom), so a user or a demonstration
// chooses what the card sees. The time range follows the card's: the card's 4096 channels at
// the present range's width. The excitation follows the instrument's active source (the
// surroundings' ActiveExcitation): its repetition rate, and so the period the decay folds
// into, and its pulse width as the response's width; a change rebuilds the instrument. With
// a divided clock the card's sync comes every D-th pulse: the rate meters count the divided
// sync, and each count lands after one of the D pulses, so the histogram holds D periods.
// The sample's light is as well focused as the simulated hub's focus lenses make it
// (SimFocusPhysics): a move of a lens changes the count rate.
#include "SimTdcServer.h"
#include <functional>

namespace SimTdcPhysics {

inline const QString SettingsSection = QStringLiteral("Simulation");

// A counts source for SimTdcServer driven by one simulated instrument.
SimTdcServer::CountsSource InstrumentSource();

// What a counter board's rate inputs see of the same instrument, in counts per second by input
// code: rate channel 1's input the excitation pulses (the starts), channel 2's the detected
// photons (the stops), channel 3's the events timed inside the range (the hits); 0 on any other
// input. Measured afresh when asked more than a tenth of a second after the last time, so the
// rates follow the settings and the exciting source.
std::function<double(quint32 input)> CounterBoardRates();

} // namespace SimTdcPhysics
