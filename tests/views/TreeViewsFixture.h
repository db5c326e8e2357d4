#pragma once
// A main window with a measurement tree, its item keeper over a fresh working store, a fake
// graph (100 background plots, "Active" and its cursor) and a scripted prompt, for the tests
// of the measurement-tree procedures.
#include "ScopedMode.h"
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "StatusPanelBar.h"
#include "TestHome.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include "WorkingStore.h"
#include <optional>
#include <gtest/gtest.h>
#include <memory>

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        for (int i = 0; i < 100; ++i) graph.AddPlot();
        graph.AddPlot().SetName(QStringLiteral("Active"));
        IGraphCursor& c = graph.AddCursor();
        c.SetName(QStringLiteral("Active"));
        c.SetPlot(101);
        // The bar opens every pop-up band the tree asks for through its band-open event: the
        // tests note the band and keep the menu closed.
        w.abarBinding->OnBandOpen = [this](Band* band, bool& cancel) {
            popups << band->Name();
            cancel = true;
        };
        presentMode.emplace(w, 1);
        w.BindMeasurementTree();
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("TICK"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(root, r);
    }
    void TearDown() override {
        keeper.Clear();
        WorkingStore::Release();
        presentMode.reset();
    }

    // A curve item "Plot-n" under a parent (the root by default); with data it holds a ramp
    // peaking at channel peak.
    qint32 AddCurve(qint32 n, bool prompt = false, bool withData = false, qint32 parent = 0, int peak = 10) {
        const qint32 h = tree.Add(parent ? parent : root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n),
                                  prompt ? QStringLiteral("Prompt") : QStringLiteral("Decay"), QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(static_cast<qint16>(n));
        if (prompt) item->AsPrompt(); else item->AsDecay();
        keeper.SetItemData(h, item);
        if (withData) {
            item->SetData(Peaked(64, peak, 100.0f * n));
            item->SetDataValid(true);
            tree.SetImage(h, QStringLiteral("TICK"));
        }
        return h;
    }
    static VbArray<float> Peaked(int channels, int peak, float top) {
        VbArray<float> a(1, channels);
        for (int i = 1; i <= channels; ++i) a(i) = top / (1.0f + static_cast<float>(std::abs(i - peak)));
        return a;
    }
    std::shared_ptr<CTreeItem> Item(qint32 h) { return keeper.ItemData(h); }
    QString Panel(const char* key) { return w.sbarInfo->Panel(QString::fromLatin1(key))->Text(); }
    Tool& BarTool(const char* key) { return *w.abarMain->FindTool(QString::fromLatin1(key)); }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    FakeGraph graph;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    QStringList popups;   // the bands the bar was asked to pop up
    qint32 root = 0;
};
