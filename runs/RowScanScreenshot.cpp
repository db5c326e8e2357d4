/*
 * Drives a row-scan FLIM map from start to finish for the screenshot tool. MapSlideRowByRow resets
 * the measurement, builds the microscope mapping mode, sizes the simulated microscope's grid and
 * queues scripted answers for the wizard and the message boxes. It then clicks the scan node,
 * which returns only after the run. Map2DView afterwards picks up the map window that the run
 * left.
 */
#include "RowScanScreenshot.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "FMicroScanWizard.h"
#include "IInstrumentObjects.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "Oculith3DMaps.h"
#include "OculithPhotoView.h"
#include "OculithWindows.h"
#include "ScriptedPrompt.h"
#include "SimOculith.h"
#include <QDialog>
#include <QTemporaryDir>

namespace RowScanScreenshot {

namespace {
// Null when no instruments are loaded or the microscope library is not the simulated one; both
// callers stop on null.
SimOculith* RowScanShotMicroscope(AFMain& w) {
    return w.Instruments ? dynamic_cast<SimOculith*>(w.Instruments->MicroscopeLibrary()) : nullptr;
}
} // namespace

void MapSlideRowByRow(AFMain& w, int columns, int rows) {
    // Static so the scan file outlives this call, because the tree opens it afterwards; the folder
    // is removed only when the static is destroyed at program exit.
    static QTemporaryDir folder;
    w.MeasurementInit();
    MGlobals::CurrentMode = MGlobals::EMode::MicroTCSPCScan;
    const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::MicroTCSPCScan);
    // The chooser's FLIM: the row scan (mapping mode 3).
    mode->Init(QStringLiteral("TCSPC FLIM"), 0);
    SimOculith* microscope = RowScanShotMicroscope(w);
    if (!microscope) return;
    microscope->Script.GridColumns = columns;
    microscope->Script.GridRows = rows;
    microscope->SelectAnchor(w.sCurrentPhotoFile, w.xAnchor, w.yAnchor);
    mode->InitMicroscopePhotoNode(w.sCurrentPhotoFile, 0, 0, 0);

    Ui::ScriptedPrompt prompt;
    const QString file = folder.filePath(QStringLiteral("FLIM Measurement.evq"));
    prompt.QueueModal([file](QDialog& d) {
        auto& wizard = dynamic_cast<FMicroScanWizard&>(d);
        wizard.SetFileName(file);
        wizard.SetAcquirePrompt(false);
        wizard.SetRTPresetDecay(0.5f);   // the dwell at each grid point
        wizard.SetPeakPresetDecay(0);
        return int(QDialog::Accepted);
    });
    for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
    // Returns when the map is done and shown.
    mode->ItemClick(w.TreeModel->HandleByKey(QStringLiteral("MicroscopeScan")), false);
    // A zero handle means no 2DMAPS node was created, so no map is opened.
    if (const qint32 maps = w.TreeModel->HandleByKey(QStringLiteral("2DMAPS"))) mode->ItemClick(maps, false);
}

QWidget* Map2DView(AFMain& w) {
    SimOculith* microscope = RowScanShotMicroscope(w);
    return microscope && microscope->Windows() ? microscope->Windows()->Map2D() : nullptr;
}

} // namespace RowScanScreenshot
