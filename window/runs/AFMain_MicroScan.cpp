/*
 * Builds the window's one microscope scan document on first use and keeps it in
 * MicroScanDocumentObject, so every later call returns the same object. Each of the document's
 * surroundings is a lambda over the window. The mapping calls go to the present mode only when
 * that mode's row says it scans.
 */
#include "AFMain_MicroScan.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ICelvista.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Mode.h"
#include "MicroScanDocument.h"
#include "ModeContext.h"
#include <QToolBar>

namespace {

// The present mode when its row says it maps the sample (held while its procedure runs: a
// mapping may rebuild the measurement).
std::shared_ptr<Mode> MicroScanMappingMode(AFMain& w) {
    // ActiveMode may build the mode object first. A null object also falls through to the warning,
    // which then logs mode 0's number from PresentRow.
    std::shared_ptr<Mode> mode = ActiveMode(w);
    if (mode && PresentRow(w).Scope == ModeRow::Microscope::Scanning) return mode;
    MDebug::LogMessage(QStringLiteral("AFMain.MicroScan: mode ") + QString::number(PresentRow(w).Number) +
                           QStringLiteral(" is not a mapping mode"),
                       MDebug::Warning);
    return nullptr;
}

} // namespace

void MicroScanInitMapping(AFMain& w) {
    if (std::shared_ptr<Mode> m = MicroScanMappingMode(w)) m->InitMicroscopeScanning();
}

MicroScanDocument& WindowMicroScan(AFMain& w) {
    // Made only on the first call; later calls, including those from the lambdas below, get this
    // same document.
    if (!w.MicroScanDocumentObject) {
        MicroScanDocument::Surroundings s;
        s.CurrentRow = [&w] { return &PresentRow(w); };
        s.Library = [&w]() -> Oculith* { return w.Instruments ? w.Instruments->MicroscopeLibrary() : nullptr; };
        s.ClearAllPlots = [&w] { w.ClearAllPlots(); };
        s.AddActivePlot = [&w] { w.AddActivePlot(); };
        s.FixYLog = [&w] { w.FixYLog(); };
        s.ZoomFull = [&w](qint32 n) { w.ZoomFull(n); };
        s.Panel1Text = [&w] { return WindowModeContext(w).StatusText(); };
        s.InitMicroscopeScanning = [&w] { MicroScanInitMapping(w); };
        s.StartMicroscopeScanning = [&w] {
            if (std::shared_ptr<Mode> m = MicroScanMappingMode(w)) m->StartMicroscopeScanning();
        };
        s.StartMicroscopeScanningSequentialTriggeredDecays = [&w](qint32 mapping) {
            if (std::shared_ptr<Mode> m = MicroScanMappingMode(w)) m->StartMicroscopeScanningSequentialTriggeredDecays(mapping);
        };
        s.TreeItemRightClick = [&w](qint32 h) { w.TreeItemRightClick(h); };
        s.SendWindowBehind = [&w] { w.lower(); };
        // With no instruments object, or no device behind Celvista(), nothing is unloaded.
        s.UnloadVideoForm = [&w] {
            if (ICelvista* raman = w.Instruments ? w.Instruments->Celvista() : nullptr) raman->UnloadVideoForm();
        };
        w.MicroScanDocumentObject = std::make_shared<MicroScanDocument>(WindowModeContext(w), std::move(s));
    }
    return *w.MicroScanDocumentObject;
}

void SetWindowToolBarEnabled(AFMain& w, bool enabled) {
    // The menu widget and each toolbar are set one by one. findChildren searches recursively, so
    // toolbars nested deeper in the window are included.
    if (QWidget* bar = w.menuWidget()) bar->setEnabled(enabled);
    for (QToolBar* tb : w.findChildren<QToolBar*>()) tb->setEnabled(enabled);
}
