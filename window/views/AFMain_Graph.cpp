// The main graph's plots and axis scaling: the 100 background traces and the plot "Active"
// with its cursor, the zoom to the full range of the measurement mode, the Y-axis bounds and
// the bulk operations on every plot.
#include "AFMain.h"
#include "TresDocument.h"
#include "AFMain_ModeHost.h"
#include "TresDataSet.h"
#include "FTRES3D.h"
#include "AFMain_Tres.h"
#include "AFMain_GraphSupport.h"
#include "AppError.h"
#include "ArrayAnalysis.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IFrameHost.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "ModeTable.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <algorithm>
#include <cmath>
#include <functional>


namespace {

void LogError(const QString& procedure, const AppError& e) {
    MDebug::LogMessage(QStringLiteral("AFMain.") + procedure + QStringLiteral(": error ") + QString::number(e.Number) +
                           QStringLiteral(", ") + e.Description,
                       MDebug::Warning);
}

// Runs one step; a failure is passed over (the bulk operations go on with the next step).
void Skip(const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError&) {
    } catch (const std::exception&) {
    }
}

quint32 ColourSetting(const QString& key, qint32 defaultValue) {
    return static_cast<quint32>(
        Vb::CLng(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), key, defaultValue)));
}

} // namespace

namespace AFMainGraph {

std::shared_ptr<CTreeItem> CurrentItem(const AFMain& w) {
    if (!w.TreeItemStore || w.hCurrentItem == 0) return nullptr;
    return w.TreeItemStore->ItemData(w.hCurrentItem);
}

std::shared_ptr<CTreeItem> RequireCurrentItem(const AFMain& w) {
    std::shared_ptr<CTreeItem> item = CurrentItem(w);
    if (!item)
        throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable or With block variable not set"));
    return item;
}

IGraph& Graph(const AFMain& w) {
    if (!w.cwgGraph)
        throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable or With block variable not set"));
    return *w.cwgGraph;
}

int DataSize(const AFMain& w) {
    if (w.DAQCard) return w.DAQCard->DataSize();
    return MGlobals::CardDataSize();
}

int CardType(const AFMain& w) {
    if (w.DAQCard) return w.DAQCard->ActiveCardType();
    if (const IFrameHost* host = MGlobals::FrameHost()) return host->CardType();
    return DAQCardType::NoCard;
}

void ResetMaxFlag(AFMain& w) {
    if (w.DAQCard) w.DAQCard->ResetMaxFlag();
}

} // namespace AFMainGraph

using namespace AFMainGraph;

void AFMain::AddAllPlots() {
    try {
        IGraph& g = Graph(*this);
        for (int i = 0; i < 100; ++i) g.AddPlot();
        AddActivePlot();
    } catch (const AppError& e) {
        LogError(QStringLiteral("AddAllPlots"), e);
    }
}

void AFMain::AddActivePlot() {
    try {
        IGraph& g = Graph(*this);
        IGraphPlot& active = g.AddPlot();
        active.SetName(QStringLiteral("Active"));
        active.SetLineColor(ColourSetting(QStringLiteral("ActiveColour"), 65280));
        active.SetPointColor(ColourSetting(QStringLiteral("ActiveColour"), 65280));
        active.SetPointStyle(GraphPointStyle::SmallDot);
        active.SetLineStyle(GraphLineStyle::None);
        IGraphCursor& cursor = g.AddCursor();
        cursor.SetName(QStringLiteral("Active"));
        cursor.SetPlot(active.Index());
        cursor.SetColor(255);
        cursor.SetPosition(1.0, 0.0);
        UpdateInfoBar();
    } catch (const AppError& e) {
        LogError(QStringLiteral("AddActivePlot"), e);
    }
}

void AFMain::ZoomFull(qint32 TRESElementCount) {
    const ModeRow& row = PresentRow(*this);
    const bool tres = row.FullX == ModeRow::FullXRange::TRESDecays;
    // In TRES mode every step that fails is passed over; elsewhere the error goes back.
    const auto step = [tres](const std::function<void()>& f) {
        if (tres) Skip(f);
        else f();
    };
    IGraphAxis* x = nullptr;
    step([&] { x = &Graph(*this).XAxis(); });
    if (!x) return;

    switch (row.FullX) {
    case ModeRow::FullXRange::Monochromators:
        // Up to the longest wavelength of the monochromators; without one the range stays.
        if (const double top = Devices(*this).MaxOfAllMonos(); top > 0.0) x->SetRange(1.0, top);
        break;
    case ModeRow::FullXRange::TRESDecays:
        step([&] {
            x->SetRange(1.0, TresFileOf(*this).TRES_ReadData(1, false).UBound());
        });
        step([&] {
            if (auto* view = qobject_cast<FTRES3D*>(WindowTres(*this).TRES3DWindow()); view && view->isVisible()) {
                // The view bounds the range by the set's own channels, which may pass the card's.
                const qint32 lo = std::max<qint32>(1, Vb::CLng(x->Minimum()));
                view->ZoomTo(lo, Vb::CLng(x->Maximum()), TRESElementCount);
            }
        });
        step([&] { ResetMaxFlag(*this); });
        break;
    case ModeRow::FullXRange::CounterChannels:
        x->SetRange(1.0, RequireCurrentItem(*this)->MCS_lChannels);
        break;
    case ModeRow::FullXRange::FastMappingRange:
        if (lFMCS_Range != 0) x->SetRange(1.0, lFMCS_Range);
        break;
    case ModeRow::FullXRange::AcquisitionTime:
        x->SetRange(0.0, RequireCurrentItem(*this)->FRAP_AcquisitionTime_s);
        break;
    case ModeRow::FullXRange::Data: {
        // The card's channels, or the shown curve's where it has more: a curve loaded on an
        // instrument with fewer channels, or with no card at all, is shown whole.
        qint32 last = DataSize(*this);
        if (const std::shared_ptr<CTreeItem> item = CurrentItem(*this); item && item->DataValid())
            last = std::max(last, item->Data().UBound());
        x->SetRange(1.0, last);
        ResetMaxFlag(*this);
        break;
    }
    }

    step([&] {
        IGraph& g = Graph(*this);
        if (fAllTraces) {
            g.YAxis().AutoScaleNow();
        } else {
            g.YAxis().SetMaximum(GetMax(-1));
            if (fSAFEMode) FitYToPairedItem();
        }
    });
    step([&] { FixYLog(); });
    step([&] { UpdateInfoBar(); });
}

