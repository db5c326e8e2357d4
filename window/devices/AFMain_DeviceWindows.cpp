#include "AFMain_DeviceWindows.h"
#include "AFMain.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "FBrevita.h"
#include "FLightSource.h"
#include "FMRV.h"
#include "FMotorControl.h"
#include "FStirrers.h"
#include "FTACRange.h"
#include "FTavorin.h"
#include "FTurretControl.h"
#include "KestrovaApplication.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "TCalPanel.h"
#include "WindowInstruments.h"

namespace {

IKVHub* HubObject(const AFMain& w) { return w.Instruments ? w.Instruments->KVHub() : nullptr; }

// The program's own hub object, which the accessory windows drive; null for any other.
CKVHub* ProgramHub(const AFMain& w) { return dynamic_cast<CKVHub*>(HubObject(w)); }

ILightSource* LightSourceObject(const AFMain& w) { return w.Instruments ? w.Instruments->LightSource() : nullptr; }

// What the time-range window works with. The card type is left to the dialog (the configured
// one), as the load chose the time-range target from it.
TACRangeSurroundings TACRangeAround(AFMain& w) {
    TACRangeSurroundings around;
    around.Hub = HubObject(w);
    around.Laser = w.Instruments ? w.Instruments->Tavorin() : nullptr;
    around.LightSource = LightSourceObject(w);
    // The range just chosen is the range in use: the panel shows its entry, and its tip whether
    // it is calibrated.
    around.SetTCalPanel = [&w](const QString&) { TCalPanel::Show(w); };
    around.UpdateInfoBar = [&w] { w.UpdateInfoBar(); };
    around.ShowLightSourceForm = [&w](qint32 mode) { FLightSource::ShowForm(mode, LightSourceObject(w), &w); };
    around.Target = TimeRange(w);
    return around;
}

// An instrument's window, modal through the prompt. Each of its entries (a button, a key) is
// one action of the settings, written once as it ends: Find Home's position and reference, a
// test run's hundred moves, an Apply's drives, and any button the window gains later alike.
void ShowDeviceWindow(QDialog& dialog) {
    KestrovaApplication::TakeEntriesAsActions(&dialog);
    Ui::Prompt::Current().ShowModal(dialog);
}

} // namespace

namespace DeviceWindows {

void ShowMotorControl(AFMain& w, qint32 panel) {
    MotorControlSurroundings around;
    around.Devices = &Devices(w);
    around.QV = QV(w);
    around.Celvista = Celvista(w);
    around.Hub = HubObject(w);
    if (CKVHub* hub = ProgramHub(w)) {
        around.SetFocusPos = [hub](qint32 mount, qint32 percent) { hub->SetFocusPos(mount, percent); };
        around.FocusCalibrate = [hub](qint32 mount) { return hub->FocusCalibrate(mount); };
    }
    around.UpdateHardwareTree = [&w] { w.UpdateHardwareTree(); };
    FMotorControl dialog(around, panel, &w);
    ShowDeviceWindow(dialog);
}

void ShowMRV(AFMain& w) {
    CKVHub* hub = ProgramHub(w);
    if (!hub) return;
    FMRV dialog(*hub, FMRV::Module::MRV, &w);
    ShowDeviceWindow(dialog);
}

void ShowStirrers(AFMain& w) {
    CKVHub* hub = ProgramHub(w);
    if (!hub) return;
    FStirrers dialog(*hub, &w);
    ShowDeviceWindow(dialog);
}

qint32 ShowTurretControl(AFMain& w) {
    TurretSurroundings around;
    around.Devices = w.Instruments ? w.Instruments->Devices() : nullptr;
    around.SetFindOptoDirFlag = [&w] {
        if (CKVHub* hub = ProgramHub(w)) hub->SetFindOptoDirFlag();
    };
    around.UpdateHardwareTree = [&w] { w.UpdateHardwareTree(); };
    FTurretControl dialog(around, &w);
    ShowDeviceWindow(dialog);
    return dialog.Cancel() ? 0 : dialog.NewPos();
}

void ShowBrevita(AFMain& w, qint32 focusOn) {
    BrevitaSurroundings around;
    around.Hub = HubObject(w);
    around.UpdateHardwareTree = [&w] { w.UpdateHardwareTree(); };
    FBrevita dialog(around, &w);
    dialog.SetFocusOn(focusOn);
    ShowDeviceWindow(dialog);
}

void ShowTavorin(AFMain& w) {
    TavorinWindowSurroundings around;
    around.Laser = w.Instruments ? w.Instruments->Tavorin() : nullptr;
    around.Hub = HubObject(w);
    around.Range = TimeRange(w);
    around.NsPerChannel = [&w] { return w.UpdateTCalValue(); };
    around.ADCSize = [&w] { return w.DAQCard ? static_cast<qint32>(w.DAQCard->ADCSize()) : 4096; };
    FTavorin::ShowFor(around, nullptr, ShowDeviceWindow);
}

void ShowTACRange(AFMain& w) {
    FTACRange dialog(TACRangeAround(w), &w);
    ShowDeviceWindow(dialog);
}

void SetRateForTimerange(AFMain& w) {
    FTACRange dialog(TACRangeAround(w), &w);
    dialog.SetRateForTimerange(1);
}

} // namespace DeviceWindows
