#pragma once
// One FRAP run (one Start after the parameters' OK), step by step:
//
//   FrapRecoveryRun run(mode);
//   if (!run.SelectItem() || !run.ReadSettings() || !run.ChooseSource()) return;   // refusals
//   run.PrepareInstruments();  run.PrepareCurve();  run.HoldLaserAndMeters();
//   if (!run.Begin()) { run.GiveBack(); return; }      // another run holds the program
//   run.Acquire();                                       // the first rate, then the points
//   run.RestoreLaser();  run.StoreCurve();  run.End();  run.ShowResults();
//
// The run keeps what its steps share (the item, the parameters, the counting source, the
// laser's and the rate meters' state before it, the curve and its extremes); the mode keeps
// the outcome of the last run.
#include "FrapMode.h"
#include "VbTable.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CTreeItem;
class ITavorin;
class ModeWindow;
class QTimer;
class ScanLoop;

class FrapRecoveryRun {
public:
    explicit FrapRecoveryRun(FrapMode& mode);
    FrapRecoveryRun(const FrapRecoveryRun&) = delete;
    FrapRecoveryRun& operator=(const FrapRecoveryRun&) = delete;

    // ---- The refusals: False when the run does not start (its box was shown).
    // The current item, which must be a FRAP item.
    bool SelectItem();
    // The parameters from the settings, logged; the dwell time must be above 0.
    bool ReadSettings();
    // The counting source: the counter board, or the hub TDC card with its server.
    bool ChooseSource();

    // ---- Before the points
    // The Raman microscope into measurement mode; the laser head, if connected and enabled.
    void PrepareInstruments();
    // The plan, the curve's time column, the X axis and the item's icon before the run.
    void PrepareCurve();
    // The laser's rate and divider kept and monitoring set; the rate meters stopped for the
    // counter board, the background rate timer's state kept.
    void HoldLaserAndMeters();
    // The run's bracket; False while another run holds the program.
    bool Begin();
    // A run that did not begin: the laser's rate and divider and the rate meters as they were.
    void GiveBack();

    // ---- The acquisition: the light path opened, the hub TDC card's first reading, then the
    // points until Stop; an error ends it with its box, keeping the points measured so far.
    void Acquire();
    // The QV into steady state with its shutter open (and its detector's units and time).
    void OpenLightPath();
    // The hub TDC card's integration time, the timer's pace and its first reading; False when
    // it gave none in time (its box was shown) or Stop was pressed.
    bool AwaitFirstRate();
    // The tools, the item's icon and the start time.
    void BeginPoints();
    // The points 1 .. N + 1 paced against the start time, until Stop or a count that failed.
    void MeasurePoints();
    // Point j: the bleach at its start or end, the count, the extremes, the panels and the
    // curve; False when the run is to end.
    bool MeasurePoint(qint32 j, qint64 t0);

    // ---- The end, also after Stop or an error.
    // The laser back to monitoring and to its rate and divider before the run.
    void RestoreLaser();
    // The curve and the parameters into the item (when a point was measured), its icon.
    void StoreCurve();
    // The bracket ended, the tools, the rate meters and the timer as they were, the item shown.
    void End();
    // The results window (after a measured curve); the outcome kept on the mode.
    void ShowResults();

private:
    using Settings = FrapMode::Settings;
    using Plan = FrapMode::Plan;
    enum class Waited { Done, Stopped, TimedOut };

    ModeWindow& Context();
    ScanLoop& Loop();
    // Waits until `done` holds, Stop is pressed or `timeoutMs` passed on the program's clock.
    Waited WaitFor(const std::function<bool()>& done, qint64 timeoutMs);
    // The source counts: the counter board, or the hub TDC card with its server.
    bool CanCount(const QString& source);
    // One point's count; nothing when the run is to end (Stop or a gate that never closed).
    std::optional<qint32> CountPoint(const QString& source, qint32 hItem, const Plan& plan, float dwell);
    void NextIconFrame(qint32 hItem);
    // The points measured so far (rows 1..rows) on the item's plot and on Active.
    void DrawData(const CTreeItem& item, const VbTable<float>& data, qint32 rows);
    void SetLaserBleaching(ITavorin* laser, const Settings& s);
    void SetLaserMonitoring(ITavorin* laser, const Settings& s);

    FrapMode& m_mode;
    qint32 hItem = 0;
    std::shared_ptr<CTreeItem> item;
    Settings s;
    QString source;
    bool fromCard = false;
    ITavorin* laser = nullptr;
    Plan plan;
    float dwell = 0.0f;
    VbTable<float> data;
    QString iconBefore;
    double startDate = 0.0;
    qint32 savedRate = 0, savedDivider = 1;
    bool meteringBefore = false;
    QTimer* timer = nullptr;
    int timerInterval = 0;
    bool timerActive = false;
    qint32 row = 1;
    qint32 peak = 0, peakRow = 0, minimum = 0, minimumRow = 0;
    bool m_bleaching = false;   // the laser is at its bleaching setting
    qint32 m_iconFrame = 1;
};
