#pragma once
// The measurement document a mode works on: the measurement tree and its item keeper (the
// current item, its plot index, the SAFE pair mode), the scan flags the window's tree commands
// keep, the anisotropy flags the window shares with that measurement, and the graph the items
// are drawn on. One of the roles a mode is given (ModeWindow); the window implements it.
#include "VbArray.h"
#include <QtGlobal>

class IGraph;
struct AnisotropyState;
struct MeasurementTreeState;
struct ScanState;

class TreeDocument {
public:
    virtual ~TreeDocument() = default;

    // The model, the item keeper, the current item and its plot index, the SAFE pair mode and
    // the prompt and decay counts.
    virtual MeasurementTreeState& Tree() = 0;
    // A new prompt and decay pair in a folder of its own (SAFE pair mode).
    virtual void AddSAFEPair() = 0;
    // The view every decay mode shares: the item drawn on Active, its panels, Start from its
    // CanAcquire; the right button opens the item's menu.
    virtual void ShowDecayItem(qint32 hItem, bool rightButton) = 0;
    // The node's overlay picture (MTVOverlay::Overlay: none, needs saving, saved): what a mode
    // marks as measured or written.
    virtual void SetItemOverlay(qint32 hItem, int overlay) = 0;
    // The reset that precedes every set-up (a mode whose wizard was cancelled ends in it).
    virtual void MeasurementInit() = 0;
    // The reset, the calling mode staying the present one: a mode that sets itself up again.
    virtual void MeasurementInitKeepingMode() = 0;
    // The flags the window's own tree commands keep for a scan (the temperature scan's added
    // prompt).
    virtual ScanState& Scans() = 0;
    // The Save command's choice of prompt and decay, written as one data set.
    virtual void SavePair() = 0;
    // The anisotropy runs' flags, which the window's Abort and Finish commands, its tool states
    // and its Erase share with the anisotropy measurement.
    virtual AnisotropyState& AniState() = 0;

    // ---- The graph (null before the load).
    virtual IGraph* Graph() = 0;
    // Empties the plot Active.
    virtual void ClearActivePlot() = 0;
    // The full width at half maximum of a curve, in channels (0: none).
    virtual float FwHm(const VbArray<float>& data) = 0;
    // The graph's scaling as the window does it: the Y maximum for a curve's maximum, a zoom to
    // a channel range (with the information bar), the full zoom of the mode (TRESElementCount
    // -1: not zooming the TRES 3-D view).
    virtual double GetMax(double maximum) = 0;
    virtual void ZoomToXRange(qint32 xMin, qint32 xMax) = 0;
    virtual void ZoomFull(qint32 TRESElementCount) = 0;
    // The graph's plots as the reset adds them (the background plots and Active with its
    // cursor).
    virtual void AddAllPlots() = 0;
    // The graph in its acquiring colours (the system's highlight).
    virtual void HighlightGraph() = 0;
};
