// Hardware-tree clicks on the optics: the spectrometer's detector voltage, xenon lamp and
// shutter, the motor and focus nodes, the sample turret and stirrers, the Raman optics menus
// and video, the microscope nodes (objective, stage, calibration, camera, anchor point) and
// the MCS group nodes, which each MCS mode family handles itself.
#include "AFMain.h"
#include "AppPaths.h"
#include "AFMain_DeviceWindows.h"
#include "AFMain_McsParams.h"
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "CDAQCard.h"
#include "FInProgress.h"
#include "GreyedWhileWaiting.h"
#include "HardwareTreeModel.h"
#include "HwClickSupport.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "OculithCall.h"
#include "OculithPointSelection.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MicroScanDocument.h"
#include "Mode.h"
#include "ModeTable.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>

using namespace Vb;

namespace HwClick {

// Only a Celvista whose RamanType reads as 1 is told the mode. A RamanType that cannot be read
// counts as 0, so nothing is sent. The microscope clicks below send 0 before a microscope window
// or video takes over and 1 once it is done.
void SetMicroscopeMode(AFMain& w, qint32 mode) {
    ICelvista* cv = Celvista(w);
    if (cv && Read([&] { return cv->RamanType(); }, 0) == 1) Step([&] { cv->SetMicroscopeMode(mode); });
}

// The menu bar is enabled first and stays enabled even when abarMain or abarBinding is missing.
// Each band of abarMain then has its toolbar enabled, and a band with no toolbar in the binding is
// skipped.
void EnableBar(AFMain& w) {
    if (QMenuBar* bar = w.menuBar()) bar->setEnabled(true);
    if (!w.abarMain || !w.abarBinding) return;
    for (Band* band : w.abarMain->AllBands())
        if (QToolBar* tb = w.abarBinding->ToolBar(band->Name())) tb->setEnabled(true);
}

} // namespace HwClick

using namespace HwClick;

namespace {


// EShutter.
constexpr qint32 kShutterError = -1;
constexpr qint32 kShutterAuto = 1;
constexpr qint32 kShutterOpen = 2;
constexpr qint32 kShutterClosed = 3;

// The value is read from the Settings\Microscope section under the program's title, with def
// handed to GetSetting as the fallback.
QString MicroscopeSetting(const char* key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), def);
}

// The microscope library (made on first use), or null where there is none.
Oculith* Microscope(AFMain& w) { return w.Instruments ? w.Instruments->MicroscopeLibrary() : nullptr; }

// The microscope library's windows work on the stage and the camera themselves: the point
// selection lets go of them, and the measurement tree and the bar it disabled become usable
// again. (The menu-bar lock of the runs is not involved: its tools keep their states.)
void FreeMicroscope(AFMain& w) {
    // The point selection is told to stop selecting before the tree and the bar are made usable
    // again.
    if (Oculith* lib = Microscope(w)) Step([&] { lib->sp2().SetSelecting(false); });
    if (w.tvMain) w.tvMain->setEnabled(true);
    EnableBar(w);
}

// AFMain.UnloadVideoForm: the Raman video window's closing steps when it is loaded.
void UnloadVideo(AFMain& w) {
    if (ICelvista* cv = Celvista(w)) Step([&] { cv->UnloadVideoForm(); });
}

// Deletes a microscope photo, but only one inside the program's own folder, where the photos
// are taken: a path from elsewhere (an opened file, a bad setting) is never deleted.
void DeletePhoto(const QString& path) {
    // With no photo there is nothing to delete, and nothing is logged.
    if (path.isEmpty()) return;
    if (!AppPaths::IsInProgramFolder(path)) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: photo ") + path +
                QStringLiteral(" is outside the program's folder and is not deleted"),
            MDebug::Warning);
        return;
    }
    // A photo already gone from disk is passed over quietly. Otherwise its absolute path goes to
    // KillFile, and a failure there is absorbed by Step.
    const QFileInfo info(path);
    if (!info.exists()) return;
    Step([&] { MFile::KillFile(info.absoluteFilePath()); });
}

