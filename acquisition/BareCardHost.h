#pragma once
// The card's side of a window that is not there: an empty measurement tree and item keeper, no
// current item, no graph unless one is given, SAFE off, and nothing done with panels, timers or
// shutters. Whatever drives a card without the main window (the screenshot tool's balancer, the
// tests, the benchmarks) starts from it and overrides what its stand-in window answers.
// Header only, so that tests and benchmarks need not link the card to use it.
#include "AppError.h"
#include "CTreeItemStorageIUnknown.h"
#include "ICardHost.h"
#include "MeasurementTree.h"

class BareCardHost : public ICardHost {
public:
    // The graph the card draws on; without one a card that draws raises the program's error.
    explicit BareCardHost(IGraph* graph = nullptr) : m_graph(graph) { keeper.Initialise(tree); }
    BareCardHost(const BareCardHost&) = delete;
    BareCardHost& operator=(const BareCardHost&) = delete;

    qint32 CurrentItemHandle() const override { return 0; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return keeper; }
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
    IGraph& Graph() override {
        if (!m_graph) throw AppError(VbErr::ObjectError, QStringLiteral("BareCardHost"), QStringLiteral("no graph"));
        return *m_graph;
    }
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

    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;

private:
    IGraph* m_graph;
};
