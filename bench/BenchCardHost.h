#pragma once
// The card's surroundings as the benchmarks give them: a real graph (900 x 600, with the given
// number of plots and "Active"), a measurement tree whose current item is a decay on plot 2
// (holding `channels` zeros when asked), and nothing else: no rate meters, SAFE or optics.
#include "CGraph.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "ICardHost.h"
#include "MeasurementTree.h"
#include <memory>

class BenchCardHost : public ICardHost {
public:
    // channels 0: the item holds no curve yet.
    explicit BenchCardHost(qint32 plots, qint32 channels = 0) {
        graph.resize(900, 600);
        for (int i = 0; i < plots; ++i) graph.AddPlot();
        graph.AddPlot().SetName(QStringLiteral("Active"));
        keeper.Initialise(tree);
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("ROOT"));
        handle = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Plot-2"));
        auto item = std::make_shared<CTreeItem>();
        item->AsDecay();
        item->SetPlotIndex(2);
        if (channels > 0) item->SetData(VbArray<float>(1, channels));
        keeper.SetItemData(handle, item);
    }
    qint32 CurrentItemHandle() const override { return handle; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return keeper; }
    qint32 CurrentPlotIndex() const override { return 2; }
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
    double GetMax(double maximum) override { return maximum * 1.3; }
    void FixYLog() override { graph.YAxis().SetMinimum(graph.YAxis().Log() ? 1.0 : 0.0); }
    void SetInfoPanelText(const QString&, const QString& text) override { peakText = text; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    bool StatusPanelVisible(const QString&) const override { return false; }
    void UpdateTCalValue() override {}
    void SetBGRateTimer(qint32, bool) override {}
    bool SpectrometerOpticsPresent() const override { return false; }
    void OpenCCDshutter() override {}
    void CloseCCDshutter() override {}

    CGraph graph;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    qint32 handle = 0;
    QString peakText;
};
