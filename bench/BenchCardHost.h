#pragma once
// The card's surroundings as the benchmarks give them: a real graph (900 x 600, with the given
// number of plots and "Active"), a measurement tree whose current item is a decay on plot 2
// (holding `channels` zeros when asked), the window's Y-axis rules and its peak panel; the rest
// is the bare host's: no rate meters, SAFE or optics.
#include "BareCardHost.h"
#include "CGraph.h"
#include "CTreeItem.h"
#include <memory>

class BenchCardHost : public BareCardHost {
public:
    // channels 0: the item holds no curve yet.
    explicit BenchCardHost(qint32 plots, qint32 channels = 0) : BareCardHost(&graph) {
        graph.resize(900, 600);
        for (int i = 0; i < plots; ++i) graph.AddPlot();
        graph.AddPlot().SetName(QStringLiteral("Active"));
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("ROOT"));
        handle = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Plot-2"));
        auto item = std::make_shared<CTreeItem>();
        item->AsDecay();
        item->SetPlotIndex(2);
        if (channels > 0) item->SetData(VbArray<float>(1, channels));
        keeper.SetItemData(handle, item);
    }
    qint32 CurrentItemHandle() const override { return handle; }
    qint32 CurrentPlotIndex() const override { return 2; }
    double GetMax(double maximum) override { return maximum * 1.3; }
    void FixYLog() override { graph.YAxis().SetMinimum(graph.YAxis().Log() ? 1.0 : 0.0); }
    void SetInfoPanelText(const QString&, const QString& text) override { peakText = text; }

    CGraph graph;   // handed to the bare host before it is built: the host only keeps its address
    qint32 handle = 0;
    QString peakText;
};