void AFMain::ZoomToXRange(qint32 xMin, qint32 xMax) {
    IGraph& g = Graph(*this);
    g.XAxis().SetRange(xMin, xMax);
    if (fAllTraces) {
        g.YAxis().AutoScaleNow();
    } else {
        g.YAxis().SetMaximum(GetMax(-1));
        if (fSAFEMode) FitYToPairedItem();
    }
    FixYLog();
    UpdateInfoBar();
}

void AFMain::FitYToPairedItem() {
    const qint32 paired = MGlobals::GetPairedItem(-1);
    if (paired == 0 || !TreeItemStore) return;
    const std::shared_ptr<CTreeItem> item = TreeItemStore->ItemData(paired);
    if (!item) return;
    const VbArray<float> data = item->Data();
    if (!data.IsDimensioned() || data.Count() == 0) return;
    float maximum = 0.0f;
    qint32 index = 0;
    MGlobals::FindMaxSingle(data, maximum, index);
    IGraphAxis& y = Graph(*this).YAxis();
    const double bound = GetMax(maximum);
    if (bound > y.Maximum()) y.SetMaximum(bound);
}

void AFMain::FixYLog() {
    IGraphAxis& y = Graph(*this).YAxis();
    y.SetMinimum(y.Log() ? 1.0 : 0.0);
}

double AFMain::GetMax(double maximum) {
    if (maximum == -1.0) {
        // The current item's maximum; no item or no counts yet reads as an empty curve.
        maximum = 0.0;
        if (const std::shared_ptr<CTreeItem> item = CurrentItem(*this)) {
            const VbArray<float> data = item->Data();
            if (data.IsDimensioned() && data.Count() > 0) {
                bool any = false;
                for (float v : data) any = any || !std::isnan(v);
                if (any) maximum = ArrayAnalysis::Max1D(data);
            }
        }
    }
    if (std::isnan(maximum)) maximum = 0.0;
    if (Graph(*this).YAxis().Log()) {
        // The next decade strictly above the maximum, from 10 (the axis starts at 1), and on
        // past 10^7 so that the largest counts still fit under the bound.
        double bound = 10.0;
        while (bound <= maximum) bound *= 10.0;
        return bound;
    }
    const double scaled = maximum + 0.3 * maximum;
    double bound = std::nearbyint(scaled);   // halves to the even neighbour
    // Small maxima must still leave room: the bound lies above the maximum and above 0.
    const double floorValue = std::max(maximum, 0.0);
    if (bound <= floorValue) bound = std::floor(floorValue) + 1.0;
    return bound;
}

void AFMain::SetPlotsLineStyle(qint32 style) {
    IGraph* g = cwgGraph;
    if (!g) return;
    Skip([&] { g->SetVisible(false); });
    int count = 0;
    Skip([&] { count = g->PlotCount(); });
    for (int i = 1; i <= count; ++i) Skip([&] { g->Plot(i).SetLineStyle(style); });
    Skip([&] { g->SetVisible(true); });
}

void AFMain::ClearAllPlots() {
    IGraph* g = cwgGraph;
    if (!g) return;
    Skip([&] { g->SetVisible(false); });
    int count = 0;
    Skip([&] { count = g->PlotCount(); });
    for (int i = 1; i <= count; ++i) {
        Skip([&] { g->Plot(i).ClearData(); });
        Skip([&] { g->Plot(i).SetVisible(true); });
    }
    Skip([&] { g->SetVisible(true); });
}

void AFMain::HideBiasMarkers() {
    Graph(*this).XAxis().SetValuePairsVisible(false);
}

void AFMain::ClearActivePlot() {
    IGraph* g = cwgGraph;
    if (g) {
        // The trace of the item selected before comes back under the all-traces view.
        if (fAllTraces) Skip([&] { g->Plot(static_cast<int>(iCurrentIndex)).SetVisible(true); });
        Skip([&] { g->Plot(QStringLiteral("Active")).ClearData(); });
        Skip([&] { g->SetVisible(false); });
        Skip([&] { g->SetVisible(true); });
    }
    Skip([&] {
        if (Tool* t = FindTool(QStringLiteral("Start"))) t->SetEnabled(false);
    });
}
