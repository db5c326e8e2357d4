#pragma once
// One steady-state scan (one Start), step by step:
//
//   SteadyStateRun run(mode);
//   if (!run.SelectItem() || !run.ReadSettings() || !run.Begin()) return;   // nothing changed
//   run.Prepare();       // the S channel shown, the spectrum's tables, the item's parameters
//   run.TakeCounter();   // the board's rate meters paused, or the TDC card's integration time
//   run.MarkStarted();   // the icon, the start time and the tools
//   run.StartOptics();   // the spectrometer optics in steady state, the reference's units
//   run.Scan();          // the wavelengths in turn until the end, Stop, a time-out or an error
//   run.StoreCurve();    // the spectrum and the reference into the item, to be saved
//   run.End();           // the bracket ended, the rate meters and the TDC's timer as before
//
// The run keeps what its steps share (the item, the settings, the counting source, the rate
// meters as they were, the tables and the peak); the mode keeps the icon's frame and whether
// a point timed out, which its counting helpers set.
#include "SteadyStateMode.h"
#include "VbTable.h"
#include "WavelengthScan.h"
#include <QtGlobal>
#include <memory>

class CTreeItem;
class IGraph;
class IQV;
class MeasurementTree;
class ModeWindow;
class ScanLoop;

class SteadyStateRun {
public:
    explicit SteadyStateRun(SteadyStateMode& mode);
    SteadyStateRun(const SteadyStateRun&) = delete;
    SteadyStateRun& operator=(const SteadyStateRun&) = delete;

    // The current item, which must be a steady-state curve.
    bool SelectItem();
    // The selected monochromator's settings, logged; False (with its box) for a step
    // increment of 0.
    bool ReadSettings();
    // The run's bracket; False while another run holds the program.
    bool Begin();
    // The S channel shown, the spectrum's and the reference's tables, the axis and the item's
    // parameters.
    void Prepare();
    // The counting source the rate meters use: the board's meters paused, or the TDC card's
    // integration time set to the dwell and its first whole refresh awaited.
    void TakeCounter();
    // The node's first frame, the start time, Stop on and Peak Normalise off.
    void MarkStarted();
    // The spectrometer optics in steady state, the shutter open, the reference's units and
    // integration time.
    void StartOptics();
    // The wavelengths in turn until the end, Stop, a point that ended the scan, or an error
    // (its box shown; what was measured stays).
    void Scan();
    // Point i: the monochromator, the reference and the signal counted together, the curve
    // drawn; False when the scan ends there.
    bool MeasurePoint(qint32 i);
    // The spectrum and the reference into the item, measured and to be saved.
    void StoreCurve();
    // The bracket ended, the rate meters and the TDC's timer as before, the item shown.
    void End();

private:
    using Settings = SteadyStateMode::Scan;
    ModeWindow& Context();
    ScanLoop& Loop();

    SteadyStateMode& m_mode;
    qint32 hItem = 0;
    std::shared_ptr<CTreeItem> item;
    Settings s;
    qint32 n = 0;
    VbTable<qint32> ss;
    VbTable<float> rchan;
    IGraph* g = nullptr;
    MeasurementTree* tree = nullptr;
    IQV* qv = nullptr;
    bool board = false;           // the counter board counts S
    bool tdc = false;             // the hub's TDC card counts S
    bool ratesWereOn = false;
    qint32 timerInterval = 0;     // the TDC's refresh timer as it was
    bool timerActive = false;
    bool going = true;            // False: the TDC's first refresh never came
    bool autoscale = true;
    WavelengthScan::Peak peak;
};
