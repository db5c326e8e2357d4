#include "IGatedCounterControls.h"
#include "SimGatedCounterControls.h"

namespace {
IGatedCounterControls* g_gatedControls = nullptr;
}

IGatedCounterControls& IGatedCounterControls::Current() {
    static SimGatedCounterControls simulated;
    return g_gatedControls ? *g_gatedControls : simulated;
}

void IGatedCounterControls::Install(IGatedCounterControls* controls) { g_gatedControls = controls; }
