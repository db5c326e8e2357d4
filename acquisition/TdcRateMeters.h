#pragma once
// The hub TDC card's rate meters by number, as its server's ReadRate and CDAQCard::GetRatemeter
// take them. Every reader (the rate bar and window, the stall test, the steady-state, FRAP and
// focus-scan counts) and the simulated card use these, so they cannot disagree on which meter
// holds which rate.
#include <QtGlobal>

namespace TdcRateMeter {

constexpr qint16 Sync = 0;     // start A: the excitation's sync pulses (the rate bar's "Start Rate")
constexpr qint16 StartB = 1;   // start B, the second start input ("Aux. 1")
constexpr qint16 Stop = 2;     // stop 1: every photon the detector gives ("Stop Rate")
constexpr qint16 Aux = 3;      // the auxiliary input ("Aux. 2")
constexpr qint16 Hits = 4;     // the events timed inside the range, the ones stored ("Hit Rate")

} // namespace TdcRateMeter