// Next state of a shutter click: auto and open close it, closed opens it.
void ShutterCycle(AFMain& w, bool raman) {
    // Only one instrument is looked up: the Celvista for the Raman shutter, the QV otherwise. With
    // neither present the click does nothing, and the tree is not refreshed.
    ICelvista* cv = raman ? Celvista(w) : nullptr;
    IQV* qv = raman ? nullptr : QV(w);
    if (!cv && !qv) return;
    // read becomes true only after the getter returns. A failed read therefore skips the state
    // change and leaves state at kShutterError.
    qint32 state = kShutterError;
    bool read = false;
    Step([&] { state = raman ? cv->Shutter() : qv->Shutter(); read = true; });
    if (read) {
        qint32 next = 0;
        // Auto (1) and Open (2) both go to Closed (3), and Closed (3) goes to Open (2). The error
        // state leaves next at 0, so nothing is written.
        switch (state) {
        case kShutterAuto: next = kShutterClosed; break;
        case kShutterClosed: next = kShutterOpen; break;
        case kShutterOpen: next = kShutterClosed; break;
        case kShutterError:
            Log(QStringLiteral("AFMain.tvHardware_NodeClick: Case EShutter.ShutterError"), MDebug::Warning);
            break;
        // An unknown state is logged as critical and sent to FatalError. The click then returns
        // without refreshing the tree.
        default:
            Log((raman ? QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, Celvista.Shutter = ")
                       : QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, QV.Shutter = ")) +
                    CStr(state),
                MDebug::Critical);
            MGlobals::FatalError(QString());
            return;
        }
        if (next != 0) Step([&] { if (raman) cv->SetShutter(next); else qv->SetShutter(next); });
    }
    // The tree is refreshed even when the state could not be read or set, so it shows whatever the
    // instrument now reports.
    Step([&] { w.UpdateHardwareTree(); });
}

void TurretMove(AFMain& w) {
    qint32 newPos = 0;
    // The turret window returns the chosen position. A result under 1 ends the click with no move.
    Step([&] { newPos = DeviceWindows::ShowTurretControl(w); });
    IDevices& dev = Devices(w);
    if (newPos < 1) return;
    qint32 current = -1;
    // current starts at -1 so that a failed read never equals a chosen position of 1 or more. In
    // that case the move goes ahead.
    Step([&] { current = CLng(dev.Pos(MGlobals::EDeviceFunctionValues::SampleTurret)); });
    if (newPos == current) return;

    // The click holds the run guard for the whole move.
    // The window, the tree and the busy flag come back however the move ends.
    auto progress = std::make_unique<FInProgress>(&w);
    // The destructor runs however the function leaves this scope. It re-enables the tree, ends the
    // greying, and brings the main window back to the front.
    struct Restore {
        AFMain& w;
        GreyedWhileWaiting greyed{&w};
        ~Restore() {
            w.SetHardwareTreeEnabled(true);
            greyed.End();
            w.raise();
            w.activateWindow();
        }
    } restore{w};
    progress->SetLabel(QStringLiteral("Moving turret ... please wait."));
    progress->show();
    // The tree stays disabled for the whole move, so no other node can be clicked while SetPos
    // waits.
    w.SetHardwareTreeEnabled(false);
    Step([&] { dev.SetPos(MGlobals::EDeviceFunctionValues::SampleTurret, newPos); });
    // The tree may have been rebuilt while the turret moved: the node is found again by key.
    qint32 arrived = newPos;
    Step([&] { arrived = CLng(dev.Pos(MGlobals::EDeviceFunctionValues::SampleTurret)); });
    SetText(w, QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position ") + CStr(arrived));
    // The progress window is closed here, before Restore's destructor runs at the closing brace.
    progress.reset();
}

// The six Raman device menus: (key, count, populate, menu).
bool RamanDeviceMenu(AFMain& w, const QString& key) {
    IDevices& dev = Devices(w);
    const HardwareNode* node = w.HardwareTree().Find(key);
    // The node's Tag holds the device function number as text. A missing node gives 0.
    const qint32 df = node ? CLng(Val(node->Tag.toString())) : 0;
    qint32 count = 0;
    void (AFMain::*populate)(qint32) = nullptr;
    AFMain::RamanMenu* menu = nullptr;
    // The count, the populate member and the menu are chosen in one Step. If the count call fails,
    // count stays 0 and no menu is shown.
    Step([&] {
        if (key == QLatin1String("FILTER")) {
            count = dev.NumberOfFilters(df);
            populate = &AFMain::PopulateFilterMenu;
            menu = &w.popFilterList;
        } else if (key == QLatin1String("GRATING")) {
            count = dev.NumberOfGratings(df);
            populate = &AFMain::PopulateGratingMenu;
            menu = &w.popGratingList;
        } else if (key == QLatin1String("EMISSION FILTER")) {
            count = dev.NumberOfEmissionFilters(df);
            populate = &AFMain::PopulateEmissionFilterMenu;
            menu = &w.popEmissionFilterList;
        } else if (key == QLatin1String("HOLE")) {
            count = dev.NumberOfDiscreteHoles(df);
            populate = &AFMain::PopulateHoleMenu;
            menu = &w.popHoleList;
        } else if (key == QLatin1String("SLIT")) {
            count = dev.NumberOfDiscreteSlits(df);
            populate = &AFMain::PopulateSlitMenu;
            menu = &w.popSlitList;
        } else if (key == QLatin1String("EDGE_FILTER")) {
            count = dev.NumberOfEdgeFilters(df);
            populate = &AFMain::PopulateEdgeFilterMenu;
            menu = &w.popEdgeFilterList;
        }
    });
    // With fewer than two entries there is nothing to choose, so no menu appears. An unknown key
    // leaves populate null and ends here too. The function returns true in every case.
    if (count < 2 || !populate || !menu) return true;
    Step([&] { (w.*populate)(df); });
    Step([&] { w.PopupRamanMenu(*menu); });
    Step([&] { w.UpdateHardwareTree(); });
    return true;
}

void StageCalibration(AFMain& w) {
    const int answer = Ui::Prompt::Current().MsgBox(
        QStringLiteral("Running the calibration will reset all measurements. You should save your data before running "
                       "the calibration. Do you want to continue anyway?"),
        Ui::YesNo, QStringLiteral("Calibration warning !"));
    if (answer != Ui::Yes) return;
    // The video window is closed, the microscope freed and the microscope mode set to 0 before the
    // library takes the stage. Mode 1 is sent at the end on every path past the confirmation, even
    // when there is no library.
    UnloadVideo(w);
    FreeMicroscope(w);
    SetMicroscopeMode(w, 0);
    Oculith* lib = Microscope(w);
    if (!lib) {
        NotAvailable(QStringLiteral("The microscope stage calibration"));
    } else {
        bool completed = false;
        // completed is whatever OculithCall returns. A failing Step leaves it false, and then
        // nothing is reset.
        Step([&] { completed = OculithCall([&] { return lib->StageCalibration(); }); });
        if (completed) {
            // The mode's object lives on across the reset, as in a rebuild of the measurement.
            const std::shared_ptr<Mode> keep = ActiveMode(w);
            Step([&] { w.MeasurementInit(); });
            RestoreActiveMode(w, keep);
            switch (keep->Row().Scope) {
            case ModeRow::Microscope::SinglePoint:
                Step([&] { ActiveMode(w)->InitMicroscopeSingle(); });
                Step([&] { ActiveMode(w)->InitMicroscopePhotoNode(QString(), 0, 0, 0); });
                break;
            case ModeRow::Microscope::Scanning:
                Step([&] { MicroScanInitMapping(w); });
                break;
            case ModeRow::Microscope::None:
                break;
            }
            // After a completed calibration the current photo is deleted, but only inside the
            // program folder, and its path is forgotten.
            if (!w.sCurrentPhotoFile.isEmpty()) {
                DeletePhoto(w.sCurrentPhotoFile);
                w.sCurrentPhotoFile.clear();
            }
        }
    }
    SetMicroscopeMode(w, 1);
}

void Camera(AFMain& w) {
    UnloadVideo(w);
    FreeMicroscope(w);
    SetMicroscopeMode(w, 0);
    // The camera name is read back after the camera window closes, even when there is no library.
    // The caption then shows the stored setting.
    if (Oculith* lib = Microscope(w)) Step([&] { OculithCall([&] { lib->CameraWindow(); }); });
    else NotAvailable(QStringLiteral("The microscope camera window"));
    QString name;
    Step([&] { name = MicroscopeSetting("CameraName", QString()); });
    SetText(w, QStringLiteral("CAMERA"), QStringLiteral("Camera: ") + name);
    SetMicroscopeMode(w, 1);
}

void AnchorPoint(AFMain& w) {
    // The photo path is saved before SelectAnchor, which is given sCurrentPhotoFile and the anchor
    // coordinates to fill in. If the selection is not completed, the path is put back.
    const QString oldPhoto = w.sCurrentPhotoFile;
    const int answer = Ui::Prompt::Current().MsgBox(
        QStringLiteral("Setting a new anchor point will reset all measurements. You should save your data before "
                       "setting a new anchor point. Do you want to continue anyway?"),
        Ui::YesNo, QStringLiteral("Anchor warning !"));
    if (answer != Ui::Yes) return;
    UnloadVideo(w);
    SetMicroscopeMode(w, 0);
    bool chosen = false;
    Oculith* lib = Microscope(w);
    if (!lib) {
        NotAvailable(QStringLiteral("The microscope anchor selection"));
    } else {
        Step([&] { chosen = OculithCall([&] { return lib->SelectAnchor(w.sCurrentPhotoFile, w.xAnchor, w.yAnchor); }); });
    }
    if (!chosen) {
        w.sCurrentPhotoFile = oldPhoto;
    } else {
        Log(QStringLiteral("AFMain.AnchorClick: anchor has been selected: xAnchor= ") + CStr(w.xAnchor) +
            QStringLiteral(" and yAnchor= ") + CStr(w.yAnchor));
        // Only a scanning mode has its mapping rebuilt around the new anchor. The photo node is
        // rebuilt in every mode.
        if (PresentRow(w).Scope == ModeRow::Microscope::Scanning) Step([&] { MicroScanInitMapping(w); });
        // The photo node takes a stage position that it does not use.
        Step([&] { ActiveMode(w)->InitMicroscopePhotoNode(w.sCurrentPhotoFile, 0, 0, 0); });
        Step([&] { WindowMicroScan(w).File.MicroScan_CloseFile(); });
        // The new anchor comes with its own photo; the old one is no longer shown anywhere.
        if (!oldPhoto.isEmpty() && oldPhoto != w.sCurrentPhotoFile) DeletePhoto(oldPhoto);
    }
    SetMicroscopeMode(w, 1);
}

void MCSGroupNode(AFMain& w, const QString& key) {
    // The present mode's counter picks the MCS handler. The MCA3 handler is given the card's MCA3
    // driver, or null when no card is loaded.
    switch (PresentRow(w).Counter) {
    case ModeRow::McsCounter::CounterBoard:
        Step([&] { McsParams::MCSItemClick(w, key); });
        break;
    case ModeRow::McsCounter::FastCard:
        Step([&] { McsParams::FastMCSGroupItemClick(w, key); });
        break;
    case ModeRow::McsCounter::MCA3Card:
        Step([&] { McsParams::MCA3MCSGroupItemClick(w, key, w.DAQCard ? w.DAQCard->MCA3Driver() : nullptr); });
        break;
    // A mode without an MCS counter only logs the click.
    case ModeRow::McsCounter::None:
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, CurrentMode = ") + CStr(PresentRow(w).Number),
            MDebug::Warning);
        break;
    }
}

bool IsMotorKey(const QString& key) {
    // The match is exact and case-sensitive. RunHardwareNodeAction upper-cases the key before it
    // gets here.
    static const QStringList keys = {"EXMONO", "EM1MONO", "EM2MONO", "EXMOPOL", "EM1MOPOL",
                                     "EM2MOPOL", "EXFOCUS", "EM1FOCUS", "EM2FOCUS", "EX2FOCUS"};
    return keys.contains(key);
}

} // namespace

