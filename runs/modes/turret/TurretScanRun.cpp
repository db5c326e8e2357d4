// The turret scan's steps: the turret calibrated, every included position of every repetition
// visited (devices moved, presets set, one card acquisition), then the turret, the card, the
// positions' times and the tools as the scan leaves them.
#include "TurretScanRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTurretWizard2.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"
#include <tuple>

namespace {

using MDebug::Log;
// The device number every IDevices call in the run uses for the turret.
constexpr qint32 kTurretRunDf = 7;
const QString kTurretRunWho = QStringLiteral("AFMain.StartTurretScan");

// Must match the mode's TurretPlotKey, or ShowPosition and StoreRunTimes find no node.
QString TurretRunPlotKey(int position) { return QStringLiteral("Plot-%1").arg(position); }

} // namespace

TurretScanRun::TurretScanRun(TurretScanMode& mode) : m_mode(mode), loop(mode.Context()) {}

ModeWindow& TurretScanRun::Context() { return m_mode.Context(); }

// Must run before Begin: Repeat, Position and the later steps dereference m_wizard without
// checking.
void TurretScanRun::Prepare() {
    Log(QStringLiteral("AFMain.StartTurretScan: ..."));
    // After a scan the wizard's instance was released: a fresh one reads the kept values.
    if (!m_mode.m_wizard)
        m_mode.m_wizard = std::make_unique<FTurretWizard2>(FTurretWizard2::Surroundings{m_mode.Devices(), m_mode.Hub()},
                                                           Context().DialogOwner());
}

// On success m_scanning turns on, which makes ElapsedBefore and HandleTurretClick add the summed
// times until End clears it.
bool TurretScanRun::Begin() {
    ModeWindow& c = Context();
    if (!loop.Begin()) return false;
    if (Tool* finish = c.FindTool(QStringLiteral("Finish"), QStringLiteral("tbAbortFinish"))) finish->SetEnabled(false);
    c.ShowBand(QStringLiteral("tbAbortFinish"), true);
    c.RefreshTools();
    m_mode.m_abort = false;
    m_mode.m_scanning = true;
    return true;
}

void TurretScanRun::Scan() {
    ModeWindow& c = Context();
    dev = m_mode.Devices();
    // The start position is read before calibration moves the turret, so RestoreTurret can return
    // to it; 0 without a turret, which RestoreTurret skips.
    turret = dev && dev->Valid(kTurretRunDf);
    startPos = turret ? Vb::CInt(dev->Pos(kTurretRunDf)) : 0;
    try {
        CalibrateTurret();
        Repeat();
    } catch (const AppError& e) {
        // A device or the card failed: the scan stops here, keeping what it acquired.
        c.CloseProgress();
        Log(QStringLiteral("AFMain.StartTurretScan: error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The turret scan stopped: ") + e.Description, Ui::Exclamation,
                                     QStringLiteral("Turret Scan"));
    }
}

// An AppError here skips Repeat; Scan catches it.
void TurretScanRun::CalibrateTurret() {
    ModeWindow& c = Context();
    if (!turret) return;
    m_mode.Progress(QStringLiteral("Please wait ... calibrating turret"));
    dev->FindOpto(kTurretRunDf);
    dev->SetCalibrating(kTurretRunDf, true);
    dev->SetPos(kTurretRunDf, 1);
    dev->SetCalibrating(kTurretRunDf, false);
    c.UpdateHardwareTree();
    c.CloseProgress();
}

// A false from any position ends both loops, so no later position or repetition runs.
void TurretScanRun::Repeat() {
    ModeWindow& c = Context();
    const int reps = TurretScanMode::Repetitions(*m_mode.m_wizard);
    c.SetInfoPanel(QStringLiteral("CYCLES"), QStringLiteral("Rep: 1 of %1").arg(reps));
    c.ShowInfoPanel(QStringLiteral("CYCLES"), true);
    bool going = true;
    for (int r = 1; r <= reps && going; ++r) {
        c.SetInfoPanel(QStringLiteral("CYCLES"), QStringLiteral("Rep: %1 of %2").arg(r).arg(reps));
        for (int i = 1; i <= 4 && going; ++i) going = Position(i, r);
    }
}

// Not included, or without a tree item: skipped, and the scan goes on. A device move refused or
// cancelled stops the scan before any preset is set.
bool TurretScanRun::Position(int i, int r) {
    if (m_mode.m_abort) return false;
    if (!m_mode.m_wizard->Included(i)) return true;
    if (!ShowPosition(i)) return true;
    if (!MoveDevices(i)) return false;
    SetPresets(r);
    PauseStirrer(i);
    return Outcome(i, Acquire(i));
}

