#pragma once
// What the acquisition card needs of the main window: the shared state it reads (current tree
// item, plot index, view flags, rate meters, SAFE options), the graph, the status panels, the
// main window's rate-meter timer and the spectrometer optics' CCD shutter. The main window
// implements it; tests use a recording fake. Card drivers receive the same host.
#include <QString>
#include <QtGlobal>

class CTreeItemStorageIUnknown;
class IGraph;

class ICardHost {
public:
    virtual ~ICardHost() = default;

    // ---- Shared state.
    // hCurrentItem: tree handle of the current measurement-tree item (0 = none).
    virtual qint32 CurrentItemHandle() const = 0;
    // The tree-item keeper, through which the card fetches the item of a tree node.
    virtual CTreeItemStorageIUnknown& TreeItemStore() = 0;
    // iCurrentPlotIndex: the graph plot of the current item.
    virtual qint32 CurrentPlotIndex() const = 0;
    virtual bool AllTracesView() const = 0;     // fAllTracesView
    virtual bool ReverseX() const = 0;          // fReverseX
    virtual bool RatemetersOn() const = 0;      // fRatemetersOn
    virtual qint32 RatemeterPeriod() const = 0; // RatemeterPeriod, seconds
    virtual void SetRateRefreshDue(bool due) = 0;  // fRateRefreshDue
    virtual bool AcquireBlind() const = 0;      // fAcquireBlind
    virtual bool SAFEMode() const = 0;          // fSAFEMode
    virtual bool SAFEPeakMatch() const = 0;     // fSAFEPeakMatch
    // fSAFEBalancerOpen: the card tells the window while the SAFE balancer window runs it, so
    // that the completion of that run handles only the shutter and the times.
    virtual void SetSAFEBalancerOpen(bool open) = 0;

    // ---- Graph (cwgMain) and its Y-axis rules (AFMain.GetMax, AFMain.FixYLog).
    virtual IGraph& Graph() = 0;
    virtual double GetMax(double maximum) = 0;
    virtual void FixYLog() = 0;

    // ---- Status panels: the information bar ("PEAK") and the main status bar ("DEADTIME",
    // "LIFETIME"); the time-calibration display (AFMain.UpdateTCalValue).
    virtual void SetInfoPanelText(const QString& key, const QString& text) = 0;
    virtual void SetStatusPanelText(const QString& key, const QString& text) = 0;
    virtual bool StatusPanelVisible(const QString& key) const = 0;
    virtual void UpdateTCalValue() = 0;

    // ---- The main window's background rate-meter timer (tmrBGRate).
    virtual void SetBGRateTimer(qint32 intervalMs, bool enabled) = 0;

    // ---- Spectrometer optics (CQV), when configured.
    virtual bool SpectrometerOpticsPresent() const = 0;
    virtual void OpenCCDshutter() = 0;
    virtual void CloseCCDshutter() = 0;
};
