#pragma once
// One MCS run on the counter board (one Start), step by step:
//
//   McsSweepRun run(mode);
//   if (!run.SelectItem() || !run.Begin()) return;   // no item, complete, or another run
//   run.LoadCurve();      // the curve, with the item's earlier counts when the run continues it
//   run.PlanSweeps();     // the range panel and the sweeps to do, logged
//   run.ReadSettings();   // Settings\MCS read again (the rate limit kept), logged
//   run.Acquire();        // the sweeps until the count is done, Stop, the peak preset or an error
//   run.StoreCurve();     // the curve, the estimate and the sweeps remaining into the item
//   run.End();            // the counters reset, the bracket ended, the closing boxes
//
// The run keeps what its steps share (the item, the curve, the sweeps to do, the sweep's
// buffer, the peak, the display's clocks and the alpha figure); the mode keeps the options,
// whether a run goes on and how it ended, and the counter board's programming.
#include "McsMode.h"
#include "McsRun.h"
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class CTreeItem;
class ModeWindow;
class ScanLoop;

class McsSweepRun {
public:
    explicit McsSweepRun(McsMode& mode);
    McsSweepRun(const McsSweepRun&) = delete;
    McsSweepRun& operator=(const McsSweepRun&) = delete;

    // The current item; False (with its box) when all its sweeps are done.
    bool SelectItem();
    // The rate meters paused, the run's bracket, the flags cleared, the icon and the start
    // time; False while another run holds the program.
    bool Begin();
    // The curve of the item's channels, with its earlier counts when it holds data.
    void LoadCurve();
    // The range on its panel, the sweeps to do (all, those remaining, or one at a time
    // without a preset), logged.
    void PlanSweeps();
    // Settings\MCS read again (the rate limit stays as the mode's set-up read it), logged.
    void ReadSettings();
    // The start trigger, the shutter open and the sweeps; an error ends the run (logged).
    void Acquire();
    // The sweeps until the count is done, Stop, the peak preset or an error; the views shown
    // a last time.
    void Sweeps();
    // One pass: a sweep armed, waited for, read and added; False when the run ends here.
    bool Sweep();
    // The counters programmed for a sweep, the sync pulse, the sweep started.
    void ArmSweep();
    // The wait while the counter is armed, the node's icon turning; False on Stop.
    bool WaitSweep();
    // The sweep's buffer read; False (logged) when it holds less than every channel.
    bool ReadSweep();
    // A sweep dropped; False (with its box) when too many were dropped in a row.
    bool DropSweep();
    // The peak preset checked at the cursor or the peak; True (with its box) when reached.
    bool PeakPresetReached();
    // The pass held to the rate limit.
    void KeepRate(qint64 passStartNs);
    // The sweeps on the RT panel.
    void ShowSweeps();
    // The sweeps, the curve, the peak, the cursor and the alpha figure as the user sees them;
    // `last` also when fewer sweeps came since the last time than the update asks.
    void ShowLive(bool last);
    // The shutter closed, the curve and the estimate into the item, the sweeps remaining.
    void StoreCurve();
    // The counters reset, the tools, the bracket ended, the rate meters and the between-sweeps
    // train back, the boxes of a complete run and of the total.
    void End();

private:
    ModeWindow& Context();
    ScanLoop& Loop();

    McsMode& m_mode;
    std::shared_ptr<CTreeItem> item;
    qint32 hItem = 0;
    bool rateMetersWereOn = false;
    qint32 channels = 1;
    VbArray<float> curve;
    double dwellNs = 0.0;
    bool limited = false;          // the item has a sweep preset
    qint64 toDo = 0;
    quint32 halfPeriod = 0;
    std::vector<quint32> buffer;
    McsRun::Alpha alpha;
    // Sweeps can take a millisecond: the views follow the curve on the clock, not sweep by
    // sweep. The clocks start with the sweeps.
    std::optional<McsRun::Tick> alphaTick, redraw, frameTick;
    float peak = 0.0f;
    qint32 peakChannel = 0;
    qint32 displayCount = 0;
    qint32 frame = 1;
    bool turned = false;           // the icon's first turn comes with the first wait
    qint32 dropped = 0;            // sweeps dropped in a row
    bool stopped = false;          // Stop, the peak preset or an error ended the run
};
