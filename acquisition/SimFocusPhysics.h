#pragma once
// The simulated hub's focus lenses and the simulated sample: the hub fits the mounts listed in
// Simulation FocusMounts ("1,2": excitation and emission 1; none by default) at their bus
// addresses, and tells the sample where each one is after every move or homing, so the count
// rate of every simulated counting source (the hub TDC card's rate meters and histogram, the
// counter board's inputs) peaks where the lenses focus (Sim::SimFocusFrom gives the keys).
#include <QtGlobal>

class SimHubModel;

namespace SimFocusPhysics {

// The bus address of a focus mount (1 ex, 2 em1, 3 em2, 4 ex2); 0 for another number.
quint8 MountAddress(qint32 mount);
// The mount at a bus address, 0 when none is there.
qint32 MountAt(quint8 address);

// Fits the configured mounts to the hub and follows their moves (steps become percent of the
// travel in KVHub\Focus MaxSteps, 950 by default). Forgets the positions a previous hub reported.
void FollowHub(SimHubModel& hub);

// The share of the sample's light that the focus lenses pass now (1 with no mount known).
double SampleFactor();

} // namespace SimFocusPhysics
