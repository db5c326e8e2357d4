#pragma once
// A main window wired to the graph's test double, a measurement tree with its item keeper, a
// frame host that answers for the card and the hub, and instrument objects with a device
// registry and a hub, for the tests of the graph procedures and the information bar.
#include "ScopedMode.h"
#include "TCalTableScope.h"
#include "AFMain_Tres.h"
#include "WindowTresSet.h"
#include "FTRES3D.h"
#include "TresDataSet.h"
#include "AFMain.h"
#include "AppPaths.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "IFrameHost.h"
#include "FakeInstrumentObjects.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include "StatusPanelBar.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include <optional>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class GraphFrameHost : public IFrameHost {
public:
    explicit GraphFrameHost(MeasurementTree& tree) : m_tree(tree) {}
    qint32 CardADCSize() const override { return DataSize; }
    qint32 CardType() const override { return Type; }
    qint32 CardDataSize() const override { return DataSize; }
    bool HubPresent() const override { return Hub; }
    bool BiasedAmpPresent() const override { return AmpPresent; }
    bool BiasedAmpOn() const override { return AmpOn; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32 handle) const override {
        auto it = Types.find(handle);
        return it == Types.end() ? -1 : it->second;
    }
    qint32 NextSibling(qint32 handle) const override { return m_tree.NextSibling(handle); }
    qint32 PreviousSibling(qint32 handle) const override { return m_tree.PreviousSibling(handle); }
    qint32 CurrentItem() const override { return Current; }

    qint32 DataSize = 1024;
    qint32 Type = 0;   // PCA3
    bool Hub = false, AmpPresent = false, AmpOn = false;
    qint32 Current = 0;
    std::map<qint32, qint32> Types;

private:
    MeasurementTree& m_tree;
};


class GraphWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Curves in memory: these tests have no working store.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), QStringLiteral("False"));
        MGlobals::SetFrameHost(&host);
        keeper.Initialise(tree);
        w = std::make_unique<AFMain>();
        w->cwgGraph = &g;
        w->TreeItemStore = &keeper;
        w->TreeModel = &tree;
        instruments.Answer.Tavorin = nullptr;
        w->Instruments = &instruments;
        w->fAllTraces = false;
        w->AddAllPlots();
        presentMode.emplace(*w, MGlobals::EMode::TCSPC);
        g.ClearCalls();
    }
    void TearDown() override {
        presentMode.reset();
        w.reset();
        MGlobals::SetFrameHost(nullptr);
    }

    // Adds a curve item keyed "Plot-<n>" (item type 1, a decay) and makes it the current item.
    std::shared_ptr<CTreeItem> AddItem(int n, const std::vector<float>& curve, qint32 type = 1) {
        const qint32 h = tree.Add(0, MeasurementTree::Last, QStringLiteral("Plot-%1").arg(n), QStringLiteral("Decay %1").arg(n));
        auto item = std::make_shared<CTreeItem>();
        if (!curve.empty()) item->SetData(VbArray<float>::FromVector(curve, 1));
        keeper.SetItemData(h, item);
        host.Types[h] = type;
        Select(h, n);
        return item;
    }
    void Select(qint32 h, int plotIndex) {
        w->hCurrentItem = h;
        w->iCurrentIndex = static_cast<qint16>(plotIndex);
        host.Current = h;
        tree.SetSelected(h);
    }
    QString Panel(const char* key) const { return w->sbarInfo->Panel(QString::fromUtf8(key))->Text(); }
    bool PanelVisible(const char* key) const { return w->sbarInfo->Panel(QString::fromUtf8(key))->Visible(); }
    FakeGraph::FakePlot& Active() { return g.PlotNamed(QStringLiteral("Active")); }
    FakeGraph::FakeCursor& Cursor() { return g.CursorAt(1); }
    static QString Log() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    TestHome home;
    MeasurementTree tree;
    GraphFrameHost host{tree};
    FakeGraph g;
    CTreeItemStorageIUnknown keeper;
    FakeInstrumentObjects instruments;   // the registry's monochromators and the hub's time range
    std::unique_ptr<AFMain> w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    TCalTableScope tcal{{}, 0};
};

// A TRES file open in the window with one decay of the given channels, and the 3-D view shown.
inline FTRES3D* OpenTresWith3DView(AFMain& w, const QString& folder, qint32 channels) {
    TresDataSet& f = TresFileOf(w);
    f.iTRESStart = 400;
    f.iTRESStop = 420;
    f.iTRESInc = 20;
    if (!f.TRES_CreateFile(folder + QStringLiteral("/zoom.evq"), TresInformation{})) return nullptr;
    VbArray<float> d(1, channels);
    for (qint32 i = 1; i <= channels; ++i) d(i) = float(i);
    f.TRES_SaveDecayData(d, 1, 1.0f);
    WindowTresSet(w).TRES3DInit(400, 420, 20);
    WindowTresSet(w).TRES3DPlotData(d, 1);
    return qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
}