// Stores h and item for Acquire to use; false when the position has no item in the store.
bool TurretScanRun::ShowPosition(int i) {
    MeasurementTreeState& t = Context().Tree();
    h = t.TreeModel ? t.TreeModel->HandleByKey(TurretRunPlotKey(i)) : 0;
    item = h && t.TreeItemStore ? t.TreeItemStore->ItemData(h) : nullptr;
    if (!item) return false;

    m_mode.m_scanPos = i;
    t.hCurrentItem = h;
    // Shown as after a click, with Start left off.
    const bool canAcquire = item->CanAcquire();
    item->SetCanAcquire(false);
    m_mode.HandleTurretClick(h, false);
    item->SetCanAcquire(canAcquire);
    t.TreeModel->SetSelected(h);
    t.hCurrentItem = h;
    t.iCurrentIndex = item->PlotIndex();
    return true;
}

bool TurretScanRun::MoveDevices(int i) {
    FTurretWizard2& w = *m_mode.m_wizard;
    // A reference, so each check sees an Abort, or a Cancel in a manual-move box, made during the
    // previous move.
    const bool& aborted = m_mode.m_abort;
    IDevices* devices = m_mode.Devices();
    if (devices && devices->Valid(kTurretRunDf)) {
        m_mode.Progress(QStringLiteral("Please wait - moving sample turret..."));
        devices->SetPos(kTurretRunDf, i);
    }
    if (aborted) return false;
    // A position without a monochromator or polariser set-point in the wizard leaves that device
    // where it is.
    if (devices && devices->Valid(1) && w.ExMonoProp(i))
        if (!m_mode.MoveMonochromator(1, w.ExMonoProp(i)->wavelength(), w.ExMonoProp(i)->Bandpass(),
                                      QStringLiteral("Please wait - moving excitation monochromator...")))
            return false;
    if (aborted) return false;
    if (devices && devices->Valid(2) && w.EmMonoProp(i))
        if (!m_mode.MoveMonochromator(2, w.EmMonoProp(i)->wavelength(), w.EmMonoProp(i)->Bandpass(),
                                      QStringLiteral("Please wait - moving emission monochromator...")))
            return false;
    if (aborted) return false;
    if (devices && devices->Valid(4) && w.ExPolarProp(i)) {
        m_mode.Progress(QStringLiteral("Please wait - moving excitation polariser..."));
        devices->SetPos(4, w.ExPolarProp(i)->Angle());
    }
    if (aborted) return false;
    if (devices && devices->Valid(5) && w.EmPolarProp(i)) {
        m_mode.Progress(QStringLiteral("Please wait - moving emission polariser..."));
        devices->SetPos(5, w.EmPolarProp(i)->Angle());
    }
    return !aborted;
}

// rtPreset is kept as a member because Acquire derives its timeout from it; without a card the
// presets are only stored.
void TurretScanRun::SetPresets(int r) {
    ModeWindow& c = Context();
    std::tie(rtPreset, peakPreset) = TurretScanMode::PresetsOf(*m_mode.m_wizard, r);
    if (CDAQCard* card = c.Card()) {
        card->setRTPreset(rtPreset);
        card->setPeakPreset(peakPreset);
    }
    c.UpdateHardwareTree();
    c.CloseProgress();
}

// The running state and speed are recorded before the stop so Acquire can restart the stirrer as
// it was.
void TurretScanRun::PauseStirrer(int i) {
    hub = m_mode.Hub();
    pause = hub && hub->HubPresent() && hub->Stir_IsPresent(-1) && m_mode.m_wizard->fStirrerStop;
    stirring = false;
    speed = 0;
    if (!pause) return;
    stirring = hub->Stir_IsRunning(i);
    speed = hub->Stir_GetSpeed();
    hub->Stir_StopOne(i);
}

// Time mode with a 30 s dwell gives 30 × 1000 + 60,000 = 90,000 ms; count mode allows 24 hours.
CardAcquisition::Result TurretScanRun::Acquire(int i) {
    ModeWindow& c = Context();
    const FTurretWizard2& w = *m_mode.m_wizard;
    timeout = w.fUsePeakPreset ? TurretScanMode::CountModeTimeoutMs
                               : static_cast<qint64>(rtPreset) * 1000 + TurretScanMode::TimeModeGraceMs;
    CardAcquisition acquisition(c, kTurretRunWho);
    bool started = false;
    acquisition.SetOnStarted([&started] { started = true; });
    const CardAcquisition::Result result = acquisition.Run(&m_mode.m_abort, timeout);

    // The paused stirrer runs again whatever ended the acquisition.
    if (pause && stirring) m_mode.RestartStirrer(*hub, i, stirring, speed);
    // Only a card that started added counts: a refused start leaves the position as it was,
    // unmeasured when no earlier repetition reached it.
    if (started) {
        if (!w.fUsePeakPreset) {
            // In time mode the item's real time moves into the position's sum and is zeroed, so
            // each repetition's time is counted once.
            m_mode.m_posTime[static_cast<size_t>(i - 1)] += item->RealTime();
            item->SetRealTime(0.0f);
        }
        item->SetDataValid(true);
        c.Tree().TreeModel->SetImage(h, QStringLiteral("TICK"));
    }
    return result;
}

