#pragma once
// One turret scan (one Start), step by step:
//
//   TurretScanRun run(mode);
//   run.Prepare();             // the wizard (a fresh one reads the kept values)
//   if (!run.Begin()) return;  // another run holds the program
//   run.Scan();                // the turret calibrated, the repetitions, every position in each
//   run.RestoreTurret();       // the turret back where it started
//   run.StopCard();            // a card still running stopped
//   run.ReportAbort();         // the box of an aborted scan
//   run.StoreRunTimes();       // each position's time summed over the repetitions
//   run.End();                 // the bracket ended, the tools back, the wizard released
//
// Each position of a repetition is its own steps: shown, the devices moved, the presets set,
// the stirrer paused, the card run and its outcome. The run keeps what the steps share (the
// bracket, the turret and where it started, the position's item and presets, the stirrer); the
// mode keeps the wizard, the abort request, the positions' times and whether a scan is running
// or done, which its views read.
#include "CardAcquisition.h"
#include "ScanLoop.h"
#include "TurretScanMode.h"
#include <QtGlobal>
#include <memory>

class CTreeItem;
class FTurretWizard2;
class IDevices;
class IKVHub;
class ModeWindow;

class TurretScanRun {
public:
    explicit TurretScanRun(TurretScanMode& mode);
    TurretScanRun(const TurretScanRun&) = delete;
    TurretScanRun& operator=(const TurretScanRun&) = delete;

    // The scan logged and its wizard made when the last scan released it.
    void Prepare();
    // The bracket, the Abort band, the abort request cleared; False while another run holds
    // the program.
    bool Begin();
    // The turret calibrated and the repetitions until the end, an abort or a failure; an error
    // ends the scan (its box shown), keeping what was acquired.
    void Scan();
    // The turret found and moved to position 1 (when there is a turret).
    void CalibrateTurret();
    // Repetition after repetition, each position in turn.
    void Repeat();
    // Position i of repetition r; False when the scan is to end (abort or a failure).
    bool Position(int i, int r);
    // The position's item current and shown as after a click (Start left off); False without
    // an item.
    bool ShowPosition(int i);
    // The turret, the monochromators and the polarisers to the position's set-points; False on
    // an abort or Cancel in a manual-move box.
    bool MoveDevices(int i);
    // The card's presets of repetition r.
    void SetPresets(int r);
    // The position's stirrer stopped while the card counts, when the wizard asks for it.
    void PauseStirrer(int i);
    // The card run with its bounded wait; the stirrer running again, the counts kept when the
    // card started.
    CardAcquisition::Result Acquire(int i);
    // Whether the scan goes on after the card's result; the box of a refused start or a time-out.
    bool Outcome(int i, CardAcquisition::Result result);
    // The turret back where it started.
    void RestoreTurret();
    // A card still running stopped.
    void StopCard();
    // The box of an aborted scan, the request cleared.
    void ReportAbort();
    // Each position's time summed over the repetitions (time mode), no position to acquire again.
    void StoreRunTimes();
    // The bracket ended, the panels and tools back, the wizard released, the closing box.
    void End();

private:
    ModeWindow& Context();

    TurretScanMode& m_mode;
    ScanLoop loop;
    IDevices* dev = nullptr;
    bool turret = false;
    qint32 startPos = 0;
    qint32 h = 0;                        // the position's node
    std::shared_ptr<CTreeItem> item;     // and its item
    qint32 rtPreset = 0, peakPreset = 0;
    IKVHub* hub = nullptr;
    bool pause = false;                  // the stirrer pauses while the card counts
    bool stirring = false;
    qint32 speed = 0;
    qint64 timeout = 0;
};
