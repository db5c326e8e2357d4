/*
 * Handles a click on a counter-mode item, then draws its curve. Begin takes the click: the right
 * button goes to the decay view, a root or folder gets the n/a panels, an unserved kind ends
 * fatally, and a decay or prompt sets Start's state and returns a Frame with Draw set. Callers
 * call DrawCurve only then; both read and write the tree's current item and plot index.
 */
#include "CounterItemView.h"
#include "AppError.h"
#include "ArrayAnalysis.h"
#include "CTreeItem.h"
#include "CardDisplay.h"
#include "CTreeItemStorageIUnknown.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Tool.h"
#include "Vb.h"

namespace CounterItemView {

void ShowEmpty(ModeWindow& c) {
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
    c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: n/a  "));
}

Frame Begin(ModeWindow& c, qint32 hItem, bool rightButton, const QString& prefix,
            bool (*startEnabled)(const CTreeItem& item, bool running), bool running) {
    Frame f;
    // The right button goes to the decay view; the frame keeps Draw false and no item, so the
    // caller draws nothing.
    if (rightButton) {
        c.ShowDecayItem(hItem, true);
        return f;
    }
    MeasurementTreeState& t = c.Tree();
    t.hCurrentItem = hItem;
    c.ClearActivePlot();
    f.Item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    // A missing store or item counts as NoData, so it gets the empty panels too.
    const qint32 kind = f.Item ? f.Item->ItemType() : TreeItemType::NoData;
    if (kind == TreeItemType::NoData) {
        ShowEmpty(c);
        return f;
    }
    if (kind != TreeItemType::Decay && kind != TreeItemType::Prompt) {
        MDebug::LogMessage(prefix + QStringLiteral(": invalid ItemType ") + QString::number(kind), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(startEnabled(*f.Item, running));
    f.Draw = true;
    return f;
}

void DrawCurve(ModeWindow& c, const CTreeItem& item) {
    MeasurementTreeState& t = c.Tree();
    const VbArray<float> d = item.Data();
    ArrayAnalysis::MaxMinResult mm;
    // An undimensioned or empty curve leaves mm at its defaults, and PEAK shows those.
    if (d.IsDimensioned() && d.Count() > 0) mm = ArrayAnalysis::MaxMin1D(d);
    IGraph* g = c.Graph();
    if (g) {
        // With all traces shown the axis fits them all; otherwise its top comes from this curve's
        // peak through GetMax.
        if (t.fAllTraces) g->YAxis().AutoScaleNow();
        else g->YAxis().SetMaximum(c.GetMax(mm.Maximum));
        // A log axis cannot start at 0, so its floor is 1.
        g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
        const auto plotAt = [g](qint32 index) -> IGraphPlot* {
            return index >= 1 && index <= g->PlotCount() ? &g->Plot(index) : nullptr;
        };
        // The previous item's trace returns among the background traces; the new item's own trace
        // is hidden because its curve is drawn on Active.
        if (t.fAllTraces)
            if (IGraphPlot* p = plotAt(t.iCurrentIndex)) p->SetVisible(true);
        t.iCurrentIndex = item.PlotIndex();
        if (IGraphPlot* p = plotAt(t.iCurrentIndex)) p->SetVisible(false);
        if (g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).PlotY(d, 1.0, 1.0);
    } else {
        // Without a graph the index still follows the item, so a later draw hides the right plot.
        t.iCurrentIndex = item.PlotIndex();
    }
    c.SetInfoPanel(QStringLiteral("PEAK"), CardDisplay::PeakText(mm.IndexOfMaximum, static_cast<float>(mm.Maximum)));
    if (g && g->CursorCount() > 0) {
        try {
            IGraphCursor& cursor = g->Cursor(QStringLiteral("Active"));
            c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: ") + Vb::CStr(cursor.X()) + QStringLiteral(";") +
                                                         Vb::CStr(cursor.Y()) + QStringLiteral("  "));
        } catch (const AppError&) {
            // no cursor "Active" yet: the panel keeps its text
        }
    }
}

} // namespace CounterItemView
