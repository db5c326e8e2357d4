#pragma once
// The card's side of a window that is not there: its own empty item keeper and graph, no
// current item, and nothing done with panels, timers or shutters. QuietCardHost answers from a
// test window instead. Header only, so the shared test library need not link the card.
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "ICardHost.h"

class BareCardHost : public ICardHost {
public:
    qint32 CurrentItemHandle() const override { return 0; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return store; }
    qint32 CurrentPlotIndex() const override { return 0; }
    bool AllTracesView() const override { return false; }
    bool ReverseX() const override { return false; }
    bool RatemetersOn() const override { return false; }
    qint32 RatemeterPeriod() const override { return 1; }
    void SetRateRefreshDue(bool) override {}
    bool AcquireBlind() const override { return false; }
    bool SAFEMode() const override { return false; }
    bool SAFEPeakMatch() const override { return false; }
    void SetSAFEBalancerOpen(bool) override {}
    IGraph& Graph() override { return graph; }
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

    CTreeItemStorageIUnknown store;
    FakeGraph graph;
};
