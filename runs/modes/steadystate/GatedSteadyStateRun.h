#pragma once
// One gated steady-state scan (one Start after the parameters' OK), step by step:
//
//   GatedSteadyStateRun run(mode);
//   if (!run.SelectItem() || !run.ReadSettings() || !run.Begin()) return;   // nothing changed
//   run.Prepare();                    // the timing, the curve's wavelengths, the meters' state
//   if (!run.Acquire()) return;       // the item's parameters, the generators, the points
//   run.StopCounters();               // after Stop or a burst that never completed
//   run.StoreCurve();  run.End();     // the curve into the item, the bracket, the closing boxes
//
// The run keeps what its steps share (the item, the settings and the timing worked out from
// them, the counters, the curve and its peak, and how the scan ended).
#include "GatedSteadyStateMode.h"
#include "VbTable.h"
#include "WavelengthScan.h"
#include <QString>
#include <memory>

class CTreeItem;
class IGatedCounterControls;
class IGraph;
class MeasurementTree;
class ModeWindow;
class ScanLoop;

class GatedSteadyStateRun {
public:
    explicit GatedSteadyStateRun(GatedSteadyStateMode& mode);
    GatedSteadyStateRun(const GatedSteadyStateRun&) = delete;
    GatedSteadyStateRun& operator=(const GatedSteadyStateRun&) = delete;

    // The current item, which must be a gated steady-state curve.
    bool SelectItem();
    // The selected set of settings; False (with its box) for a step increment of 0.
    bool ReadSettings();
    // The run's bracket; False while another run holds the program.
    bool Begin();
    // The timing, the curve's wavelength column and the rate meters' channels.
    void Prepare();
    // The counters, the item's parameters, the generators and the points, until Stop, a burst
    // that never completed or an error (its box shown, the scan stopped). False when an
    // inconsistent plot index ended the program's run at once.
    bool Acquire();
    // The photon counter chosen and the item's parameters logged, the limit marker.
    void Configure();
    // The rate meters off, the icon, the start time, the pulse train and the gates routed.
    void StartGenerators();
    // The wavelengths in turn; False as Acquire.
    bool Scan();
    enum class Point { Next, Ended, Fatal };
    // Point i: the monochromator, one burst, the count and the curve drawn.
    Point MeasurePoint(qint32 i);
    // The generators and counters of an interrupted point stopped; what they counted dropped.
    void StopCounters();
    // The curve into the item, measured and to be saved.
    void StoreCurve();
    // The bracket ended, the rate meters back, the boxes of a burst that never completed and
    // of counts above the limit.
    void End();

private:
    using Timing = GatedSteadyStateMode::Timing;
    ModeWindow& Context();
    ScanLoop& Loop();

    GatedSteadyStateMode& m_mode;
    qint32 hItem = 0;
    std::shared_ptr<CTreeItem> item;
    qint32 selected = 0;
    qint32 start = 0, stop = 0, inc = 0;
    double dwell = 0, freq = 0, repDuration = 0, gateDelay = 0, gateDuration = 0;
    QString rev;
    Timing tm;
    IGatedCounterControls* m_gc = nullptr;
    MeasurementTree* tree = nullptr;
    IGraph* g = nullptr;
    qint32 n = 0;
    VbTable<qint32> data;
    bool overLimit = false;
    bool timedOut = false;
    bool ratesWereOn = false;
    QString channelsOn;   // the meters come back with the channels that were counting
    bool autoscale = true;
    qint64 burstMs = 0;
    WavelengthScan::Peak peak;
};
