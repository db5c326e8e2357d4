/*
 * Shared helpers for the wavelength scans: program settings and plot colours, the first tree of a
 * new measurement, point counts and reference timing, drawing tables on plots, the peak and cursor
 * panel texts, Y-axis scaling, moving a monochromator and a spectrum item's click. The tree
 * helpers work through the window's MeasurementTreeState. Its model holds the nodes and their
 * keys, its item store holds the CTreeItem of each handle, and hCurrentItem and iCurrentIndex hold
 * the selection. ItemOf and ClickedItem read only the store, so they find a node's item only after
 * its data has been set there.
 */
#include "WavelengthScan.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "AppError.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <cmath>
#include <vector>

namespace WavelengthScan {

QString Setting(const QString& section, const QString& key, const QVariant& fallback) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, fallback);
}

quint32 Colour(const QString& key, qint32 fallback) {
    try {
        // A non-numeric setting makes Vb::CLng throw AppError, and the catch turns that into the
        // fallback. A numeric value is cast to unsigned, so a negative number wraps modulo 2^32.
        return static_cast<quint32>(Vb::CLng(Setting(QStringLiteral("Settings"), key, fallback)));
    } catch (const AppError&) {
        return static_cast<quint32>(fallback);
    }
}

void AddFirstPlot(ModeWindow& context, const QString& rootText, qint32 itemType, bool canComment) {
    MeasurementTreeState& t = context.Tree();
    // Without a tree model nothing is added, and hCurrentItem and iCurrentIndex keep their old
    // values.
    if (!t.TreeModel) return;
    auto root = std::make_shared<CTreeItem>();
    root->SetItemName(rootText);
    root->SetItemType(TreeItemType::NoData);
    root->SetCanRename(true);
    root->SetCanComment(true);
    // The root goes last at the top level (parent 0) under the key "ROOT". It gets the key "ROOT",
    // and modes compare against that key, case-insensitively, when it is clicked.
    const qint32 hRoot = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), rootText, QStringLiteral("PLOT"));
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(hRoot, root);
    t.TreeModel->SetBold(hRoot, true);
    // The root's item counter, which New Plot raises.
    t.TreeModel->SetTag(hRoot, QStringLiteral("1"));
    auto item = std::make_shared<CTreeItem>();
    item->SetItemName(QStringLiteral("Plot 1"));
    item->SetItemType(itemType);
    item->SetPlotIndex(1);
    // Each pointer to a CTreeItem setter is applied to the new item in turn, so all six
    // permissions are on. The comment permission is left to canComment.
    for (auto set : {&CTreeItem::SetCanAcquire, &CTreeItem::SetCanDelete, &CTreeItem::SetCanErase,
                     &CTreeItem::SetCanExportText, &CTreeItem::SetCanImportText, &CTreeItem::SetCanRename})
        ((*item).*set)(true);
    if (canComment) item->SetCanComment(true);
    // The plot is the root's child under the key "Plot-1" with plot index 1, which matches the
    // root's tag of 1.
    const qint32 h = t.TreeModel->Add(hRoot, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Plot 1"),
                                      QStringLiteral("CROSS"));
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    t.TreeModel->SetExpanded(hRoot, true);
    t.TreeModel->SetSelected(h);
    // The plot is selected in the view and made current in the state, so later steps that read
    // hCurrentItem find it.
    t.hCurrentItem = h;
    t.iCurrentIndex = 1;
}

qint32 PointCount(qint32 start, qint32 stop, qint32 inc) {
    if (inc == 0) return 0;
    // Start 400, stop 700, inc 5 gives 300/5+1 = 61 points. Start 700, stop 400 gives -60+1 = -59,
    // so 0 points. Stop 397 gives -3/5 = 0, so still 1 point.
    const qint32 n = (stop - start) / inc + 1;   // C++ division truncates toward zero
    return n > 0 ? n : 0;
}

double ReferenceSeconds(float dwellSeconds) {
    const double dwell = static_cast<double>(dwellSeconds);
    // A dwell of 0.25 gives 0.25 s and a dwell of 2 gives 1 s. A dwell of 0 or below also gives 1
    // s.
    return dwell > 0.0 && dwell < 1.0 ? dwell : 1.0;
}

qint32 DeviceOf(qint32 selected) { return selected >= 0 && selected <= 2 ? selected + 1 : 0; }