namespace HwClick {

void ClickDetectorBias(AFMain& w) {
    IQV* qv = QV(w);
    if (!qv) return;
    qint32 v = 0;   // a text that is no number keeps the previous answer's value
    for (;;) {
        QString name;
        qint32 bias = 0;
        // The detector's name and present bias are read again on every pass, so each prompt offers
        // the current bias as its default.
        Step([&] { name = qv->scdName(); bias = qv->SCDBias(); });
        const std::optional<QString> answer = Ui::Prompt::Current().InputBox(
            QStringLiteral("Bias level for ") + name + QStringLiteral("?"), QStringLiteral("Select new Bias level"), CStr(bias));
        // A cancelled or empty answer ends the loop without any change.
        if (!answer || answer->isEmpty()) return;
        try {
            v = CLng(*answer);
        } catch (const AppError&) {
        }
        qint32 limit = 0;
        Step([&] { limit = qv->SCDLimit(); });
        // The accepted range is 0 to the limit, inclusive. With a limit of 1500, an answer of 2000
        // shows the range message and asks again. If the limit cannot be read, it stays 0 and only
        // 0 is accepted.
        if (v >= 0 && v <= limit) {
            Log(QStringLiteral("AFMain.tvHardware_NodeClick: attempting to set SCD bias to ") + CStr(v));
            Step([&] { qv->SetSCDBias(v); });
            Log(QStringLiteral("AFMain.tvHardware_NodeClick: bias set"));
            Step([&] { w.UpdateHardwareTree(); });
            return;
        }
        Ui::Prompt::Current().MsgBox(QStringLiteral("The valid range for the bias level is 0 - ") + CStr(limit) +
                                         QStringLiteral("V, please try again"),
                                     Ui::Information, name + QStringLiteral(" Bias Level"));
    }
}

void ClickXenonLamp(AFMain& w) {
    IQV* qv = QV(w);
    if (!qv) return;
    bool on = false;
    // The lamp's present state decides the direction of the switch.
    if (!Step([&] { on = qv->XePower(); })) {
        // Whether to switch on or off is unknown: the lamp is left as it is.
        return;
    }
    if (on) {
        Step([&] { qv->SetXePower(false); });
        // The node changes to Off only when the lamp reads back as off. A read that fails counts
        // as still on and leaves the node as it was.
        if (!Read([&] { return qv->XePower(); }, true)) {
            SetImage(w, QStringLiteral("QVXE"), QStringLiteral("POWEROFF"));
            SetText(w, QStringLiteral("QVXE"), QStringLiteral("Xenon lamp: Off"));
        }
        return;
    }
    bool switchOn = true;
    // Only modes with AsksXenonWarmUp ask about the warm-up. Answering No skips the switch, but
    // the lamp is still read back.
    if (PresentRow(w).AsksXenonWarmUp) {
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("A 30 minute warmup is recommended before data collection\rDo you want to proceed?"),
            Ui::YesNo + Ui::Question, QStringLiteral("Lamp State"));
        switchOn = answer == Ui::Yes;
    }
    if (switchOn) Step([&] { qv->SetXePower(true); });
    // The node changes to On only when the lamp reads back as on. A failed read leaves the node
    // unchanged.
    if (Read([&] { return qv->XePower(); }, false)) {
        SetImage(w, QStringLiteral("QVXE"), QStringLiteral("POWERON"));
        SetText(w, QStringLiteral("QVXE"), QStringLiteral("Xenon lamp: On"));
    }
}

