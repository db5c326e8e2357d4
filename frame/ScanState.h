#pragma once
// Stop flags of the scans and host-driven runs. The card-driven scans test theirs at every
// card tick; the Stop command sets those of the host-driven runs, which poll them.
#include "Hook.h"

struct ScanState {
    // Card-driven scans.
    bool fStopMicroscopeScan = false;
    // Host-driven runs.
    bool fStopSteadyState = false, fStopGSS = false, fStopFRAP = false;
    // The temperature scan's prompt, added and deleted by the tree's commands (the scan's own
    // flags are its mode's).
    bool fTempScanPromptAdded = false;
    // The procedures of runs that others call.
    struct ScanHookGroup : HookGroup {
        ScanHookGroup() : HookGroup("AFMain.ScanHooks") {}
        Hook<void()> MicroscopeLibraryStop{this, "MicroscopeLibraryStop"};   // the microscope library's stop call
        // The MCS run's pulse train on the sync output between sweeps (counter 7), which the
        // focus scan runs to pulse the excitation; the scan goes without it while unset.
        Hook<void()> MCSStartSyncOutBetween{this, "MCSStartSyncOutBetween"};
        Hook<void()> MCSStopSyncOutBetween{this, "MCSStopSyncOutBetween"};
    };
    ScanHookGroup ScanHooks;
};
