#pragma once
// Stop flags of the scans and host-driven runs. The card-driven scans test theirs at every
// card tick; the Stop command sets those of the host-driven runs, which poll them.

struct ScanState {
    // Card-driven scans.
    bool fStopMicroscopeScan = false;
    // Host-driven runs.
    bool fStopSteadyState = false, fStopGSS = false, fStopFRAP = false;
    // The temperature scan's prompt, added and deleted by the tree's commands (the scan's own
    // flags are its mode's).
    bool fTempScanPromptAdded = false;
};
