#pragma once
// The spectrometer optics over the simulated spectrometer: the demonstration library compiled
// into the program (resources/quorvane), paced by the program's clock, whose detector channels
// count the simulated sample's emission (settings section `Simulation`, Sim::SimEmission) along
// the light path the chosen configuration's monochromators hold at the start of each
// acquisition (wavelengths, slit widths, shutters): the S and T channels the sample's
// emission, the R channel the lamp.
#include "CQV.h"
#include "SimEmission.h"
#include <memory>

namespace Quorvane {
class SimQuorvaneLibrary;
}
class CRQConfig;

namespace SimQV {

// The emission model from the settings section `Simulation`.
Sim::SimEmission EmissionFromSettings();
// The light path the library's monochromators hold in the roles of the configuration: the
// excitation monochromator, the first emission monochromator there is, their shutters.
Sim::SimLightPath HeldPath(const Quorvane::SimQuorvaneLibrary& library, const CRQConfig& config);
// Makes every detector channel of the library count `model` through the roles of the global
// CRQConfig (a channel asked before a configuration was chosen keeps its fixed signal).
void InstallEmission(Quorvane::SimQuorvaneLibrary& library, const Sim::SimEmission& model);
// The optics over the demonstration library, with the emission installed. links.Library is
// replaced by that library.
std::unique_ptr<CQV> Make(CQV::Surroundings links);

} // namespace SimQV
