#pragma once
// One trigger pulse of the simulated microscope stage: where the stage was when the pulse went
// out (micrometres over the slide) and when (the monotonic clock, ns). The stage gives a pulse
// at the start of every trigger distance of travel while its triggers are on; the hub TDC
// card's triggered acquisition closes one decay per pulse from these.
#include <QtGlobal>

namespace Sim {

struct SimStageTrigger {
    double XUm = 0.0, YUm = 0.0;
    qint64 AtNs = 0;
    // When the travel that gave the pulse ends (0: not known). The stage's trigger line is
    // active only while it travels, so a decay opened by a travel's last pulse ends with it.
    qint64 TravelEndNs = 0;
};

} // namespace Sim