template <typename T>
void Draw(IGraph* graph, const QString& plot, const VbTable<T>& t) {
    // Row 0 of each column becomes X and row 1 becomes Y, from LBound to UBound of dimension 2.
    if (!graph || !graph->HasPlot(plot) || !t.IsDimensioned() || t.Dimensions() != 2) return;
    std::vector<double> x, y;
    for (qint32 c = t.LBound(2); c <= t.UBound(2); ++c) {
        x.push_back(static_cast<double>(t(0, c)));
        y.push_back(static_cast<double>(t(1, c)));
    }
    graph->Plot(plot).PlotXY(std::move(x), std::move(y));
}
// These explicit instantiations are the only ones built, because the template's body is in this
// file. They cover the qint32 and float tables.
template void Draw<qint32>(IGraph*, const QString&, const VbTable<qint32>&);
template void Draw<float>(IGraph*, const QString&, const VbTable<float>&);

QString PeakText(const Peak& p, bool decimals) {
    // Without decimals the value is cast to qint32, truncating toward zero, so 1234.9 gives
    // "1234".
    const QString value = decimals ? Vb::Format(p.Value, QStringLiteral("0.0##")) : Vb::CStr(static_cast<qint32>(p.Value));
    return QStringLiteral("Peak: ") + QString::number(p.Wavelength) + QLatin1Char(';') + value + QStringLiteral("  ");
}

QString CursorText(IGraph* graph, bool decimals, bool raw) {
    double x = 0.0, y = 0.0;
    if (graph) {
        try {
            // A missing "Active" cursor throws AppError, and the catch leaves x and y at 0.
            IGraphCursor& c = graph->Cursor(QStringLiteral("Active"));
            x = c.X();
            y = c.Y();
        } catch (const AppError&) {
            // A graph without its Active cursor (before the load) reads 0;0.
        }
    }
    QString yText;
    if (raw) yText = Vb::CStr(y);
    else if (decimals) yText = Vb::Format(y, QStringLiteral("0.0##"));
    else yText = Vb::CStr(static_cast<qint64>(std::trunc(y)));
    return QStringLiteral("Cursor: ") + Vb::CStr(x) + QLatin1Char(';') + yText + QStringLiteral("  ");
}

void ScaleY(IGraph* graph, bool autoscale) {
    if (!graph) return;
    if (autoscale) graph->YAxis().AutoScaleNow();
    // The minimum is set after the autoscale, so it overrides the autoscaled lower bound: 1 on a
    // logarithmic axis, where 0 has no place, and 0 on a linear one.
    graph->YAxis().SetMinimum(graph->YAxis().Log() ? 1.0 : 0.0);
}

void MoveMonochromator(ModeWindow& context, qint32 selected, qint32 wavelength) {
    const qint32 df = DeviceOf(selected);
    // An index outside 0 to 2 gives device 0, and the move is skipped without an error.
    if (df == 0) return;
    if (IDevices* devices = context.Instruments().Devices()) devices->SetPos(df, wavelength);
}

void PresetReachedWithoutCardRun(qint16 mode) {
    MDebug::Log(QStringLiteral("AFMain.DAQCard_PresetReached: Invalid mode: ") + QString::number(mode),
                MDebug::Critical);
    MGlobals::FatalError(QString());
}

std::shared_ptr<CTreeItem> ItemOf(ModeWindow& context, qint32 handle) {
    MeasurementTreeState& t = context.Tree();
    // A handle of 0 or a missing store gives null before any lookup.
    return t.TreeItemStore && handle ? t.TreeItemStore->ItemData(handle) : nullptr;
}

std::shared_ptr<CTreeItem> ClickedItem(ModeWindow& context, qint32 hItem, bool rightButton, qint32 kind,
                                       const QString& procedure) {
    if (rightButton) {
        // A right click leaves hCurrentItem unchanged.
        context.ShowDecayItem(hItem, true);
        return nullptr;
    }
    // The item becomes current before its type is checked, so a data-less or wrong-typed item is
    // current too.
    context.Tree().hCurrentItem = hItem;
    context.ClearActivePlot();
    std::shared_ptr<CTreeItem> item = ItemOf(context, hItem);
    // A handle with no stored item counts as NoData and gets the "n/a" panels.
    const qint32 found = item ? item->ItemType() : TreeItemType::NoData;
    if (found == TreeItemType::NoData) {
        context.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        context.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
        context.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: n/a  "));
        return nullptr;
    }
    if (found != kind) {
        MDebug::Log(QStringLiteral("AFMain.") + procedure + QStringLiteral(": invalid ItemType ") + QString::number(found),
                    MDebug::Critical);
        // The caller still gets null if FatalError returns.
        MGlobals::FatalError(QString());
        return nullptr;
    }
    return item;
}

} // namespace WavelengthScan
