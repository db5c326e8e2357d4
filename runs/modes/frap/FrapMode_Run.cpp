// The FRAP run: the parameters' dialog, then the run's steps (FrapRecoveryRun).
#include "FrapMode.h"
#include "FFRAPParams.h"
#include "FrapRecoveryRun.h"
#include "IInstrumentObjects.h"
#include "ITavorin.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanState.h"

// Starts a FRAP run. It refuses without a connected laser head and shows the parameters' dialog
// modally. Once the dialog is accepted, it clears the FRAP stop flag and goes through
// FrapRecoveryRun's steps in their fixed order. A refused step ends the run quietly, and a run
// that cannot begin gives back what HoldLaserAndMeters changed.
Mode::StartEnd FrapMode::Start() {
    ITavorin* laser = Context().Instruments().Tavorin();
    if (!laser || !laser->fConnected()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("No head connected"));
        return StartEnd::Full;
    }
    FFRAPParams params(*laser, Context().DialogOwner());
    const int shown = Ui::Prompt::Current().ShowModal(params);
    // Cancel, or closing the dialog, returns GiveStartBack instead of Full, and nothing of the run
    // is prepared.
    if (shown != QDialog::Accepted || params.Cancel()) return StartEnd::GiveStartBack;
    Context().Scans().fStopFRAP = false;
    StartFRAP();
    return StartEnd::Full;
}

void FrapMode::StartFRAP() {
    FrapRecoveryRun run(*this);
    if (!run.SelectItem()) return;
    if (!run.ReadSettings()) return;
    if (!run.ChooseSource()) return;
    run.PrepareInstruments();
    run.PrepareCurve();
    run.HoldLaserAndMeters();
    // A run that does not begin only gives back the laser and rate meters; it acquires, stores and
    // shows nothing.
    if (!run.Begin()) {
        run.GiveBack();
        return;
    }
    run.Acquire();
    // The end, also after Stop or an error.
    run.RestoreLaser();
    run.StoreCurve();
    run.End();
    run.ShowResults();
}
