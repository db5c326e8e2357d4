/*
 * Implements the helpers the MCS runs share, each a short step over the window's tree, graph,
 * panels and instruments that skips what is absent. AddRootAndDecay builds the tree and makes the
 * decay current before a run. RecordStart opens the shutter at its start. StoreCurve and
 * StoreEstimate keep the result at the end, and NextFrame and the panel helpers are called in
 * between. Tick and Alpha hold the only state: the next due time and the base the alpha figure
 * counts from.
 */
#include "McsRun.h"
#include "LifetimeEstimate.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MGlobalsSettings.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Stream.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace McsRun {

// Settings are read as text under the program's title and converted by Vb::Val, and by Vb::CLng as
// well for whole numbers.
qint32 LongSetting(const QString& section, const QString& key, qint32 def) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, def)));
}

double NumberSetting(const QString& section, const QString& key, double def) {
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, def));
}

QString TextSetting(const QString& section, const QString& key, const QString& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
}

// Unlike the other readers, booleans go through GetSettingBool, which is given no application
// title here.
bool BoolSetting(const QString& section, const QString& key, bool def) { return MGlobals::GetSettingBool(section, key, def); }

void SaveSetting(const QString& section, const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
}

// The items are made even without a tree model, so a caller always gets an item to measure into;
// Root and Decay then stay 0 and nothing is made current.
McsTree AddRootAndDecay(ModeWindow& c, const QString& rootText, bool rootCanComment) {
    McsTree t;
    MeasurementTreeState& s = c.Tree();
    auto root = t.RootItem = std::make_shared<CTreeItem>();
    root->SetItemType(TreeItemType::NoData);
    root->SetItemName(rootText);
    root->SetCanRename(true);
    root->SetCanComment(rootCanComment);
    t.Item = std::make_shared<CTreeItem>();
    t.Item->SetPlotIndex(1);
    t.Item->AsDecay();
    if (!s.TreeModel) return t;
    // ROOT goes last at the top level, bold and expanded, with its child Plot-1 under the CROSS
    // icon; the counters then say one decay, no prompts, current index 1.
    t.Root = s.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), rootText, QStringLiteral("PLOT"));
    s.TreeModel->SetBold(t.Root, true);
    t.Decay = s.TreeModel->Add(t.Root, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Decay"),
                               QStringLiteral("CROSS"));
    if (s.TreeItemStore) {
        s.TreeItemStore->SetItemData(t.Root, root);
        s.TreeItemStore->SetItemData(t.Decay, t.Item);
    }
    s.TreeModel->SetExpanded(t.Root, true);
    s.TreeModel->SetSelected(t.Decay);
    s.hCurrentItem = t.Decay;
    s.iCurrentIndex = 1;
    s.iDecayCount = 1;
    s.iPromptCount = 0;
    return t;
}

// Null without an item store, or when no item is current (handle 0).
std::shared_ptr<CTreeItem> CurrentItem(ModeWindow& c) {
    MeasurementTreeState& s = c.Tree();
    if (!s.TreeItemStore || s.hCurrentItem == 0) return nullptr;
    return s.TreeItemStore->ItemData(s.hCurrentItem);
}

void RecordStart(ModeWindow& c, CTreeItem& item) {
    // Only an item without valid data gets a new start date, so a run continuing into an item
    // keeps the date of its first start.
    if (!item.DataValid()) item.SetStartDate(VbDate::FromDateTime(Clock::Current().Now()).Value);
    if (IDevices* devices = c.Instruments().Devices()) {
        // Monochromator positions come from device positions 1 to 3, and the Mopol positions from
        // 4 to 6.
        for (qint16 i = 1; i <= 3; ++i) {
            item.SetMonoPos(i, Vb::CInt(devices->Pos(i)));
            item.SetMopolPos(i, static_cast<float>(devices->Pos(i + 3)));
        }
    }
    SetShutter(c, 2);
}

void SetShutter(ModeWindow& c, qint32 state) {
    if (IQV* qv = c.Instruments().QV()) qv->SetShutter(state);
}

void SetNodeIcon(ModeWindow& c, qint32 hItem, const QString& icon) {
    MeasurementTree* tree = c.Tree().TreeModel;
    // The icon is set only for a non-zero handle that the tree still holds.
    if (tree && hItem != 0 && tree->Exists(hItem)) tree->SetImage(hItem, icon);
}

// The graph is drawn only when it has the plot named after the item's plot index (Plot-1 for index
// 1). The node is ticked and the item marked as needing saving whether or not anything was drawn.
void StoreCurve(ModeWindow& c, qint32 hItem, CTreeItem& item, const VbArray<float>& curve) {
    item.SetData(curve);
    item.SetDataValid(true);
    if (IGraph* g = c.Graph()) {
        const QString plot = QStringLiteral("Plot-") + QString::number(item.PlotIndex());
        if (g->HasPlot(plot)) g->Plot(plot).PlotYValues(std::vector<double>(curve.Values().begin(), curve.Values().end()), 1.0, 1.0);
    }
    SetNodeIcon(c, hItem, QStringLiteral("TICK"));
    c.SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
    item.SetNeedsSaved(true);
}

// A prompt measures its width with the window's FwHm; a decay skips to the channels after its
// peak.
void StoreEstimate(ModeWindow& c, CTreeItem& item, float nsPerChannel) {
    LifetimeEstimate::Store(item, nsPerChannel, [&c](const VbArray<float>& d) { return c.FwHm(d); },
                            LifetimeEstimate::DecayFrom::AfterPeak);
}

