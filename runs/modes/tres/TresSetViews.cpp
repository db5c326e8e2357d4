#include "TresSetViews.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "TresSetTree.h"
#include "Vb.h"
#include "VbTable.h"
#include <algorithm>
#include <vector>

using MDebug::Log;

TresSetViews::TresSetViews(ModeWindow& window, TresDataSet& file, TresSetTree& tree, const TresDocument::Surroundings& surroundings)
    : m_c(window), m_file(file), m_tree(tree), m_s(surroundings) {}

IGraph* TresSetViews::Graph() { return m_c.Graph(); }

void TresSetViews::ClearAllPlots() {
    if (m_s.ClearAllPlots) m_s.ClearAllPlots();
}

void TresSetViews::FixYLog() {
    if (m_s.FixYLog) m_s.FixYLog();
}

void TresSetViews::SetPlotsLineStyle(qint32 style) {
    if (m_s.SetPlotsLineStyle) m_s.SetPlotsLineStyle(style);
}

void TresSetViews::TresPanel(const char* key, const QString& text) {
    m_c.SetInfoPanel(QString::fromLatin1(key), text);
}

Tool* TresSetViews::TresTool(const char* key) { return m_c.FindTool(QString::fromLatin1(key)); }

IGraphPlot* TresSetViews::TresNamedPlot(const QString& name) {
    IGraph* g = Graph();
    return g && g->HasPlot(name) ? &g->Plot(name) : nullptr;
}

IGraphPlot* TresSetViews::TresNumberedPlot(qint32 i) {
    IGraph* g = Graph();
    return g && i >= 1 && i <= g->PlotCount() ? &g->Plot(i) : nullptr;
}

// The background plots the set view draws on: the numbered plots before "Active", which
// shows the selected curve and must not be drawn over by another curve of the set.
qint32 TresSetViews::TresSetPlots() {
    IGraph* g = Graph();
    if (!g) return 0;
    qint32 n = 0;
    while (n < g->PlotCount() && g->Plot(n + 1).Name().compare(QStringLiteral("Active"), Qt::CaseInsensitive) != 0) ++n;
    return n;
}

namespace {

// The curve background plot j of `plots` shows of a set of `count`: curve j while the set has
// a plot for each; a larger set is sampled evenly from its first curve to its last, so the
// grey band still spans every wavelength of the set.
qint32 TresSetCurveOnPlot(qint32 j, qint32 plots, qint32 count) {
    if (plots <= 1 || count <= plots) return j;
    return 1 + static_cast<qint32>(qint64(j - 1) * (count - 1) / (plots - 1));
}

} // namespace

void TresSetViews::TresCursorPanel() {
    IGraph* g = Graph();
    if (!g) return;
    double x = 0, y = 0;
    for (int i = 1; i <= g->CursorCount(); ++i)
        if (g->Cursor(i).Name() == QStringLiteral("Active")) {
            x = g->Cursor(i).X();
            y = g->Cursor(i).Y();
        }
    TresPanel("CURSOR", (m_s.CursorPanelText ? m_s.CursorPanelText(x, y) : QString()));
}