// Done goes on to the next position; Stopped (an abort) ends the scan without a box.
bool TurretScanRun::Outcome(int i, CardAcquisition::Result result) {
    switch (result) {
    case CardAcquisition::Result::Done: return true;
    case CardAcquisition::Result::Stopped: return false;
    case CardAcquisition::Result::Refused:
        Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition card did not start at position %1; the turret scan stops.").arg(i),
                                     Ui::Exclamation, QStringLiteral("Turret Scan"));
        return false;
    case CardAcquisition::Result::TimedOut:
        // The minutes are whole by integer division: a 90,000 ms timeout reads as 1 minute.
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The acquisition at position %1 did not end within %2 minutes; the turret scan stops.")
                .arg(i)
                .arg(timeout / 60000),
            Ui::Exclamation, QStringLiteral("Turret Scan"));
        return false;
    }
    // Any other result also stops the scan.
    return false;
}

// A failed move is only logged, so the card stop and End still run.
void TurretScanRun::RestoreTurret() {
    ModeWindow& c = Context();
    // The turret goes back where it started.
    if (!turret || startPos < 1) return;
    m_mode.Progress(QStringLiteral("Please wait - restoring turret position..."));
    try {
        dev->SetPos(kTurretRunDf, startPos);
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.StartTurretScan: the turret did not return: ") + e.Description, MDebug::Warning);
    }
    c.UpdateHardwareTree();
    c.CloseProgress();
}

void TurretScanRun::StopCard() {
    ModeWindow& c = Context();
    // Nothing to stop once the last acquisition has already ended.
    if (!c.CardRunning()) return;
    Log(QStringLiteral("AFMain.StartTurretScan: EVQCard.StopAcquire"));
    if (CDAQCard* card = c.Card()) card->StopAcquire(true);
    else c.StopDAQCard();
}

void TurretScanRun::ReportAbort() {
    Log(QStringLiteral("AFMain.StartTurretScan: Checking for abort"));
    if (!m_mode.m_abort) return;
    Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement aborted!"), Ui::Exclamation, QStringLiteral("Abort Measurement"));
    // Cleared so the next scan does not start aborted.
    m_mode.m_abort = false;
}

// In time mode each position's summed time becomes the item's real time; every position found is
// closed to further acquisition.
void TurretScanRun::StoreRunTimes() {
    MeasurementTreeState& t = Context().Tree();
    Log(QStringLiteral("AFMain.StartTurretScan: updating run times"));
    for (int i = 1; i <= 4; ++i) {
        const qint32 node = t.TreeModel ? t.TreeModel->HandleByKey(TurretRunPlotKey(i)) : 0;
        const std::shared_ptr<CTreeItem> position = node && t.TreeItemStore ? t.TreeItemStore->ItemData(node) : nullptr;
        if (!position) continue;
        // In count mode the card's own real time of the item stays (nothing was summed apart).
        if (!m_mode.m_wizard->fUsePeakPreset)
            position->SetRealTime(static_cast<float>(m_mode.m_posTime[static_cast<size_t>(i - 1)]));
        position->SetCanAcquire(false);
    }
}

void TurretScanRun::End() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartTurretScan: hardwaretreeenabled=true "));
    Log(QStringLiteral("AFMain.StartTurretScan: UpdateToolsStop"));
    // Cleared before loop.End, so clicks after the scan read the item's stored time alone.
    m_mode.m_scanning = false;
    loop.End();
    c.ShowInfoPanel(QStringLiteral("CYCLES"), false);
    if (Tool* abort = c.FindTool(QStringLiteral("Abort"), QStringLiteral("tbAbortFinish"))) abort->SetEnabled(true);
    c.ShowBand(QStringLiteral("tbAbortFinish"), false);
    c.RefreshTools();
    Log(QStringLiteral("AFMain.StartTurretScan: kill wizard form"));
    // The wizard is released here, so the next Prepare builds a fresh one from the kept values.
    m_mode.m_wizard.reset();
    Ui::Prompt::Current().MsgBox(QStringLiteral("Sample turret scan complete."), Ui::Information, QStringLiteral("Sample Turret Scan"));
    Log(QStringLiteral("AFMain.StartTurretScan OK"));
    // Set after the box, and from then on HandleTurretClick keeps Start off on folder nodes.
    m_mode.m_turretScanDone = true;
}