void ShowEstimate(ModeWindow& c, const CTreeItem& item) {
    const QString text = LifetimeEstimate::PanelText(item);
    if (!text.isEmpty()) c.SetInfoPanel(QStringLiteral("LIFETIME"), text);
}

// The cursor is found by the name Active among cursors 1 to CursorCount; without a match the
// outputs stay 0 and the answer is False.
bool ActiveCursor(ModeWindow& c, double& x, double& y) {
    x = y = 0.0;
    IGraph* g = c.Graph();
    if (!g || g->CursorCount() == 0) return false;
    for (int i = 1; i <= g->CursorCount(); ++i) {
        IGraphCursor& cursor = g->Cursor(i);
        if (cursor.Name() == QLatin1String("Active")) {
            x = cursor.X();
            y = cursor.Y();
            return true;
        }
    }
    return false;
}

void PlotActive(ModeWindow& c, const std::vector<double>& y) {
    IGraph* g = c.Graph();
    if (!g || !g->HasPlot(QStringLiteral("Active"))) return;
    g->Plot(QStringLiteral("Active")).PlotYValues(y, 1.0, 1.0);
    IGraphAxis& axis = g->YAxis();
    // A logarithmic axis cannot start at 0, so its floor is set to 1 after the autoscale; a linear
    // axis starts at 0.
    axis.AutoScaleNow();
    axis.SetMinimum(axis.Log() ? 1.0 : 0.0);
}

void SetXRange(ModeWindow& c, double channels) {
    if (IGraph* g = c.Graph()) g->XAxis().SetRange(1.0, channels);
}

// The cursor panel shows 0;0 when there is no Active cursor, because ActiveCursor clears its
// outputs first.
void ShowPeakAndCursor(ModeWindow& c, qint32 peakChannel, double peak) {
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: ") + QString::number(peakChannel) + QStringLiteral(";") +
                                               Vb::CStr(peak) + QStringLiteral("  "));
    double x = 0.0, y = 0.0;
    ActiveCursor(c, x, y);
    c.SetInfoPanel(QStringLiteral("CURSOR"),
                   QStringLiteral("Cursor: ") + Vb::CStr(x) + QStringLiteral(";") + Vb::CStr(y) + QStringLiteral("  "));
}

void ResetAlpha(ModeWindow& c) {
    c.SetStatusPanel(QStringLiteral("ALPHA"), QStringLiteral("000.0%"), QStringLiteral("NOLIGHT"), false, true);
}

// With a cursor figure both values use the 00.00 format; alone, the peak uses 000.0#. The peak
// text in 000.0# also fills the last argument in either case. At or above 2 the light is red and
// the flag after it is set.
void ShowAlpha(ModeWindow& c, double atPeak, const double* atCursor) {
    QString text;
    if (atCursor)
        text = Vb::Format(atPeak, QStringLiteral("00.00")) + QStringLiteral("% at peak/") +
               Vb::Format(*atCursor, QStringLiteral("00.00")) + QStringLiteral("% at cursor");
    else
        text = Vb::Format(atPeak, QStringLiteral("000.0#")) + QStringLiteral("% at peak");
    const bool low = atPeak < 2.0;
    c.SetStatusPanel(QStringLiteral("ALPHA"), text, low ? QStringLiteral("GREENLIGHT") : QStringLiteral("REDLIGHT"), !low, true,
                     Vb::Format(atPeak, QStringLiteral("000.0#")) + QStringLiteral("% at peak"));
}

// Example: with a base of 0 sweeps and 0 counts, 11 sweeps and 12 counts give True. 10 sweeps give
// False, and so does a sweep count of 0 whatever the base.
bool Alpha::Ready(double sweeps, double peak) const {
    return sweeps != 0.0 && sweeps - BaseSweeps > 10.0 && peak - BasePeak > 10.0;
}

// Example: 50 counts over 1000 sweeps since the base, with wOverDwell 0.5, give 2.5, which
// ShowAlpha shows with a red light.
double Alpha::AtPeak(double sweeps, double peak, double wOverDwell) const {
    return (peak - BasePeak) / (sweeps - BaseSweeps) * wOverDwell * 100.0;
}

double Alpha::AtCursor(double sweeps, double cursor, double wOverDwell) const {
    return (cursor - BaseCursor) / (sweeps - BaseSweeps) * wOverDwell * 100.0;
}

// Milliseconds become nanoseconds, and the first due time lies one period after construction.
Tick::Tick(qint64 periodMs)
    : m_periodNs(periodMs * 1000000), m_nextNs(Clock::Current().MonotonicNs() + periodMs * 1000000) {}

bool Tick::Due() {
    const qint64 now = Clock::Current().MonotonicNs();
    // Example with 250 ms: constructed at 0, a check at 900 ms is due once, and the next due time
    // is 1150 ms rather than 500, 750 and 1000.
    if (now < m_nextNs) return false;
    // Missed ticks are one tick: the run handles what is due, not a backlog.
    m_nextNs = now + m_periodNs;
    return true;
}

qint32 NextFrame(ModeWindow& c, qint32 hItem, qint32 frame) {
    // Frames run 1, 2, 3, 4, then 1 again; any value of 4 or more wraps to 1, and the FRAMEn icon
    // follows it.
    frame = frame >= 4 ? 1 : frame + 1;
    SetNodeIcon(c, hItem, QStringLiteral("FRAME") + QString::number(frame));
    return frame;
}

} // namespace McsRun
