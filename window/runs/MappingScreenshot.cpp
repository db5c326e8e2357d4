#include "MappingScreenshot.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "FMicroScanWizard.h"
#include "IInstrumentObjects.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "Oculith3DMaps.h"
#include "OculithWindows.h"
#include "OculithPhotoView.h"
#include "ScriptedPrompt.h"
#include "SimOculith.h"
#include "VersionInfo.h"
#include <QDialog>
#include <QTemporaryDir>

namespace MappingScreenshot {

namespace {
SimOculith* SimulatedMicroscope(AFMain& w) {
    return w.Instruments ? dynamic_cast<SimOculith*>(w.Instruments->MicroscopeLibrary()) : nullptr;
}
} // namespace

void MapSlide(AFMain& w, int columns, int rows, Kind kind) {
    static QTemporaryDir folder;
    const bool rowByRow = kind == Kind::RowByRow;
    // Point by point is mapping mode 0; the chooser's FLIM, the row scan, is mapping mode 3.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                          rowByRow ? QStringLiteral("3") : QStringLiteral("0"));
    // The simulated stage sweeps at its speed: between rows it goes back at 100 um/s, not the
    // default 5, so the picture is taken in seconds.
    if (rowByRow)
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MaxSpeed"),
                              QStringLiteral("100"));
    w.MeasurementInit();
    const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::MicroTCSPCScan);
    mode->Init(rowByRow ? QStringLiteral("TCSPC FLIM") : QStringLiteral("TCSPC multi point Mapping"), 0);
    SimOculith* microscope = SimulatedMicroscope(w);
    if (!microscope) return;
    microscope->Script.GridColumns = columns;
    microscope->Script.GridRows = rows;
    // The anchor: the camera's photo of the slide around the stage.
    microscope->SelectAnchor(w.sCurrentPhotoFile, w.xAnchor, w.yAnchor);
    mode->InitMicroscopePhotoNode(w.sCurrentPhotoFile, 0, 0, 0);

    Ui::ScriptedPrompt prompt;
    const QString file =
        folder.filePath(rowByRow ? QStringLiteral("FLIM Measurement.evq") : QStringLiteral("MICROSCOPE Measurement.evq"));
    prompt.QueueModal([file, rowByRow](QDialog& d) {
        auto& wizard = dynamic_cast<FMicroScanWizard&>(d);
        wizard.SetFileName(file);
        wizard.SetAcquirePrompt(false);
        // Point by point: the run time at each point; row by row: the dwell at each grid point.
        wizard.SetRTPresetDecay(rowByRow ? 0.5f : 1.0f);
        wizard.SetPeakPresetDecay(0);
        if (!rowByRow) wizard.SetProcLifetime(true);
        return int(QDialog::Accepted);
    });
    for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->ItemClick(w.TreeModel->HandleByKey(QStringLiteral("MicroscopeScan")), false);   // returns when the map is done
    if (const qint32 maps = w.TreeModel->HandleByKey(QStringLiteral("2DMAPS"))) mode->ItemClick(maps, false);
}

QWidget* Map2DView(AFMain& w) {
    SimOculith* microscope = SimulatedMicroscope(w);
    return microscope && microscope->Windows() ? microscope->Windows()->Map2D() : nullptr;
}

} // namespace MappingScreenshot
