// The TRES scan: the prompts, one decay per wavelength, each written into the file as soon as
// it is acquired, and the three ways it ends (complete, stopped early, invalid); the steps are
// TresScanRun's.
#include "TresScanMode.h"
#include "TresScanRun.h"

void TresScanMode::StartTRESScan() {
    TresScanRun run(*this);
    if (!run.TakeWizard()) return;
    if (!run.Begin()) return;
    if (!run.CreateFile()) return;
    run.ShowProgress();
    run.SinglePrompt();
    run.ScanWavelengths();
    run.EndLoop();
    if (run.Invalid()) {
        run.EndInvalid();
        return;
    }
    run.Truncate();
    run.Display();
}