// Returns false only for a key that no branch handles. The caller logs that key as unhandled.
bool RunOpticsNodeAction(AFMain& w, const QString& key) {
    if (key == QLatin1String("QVSCD")) {
        ClickDetectorBias(w);
    } else if (key == QLatin1String("QVXE")) {
        ClickXenonLamp(w);
    } else if (IsMotorKey(key)) {
        const HardwareNode* node = w.HardwareTree().Find(key);
        // The node's Tag names the motor panel to open, and a missing node opens panel 0.
        const qint32 panel = node ? CInt(Val(node->Tag.toString())) : 0;
        Step([&] { DeviceWindows::ShowMotorControl(w, panel); });
    } else if (key == QLatin1String("TURRET")) {
        TurretMove(w);
    } else if (key == QLatin1String("STIRRERS")) {
        Step([&] { DeviceWindows::ShowStirrers(w); });
    } else if (key == QLatin1String("QVSHUTTER")) {
        ShutterCycle(w, false);
    } else if (key == QLatin1String("RAMANSHUTTER")) {
        ShutterCycle(w, true);
    } else if (key == QLatin1String("FILTER") || key == QLatin1String("GRATING") || key == QLatin1String("EMISSION FILTER") ||
               key == QLatin1String("HOLE") || key == QLatin1String("SLIT") || key == QLatin1String("EDGE_FILTER")) {
        RamanDeviceMenu(w, key);
    } else if (key == QLatin1String("CELVISTA MIVANTIS VISU")) {
        // The menu is filled before it pops up. The popup, then the tree refresh, show the mode
        // that was picked.
        Step([&] { w.PopulateMicroscopeModeMenu(); });
        Step([&] { w.PopupRamanMenu(w.popMicroscopeModeList); });
        // The mode node's caption follows the choice.
        Step([&] { w.UpdateHardwareTree(); });
    } else if (key == QLatin1String("SPECTRUM")) {
        if (ICelvista* cv = Celvista(w)) Step([&] { cv->ShowVideo(false); });
    } else if (key == QLatin1String("VIDEO")) {
        // The microscope mode is set to 0 before the video is shown. The SPECTRUM node only hides
        // the video and leaves the mode as it is.
        SetMicroscopeMode(w, 0);
        if (ICelvista* cv = Celvista(w)) Step([&] { cv->ShowVideo(true); });
    } else if (key == QLatin1String("CELVISTA CONFIG")) {
        // The instrument takes its stored configuration; the tree then shows where it went.
        if (ICelvista* cv = Celvista(w)) Step([&] { cv->LoadConfiguration(); });
        Step([&] { w.UpdateHardwareTree(); });
    } else if (key == QLatin1String("CELVISTA MIVANTIS SETUP")) {
        if (ICelvista* cv = Celvista(w)) Step([&] { cv->ShowSetup(); });
    } else if (key == QLatin1String("OBJECTIVE")) {
        // After the objective window closes, the caption is read from the Objective setting, with
        // kOculithDefaultObjective as the fallback.
        FreeMicroscope(w);
        if (Oculith* lib = Microscope(w)) Step([&] { OculithCall([&] { lib->SelectObjective(); }); });
        else NotAvailable(QStringLiteral("The microscope objective selection"));
        QString objective;
        Step([&] { objective = MicroscopeSetting("Objective", kOculithDefaultObjective); });
        SetText(w, QStringLiteral("OBJECTIVE"), QStringLiteral("Objective: ") + objective);
    } else if (key == QLatin1String("STAGE CONTROL")) {
        FreeMicroscope(w);
        if (Oculith* lib = Microscope(w)) Step([&] { OculithCall([&] { lib->StageControl(); }); });
        else NotAvailable(QStringLiteral("The microscope stage control"));
    } else if (key == QLatin1String("CALIBRATION")) {
        StageCalibration(w);
    } else if (key == QLatin1String("CAMERA")) {
        Camera(w);
    } else if (key == QLatin1String("ANCHOR")) {
        AnchorPoint(w);
    } else if (key == QLatin1String("MCS_DWELL") || key == QLatin1String("MCS_CHAN") || key == QLatin1String("MCS_SWEEPS") ||
               key == QLatin1String("MCS_PEAK") || key == QLatin1String("MCS_OPTIONS")) {
        MCSGroupNode(w, key);
    } else {
        return false;
    }
    return true;
}

} // namespace HwClick

void AFMain::Command1_Click() {
    // With no QV, the message reports the xenon lamp.
    IQV* qv = QV(*this);
    // An event handler: a mirror that cannot be read counts as the xenon lamp's.
    const bool phos = qv && Read([&] { return qv->PhosLampIn(); }, false);
    Ui::Prompt::Current().MsgBox(phos ? QStringLiteral("phos lamp selected") : QStringLiteral("Xe lamp selected"));
}
