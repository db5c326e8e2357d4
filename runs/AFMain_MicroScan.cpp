#include "AFMain_MicroScan.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ICelvista.h"
#include "IInstrumentObjects.h"
#include "MGlobals.h"
#include "MicroScanDocument.h"
#include <QToolBar>

MicroScanDocument& WindowMicroScan(AFMain& w) {
    if (!w.MicroScanDocumentObject) {
        MicroScanDocument::Surroundings s;
        s.Library = [&w]() -> Oculith* { return w.Instruments ? w.Instruments->MicroscopeLibrary() : nullptr; };
        s.ClearAllPlots = [&w] { w.ClearAllPlots(); };
        s.AddActivePlot = [&w] { w.AddActivePlot(); };
        s.FixYLog = [&w] { w.FixYLog(); };
        s.ZoomFull = [&w](qint32 n) { w.ZoomFull(n); };
        s.InitMicroscopeScanning = [&w] {
            if (w.HardwareClickHooks.InitMicroscopeScanning) w.HardwareClickHooks.InitMicroscopeScanning();
        };
        s.TreeItemRightClick = [&w](qint32 h) { w.TreeItemRightClick(h); };
        s.SendWindowBehind = [&w] { w.lower(); };
        s.UnloadVideoForm = [&w] {
            if (ICelvista* raman = w.Instruments ? w.Instruments->Celvista() : nullptr) raman->UnloadVideoForm();
        };
        w.MicroScanDocumentObject = std::make_shared<MicroScanDocument>(WindowModeContext(w), std::move(s));
    }
    return *w.MicroScanDocumentObject;
}

void WireMicroScanDocument(AFMain& w) {
    w.SelectionHooks.MicroScan_CloseFile = [&w] { return WindowMicroScan(w).File.MicroScan_CloseFile(); };
    w.SelectionHooks.MicroScan_OpenFile = [&w] { WindowMicroScan(w).File.MicroScan_OpenFile(MGlobals::CurrentMode); };
    w.SelectionHooks.KillAllPhotoFiles = [&w] { WindowMicroScan(w).KillAllPhotoFiles(); };
    w.SaveHooks.MicroScanFileOpen = [&w] { return WindowMicroScan(w).File.IsOpen(); };
    w.SaveHooks.CompressMicroScanFile = [&w] { return WindowMicroScan(w).SaveCompressedCopy(); };
}

void SetWindowToolBarEnabled(AFMain& w, bool enabled) {
    if (QWidget* bar = w.menuWidget()) bar->setEnabled(enabled);
    for (QToolBar* tb : w.findChildren<QToolBar*>()) tb->setEnabled(enabled);
}
