#pragma once
// The light path through the instrument's optics as the device registry (CDevices) holds it,
// for the simulated sample (Sim::SimLightPath, counted by Sim::SimEmission): the excitation
// monochromator (device function 1) and the first emission monochromator there is (2, else 3),
// each with its wavelength and, where it has slits, its bandpass; the shutter closed when the
// shutter of any of them reads closed. A monochromator that is not registered is left out (it
// passes its band's peak), and so is the bandpass of one without slits and the shutter of a
// carrier without one (the motor box). The excitation polariser (4) and the first emission
// polariser (5) give their angles while they are in the beam.
#include "SimEmission.h"
#include <optional>

class IDevices;

namespace SampleLightPath {
Sim::SimLightPath Read(IDevices& devices);

// The two polarisers alone, each angle while it is in the beam (read on every count).
struct Polarisers {
    std::optional<double> ExcitationDeg, EmissionDeg;
};
Polarisers ReadPolarisers(IDevices& devices);
}
