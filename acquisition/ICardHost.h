#pragma once
// What the acquisition card needs of the main window: the shared state it reads (current tree
// item, plot index, view flags, rate meters, SAFE options), the graph, the status panels, the
// main window's rate-meter timer and the spectrometer optics' CCD shutter. The main window
// implements it; tests use a recording fake. Card drivers receive the same host; the hub TDC
// card's driver also receives what the host offers it alone (TDCCardHost).
#include <QString>
#include <QtGlobal>

class CTreeItemStorageIUnknown;
class IGraph;
class ITDCCardHost;

// What the card must know of the present measurement mode, as facts of that mode (the window
// reads them from the mode's row): the card never asks which mode it is in.
struct CardModeFacts {
    // Where the MCA-3 card's channel count is kept while this mode is current: the card's own
    // setting, or the MCA-3 MCS or the fast MCS measurement's.
    enum class Mca3Range { Card, Mca3Mcs, FastMcs };
    // The presets typed while this mode is current are also Lifetime's own (Settings\TCSPC).
    bool PresetsKeptForLifetime = false;
    Mca3Range RangeSetting = Mca3Range::Card;
    // The item's curve handed back to the card may start at any index, not only at 1.
    bool CurveFromAnyIndex = false;
    // A start that finds its preset reached is a normal step of this mode's run: the log names
    // the mode instead of the refusal.
    bool PresetReachedStartExpected = false;
    // The mode's name as shown to users, for log lines.
    QString Name;
};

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
    // The present measurement mode's facts (none before a mode is chosen).
    virtual CardModeFacts ModeFacts() const { return {}; }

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

    // ---- What the hub TDC card asks besides (laser, light source, optics' mirrors, splash
    // label, X range), handed to its driver when the driver is made; nullptr: a host that has
    // none, and the card does without.
    virtual ITDCCardHost* TDCCardHost() { return nullptr; }
};