// PEAK, RT and CURSOR of a curve: the first largest value and its channel, the item's real time.
void TresSetViews::TresCurvePanels(qint32 h, const VbArray<float>& curve) {
    if (curve.IsDimensioned() && curve.Count() > 0) {
        qint32 at = curve.LBound();
        for (qint32 i = curve.LBound(); i <= curve.UBound(); ++i)
            if (curve(i) > curve(at)) at = i;
        TresPanel("PEAK", QStringLiteral("Peak: ") + QString::number(at) + QStringLiteral(";") + Vb::CStr(curve(at)) +
                                 QStringLiteral("  "));
    }
    if (auto item = m_tree.TresItem(h)) {
        // A curve whose real time was lost says so rather than showing a time of 0.
        if (m_file.LacksRealTime(item->PlotIndex(), item->ItemType() == TreeItemType::Prompt))
            TresPanel("RT", QStringLiteral("no real time  "));
        else
            TresPanel("RT", Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    }
    TresCursorPanel();
}

namespace {

// A slice table drawn as x-y pairs.
void TresPlotTable(IGraphPlot* p, const VbTable<float>& t) {
    if (!p || !t.IsDimensioned()) return;
    std::vector<double> x, y;
    for (qint32 r = t.LBound(1); r <= t.UBound(1); ++r) {
        x.push_back(t(r, 0));
        y.push_back(t(r, 1));
    }
    p->PlotXY(std::move(x), std::move(y));
}

} // namespace

// RT and PEAK of a slice, then CURSOR.
void TresSetViews::TresSlicePanels(const CTreeItem& item, const VbTable<float>& t) {
    TresPanel("RT", QStringLiteral("Range: ") + QString::number(item.TRESSliceStart()) + QStringLiteral(" to ") +
                           QString::number(item.TRESSliceStop()) + QStringLiteral(" ch  "));
    if (t.IsDimensioned()) {
        qint32 at = t.LBound(1);
        for (qint32 r = t.LBound(1); r <= t.UBound(1); ++r)
            if (t(r, 1) > t(at, 1)) at = r;
        TresPanel("PEAK", QStringLiteral("Peak: ") + Vb::CStr(t(at, 0)) + QStringLiteral(";") +
                                 Vb::Format(double(t(at, 1)), QStringLiteral("0")) + QStringLiteral("  "));
    }
    TresCursorPanel();
}

bool TresSetViews::TresPeakNormOn() {
    Tool* t = TresTool("TRESPeakNorm");
    return t && t->Checked();
}

// Curve n of the file for a view: false, and nothing drawn, for a damaged curve. A curve that
// turns out damaged only now is kept as such (logged; the set's damage was reported when it
// was opened).
bool TresSetViews::TresViewCurve(qint32 n, bool prompt, VbArray<float>& curve) {
    TresDataSet& f = m_file;
    // A closed set (an Open cancelled in its dialog closes the one shown) has nothing to read,
    // and its curves are not damaged: the tree's nodes show nothing until the next Open.
    if (n < 1 || !f.IsOpen() || f.IsDamaged(n, prompt)) return false;
    try {
        curve = f.TRES_ReadData(n, prompt);
        return true;
    } catch (const AppError& e) {
        f.MarkDamaged(n, prompt);
        Log(QStringLiteral("AFMain.TRES_Plot: ") + f.CurveCaption(n, prompt) + QStringLiteral(" cannot be read: ") +
                QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        return false;
    }
}

// The selected curve is damaged: Active shows nothing and the panels say so.
void TresSetViews::TresNoActiveCurve() {
    if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Active"))) p->ClearData();
    TresPanel("RT", QStringLiteral("n/a  "));
    TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
    TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
}

namespace {
const QString kTresSliceXCaption = QStringLiteral("Wavelength (nm)");
} // namespace

// The set and pair views draw the curves without lines, so every plot needs a point style of
// its own to be seen at all: a plot without one (the background plots as made, or every plot
// after the Lines view) gets the small dot that Active draws with.
void TresSetViews::TresPointsOnly() {
    IGraph* g = Graph();
    if (!g) return;
    ClearAllPlots();
    SetPlotsLineStyle(0);
    for (int i = 1; i <= g->PlotCount(); ++i)
        if (g->Plot(i).PointStyle() == GraphPointStyle::None) g->Plot(i).SetPointStyle(GraphPointStyle::SmallDot);
}

void TresSetViews::TresFinishCurveView() {
    if (IGraph* g = Graph()) {
        // Back from the slices: the channels shown before them, not their wavelengths.
        if (g->XAxis().Caption() == kTresSliceXCaption && m_channelXMax > m_channelXMin)
            g->XAxis().SetRange(m_channelXMin, m_channelXMax);
        g->YAxis().AutoScaleNow();
        FixYLog();
        g->XAxis().SetCaption(QStringLiteral("Channels"));
    }
    // The ZOOM panel follows what the graph now shows (channels again after a slice).
    m_c.UpdateInfoBar();
}

// The graph zoomed to the channels the set's decays hold.
void TresSetViews::TresZoomToSet() {
    IGraph* g = Graph();
    if (!g) return;
    TresDataSet& f = m_file;
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        VbArray<float> decay;
        if (!TresViewCurve(i, false, decay) || !decay.IsDimensioned() || decay.Count() == 0) continue;
        g->XAxis().SetRange(1.0, std::max(2.0, double(decay.UBound())));
        m_channelXMin = g->XAxis().Minimum();
        m_channelXMax = g->XAxis().Maximum();
        return;
    }
}

void TresSetViews::TRES_ShowActive(qint32 h, const VbArray<float>& curve) {
    if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Active"))) p->PlotY(curve, 1.0, 1.0);
    TresCurvePanels(h, curve);
}

void TresSetViews::TRES_PlotSet(qint32 h) {
    TresDataSet& f = m_file;
    TresPointsOnly();
    const bool prompt = m_tree.ItemTypeOf(h) == TreeItemType::Prompt;
    const qint32 count = prompt ? f.PromptCount() : f.DecayCount();
    const qint16 own = m_tree.PlotIndexOf(h);
    // Only curves that get a plot are read: a set of thousands reads as many as the graph has
    // background plots, spread over the whole set, and the selected one for Active.
    const qint32 plots = std::min(count, TresSetPlots());
    bool ownShown = false;
    for (qint32 j = 1; j <= plots; ++j) {
        const qint32 i = TresSetCurveOnPlot(j, plots, count);
        VbArray<float> curve;
        if (!TresViewCurve(i, prompt, curve)) continue;
        if (IGraphPlot* p = TresNumberedPlot(j)) p->PlotY(curve, 1.0, 1.0);
        if (i == own) {
            TRES_ShowActive(h, curve);
            ownShown = true;
        }
    }
    if (!ownShown) {
        VbArray<float> curve;
        if (own >= 1 && own <= count && TresViewCurve(own, prompt, curve)) TRES_ShowActive(h, curve);
        else TresNoActiveCurve();
    }
    TresFinishCurveView();
}

void TresSetViews::TRES_PlotPair(qint32 h) {
    TresPointsOnly();
    MeasurementTree* t = m_tree.TresTree();
    qint32 partner = t->NextSibling(h);
    if (!partner) partner = t->PreviousSibling(h);
    const bool prompt = m_tree.ItemTypeOf(h) == TreeItemType::Prompt;
    VbArray<float> curve;
    if (TresViewCurve(m_tree.PlotIndexOf(h), prompt, curve)) {
        TRES_ShowActive(h, curve);
        if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Plot-2"))) p->PlotY(curve, 1.0, 1.0);
    } else {
        TresNoActiveCurve();
    }
    VbArray<float> other;
    if (partner && TresViewCurve(m_tree.PlotIndexOf(partner), !prompt, other))
        if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Plot-1"))) p->PlotY(other, 1.0, 1.0);
    TresFinishCurveView();
}

void TresSetViews::TRES_PlotSlices(qint32 h) {
    IGraph* g = Graph();
    if (g) {
        ClearAllPlots();
        SetPlotsLineStyle(4);
        if (IGraphPlot* a = TresNamedPlot(QStringLiteral("Active"))) a->SetLineStyle(1);
    }
    const bool norm = TresPeakNormOn();
    if (norm && g) g->YAxis().SetLog(false);
    const auto table = [norm](const CTreeItem& item) { return norm ? item.TRESSliceNormData() : item.TRESSliceData(); };
    for (qint32 node : m_tree.TresTree()->AllHandles()) {
        auto item = m_tree.TresItem(node);
        if (item && item->ItemType() == TreeItemType::TRESSlice) TresPlotTable(TresNumberedPlot(item->PlotIndex()), table(*item));
    }
    if (auto item = m_tree.TresItem(h)) {
        TresPlotTable(TresNamedPlot(QStringLiteral("Active")), table(*item));
        if (g) {
            if (g->XAxis().Caption() != kTresSliceXCaption) {
                m_channelXMin = g->XAxis().Minimum();
                m_channelXMax = g->XAxis().Maximum();
            }
            g->YAxis().AutoScaleNow();
            FixYLog();
            g->XAxis().AutoScaleNow();
            g->XAxis().SetCaption(kTresSliceXCaption);
        }
        // The ZOOM panel in nm for the spectrum (before the slice's own RT, PEAK and CURSOR).
        m_c.UpdateInfoBar();
        TresSlicePanels(*item, table(*item));
    }
    if (Tool* t = TresTool("TRESPeakNorm")) t->SetEnabled(true);
}

void TresSetViews::TRES_PeakNormClicked(Tool& tool) {
    tool.SetChecked(!tool.Checked());
    if (Graph()) {
        if (tool.Checked()) {
            m_yLogBeforeNorm = Graph()->YAxis().Log();
        } else {
            Graph()->YAxis().SetLog(m_yLogBeforeNorm);
            FixYLog();
        }
    }
    TRES_PlotSlices(m_c.Tree().hCurrentItem);
}

// A slice clicked after another: only the Active curve changes, with the slice's panels.
void TresSetViews::TresShowSliceActive(qint32 h) {
    auto item = m_tree.TresItem(h);
    const bool norm = TresPeakNormOn();
    if (norm && Graph()) Graph()->YAxis().SetLog(false);
    const VbTable<float> table = norm ? item->TRESSliceNormData() : item->TRESSliceData();
    TresPlotTable(TresNamedPlot(QStringLiteral("Active")), table);
    TresSlicePanels(*item, table);
    if (Tool* tool = TresTool("TRESPeakNorm")) tool->SetEnabled(true);
}

// A node without a curve: Active cleared and the panels say so.
void TresSetViews::TresNoCurve() {
    // Clearing Active also hides and shows the graph.
    if (Graph()) m_c.ClearActivePlot();
    TresPanel("RT", QStringLiteral("n/a  "));
    TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
    TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
}

// A refused Open leaves no set, so the graph does not keep the old set's look either: a
// slice's wavelength axis, its cursor and its ZOOM in nm would describe data that is gone. It
// shows the card's channels, as a new measurement does.
void TresSetViews::TresNoSet() {
    if (IGraph* g = Graph()) {
        g->XAxis().SetCaption(QStringLiteral("Channels"));
        g->XAxis().SetRange(1.0, m_c.Card() ? std::max(2.0, double(m_c.Card()->DataSize())) : 4096.0);
        for (int i = 1; i <= g->CursorCount(); ++i)
            if (g->Cursor(i).Name() == QStringLiteral("Active")) g->Cursor(i).SetPosition(1.0, 0.0);
        m_channelXMin = m_channelXMax = 0;
        m_c.UpdateInfoBar();
    }
    TresPanel("RT", QStringLiteral("n/a  "));
    TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
    TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
}
