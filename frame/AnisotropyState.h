#pragma once
// The anisotropy runs' flags that the window and its commands share.

struct AnisotropyState {
    bool fAniDecayRunning = false;  // an anisotropy decay run is going
    bool fAniGFRunning = false;     // an anisotropy G-factor run is going
    bool fAniAbort = false;         // stop request, tested at every card tick
    bool fAniFinish = false;        // the Finish command: end the run after this step
    bool fAniComputed = false;
};
