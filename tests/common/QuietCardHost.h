#pragma once
// The card's side of a test window: answers from the window (current item, keeper, graph,
// view flags) and does nothing with panels, timers or shutters. Tests that watch one of them
// derive and override it. Header only, so the shared test library need not link the card.
#include "AFMain.h"
#include "ICardHost.h"

class QuietCardHost : public ICardHost {
public:
    explicit QuietCardHost(AFMain& w) : m_w(w) {}
    qint32 CurrentItemHandle() const override { return m_w.hCurrentItem; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return *m_w.TreeItemStore; }
    qint32 CurrentPlotIndex() const override { return m_w.iCurrentIndex; }
    bool AllTracesView() const override { return m_w.fAllTraces; }
    bool ReverseX() const override { return false; }
    bool RatemetersOn() const override { return false; }
    qint32 RatemeterPeriod() const override { return 1; }
    void SetRateRefreshDue(bool) override {}
    bool AcquireBlind() const override { return false; }
    bool SAFEMode() const override { return m_w.fSAFEMode; }
    bool SAFEPeakMatch() const override { return false; }
    void SetSAFEBalancerOpen(bool) override {}
    IGraph& Graph() override { return *m_w.cwgGraph; }
    double GetMax(double maximum) override { return maximum; }
    void FixYLog() override {}
    void SetInfoPanelText(const QString&, const QString&) override {}
    void SetStatusPanelText(const QString&, const QString&) override {}
    bool StatusPanelVisible(const QString&) const override { return false; }
    void UpdateTCalValue() override {}
    void SetBGRateTimer(qint32, bool) override {}
    bool SpectrometerOpticsPresent() const override { return false; }
    void OpenCCDshutter() override {}
    void CloseCCDshutter() override {}

protected:
    AFMain& m_w;
};
