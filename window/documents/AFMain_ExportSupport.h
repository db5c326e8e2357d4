#pragma once
// What the export and import procedures of the window share: the target file (with the
// replace question), the name offered for an item, the error report, the item's state after
// an export, the time per channel by mode and the plots an import draws on.
#include "AFMain_TreeAccess.h"
#include "AppError.h"
#include "VbArray.h"
#include <QString>
#include <optional>

class AFMain;
class CTreeItem;
struct ModeRow;

namespace ExportSupport {

// The save dialog (flags 2052) offering `offered`, then the replace question for an existing
// file: No asks again with the same settings; nullopt when the user cancelled.
std::optional<QString> AskExportTarget(AFMain& w, const QString& proc, const QString& title, const QString& filter,
                                       const QString& defaultExt, const QString& offered);
// The open dialog (flags 6148); empty when cancelled.
QString AskImportSource(const QString& title, const QString& filter);
// The name an export offers for an item name: the part after its last backslash, cut before
// its first ".", with every character no file name may hold replaced by "_".
QString OfferedName(const QString& itemName);
// Logs "<proc>: Err <number>, <description>, (<source>)" as a warning and shows it in a box
// titled "Export Data": a file that was not written is never passed over in silence.
void ReportExportError(const QString& proc, const AppError& e);
// After a curve export: the node's caption and the item's name become the path, the item is
// saved, and the node's overlay is cleared unless it marks an import. A curve of a microscope
// map keeps its caption and name: they say which point of the map it is.
void MarkExported(AFMain& w, qint32 h, CTreeItem& item, const QString& path, const ModeRow& row);
// ns per channel of an item's curve measured in the mode of the row (its ExportedChannelTime):
// the MCA-3 dwell, the fast MCS dwell, the MCS dwell (0 for an unknown unit), else the hub TDC
// card's calibration or the TAC range's entry of the time-calibration table (0 before a range
// is chosen). A multichannel scaler's channel is its dwell, whichever scaler counted it: the
// counter board's curves too give their dwell, since the TAC's calibration of the moment has
// nothing to do with them.
float TimePerChannel(AFMain& w, const CTreeItem& item, const ModeRow& row);
// The seconds an item's curve was counted for, as the export headers give them. A
// multichannel scaler's curve counts sweeps, each as long as its channels times its dwell, so
// its real time is the sweeps done times that sweep (a map's decay keeps its sweeps where a
// card's curve keeps its seconds); `channels` stands for the item's channel count where the
// item has none. Any other curve gives the real time the card recorded.
float CountedSeconds(AFMain& w, const CTreeItem& item, const ModeRow& row, qint32 channels);
// The card's channel count (1024 without a card).
qint32 CardDataSize(AFMain& w);
// Draws a curve on the plot "Plot-<plot index>" when the graph has it.
void DrawOnItemPlot(AFMain& w, const CTreeItem& item, const VbArray<float>& curve);
// A two-row spectrum (row 0 x, row 1 y, points 1..n) on the item's plot.
template <typename T>
void DrawSpectrumOnItemPlot(AFMain& w, const CTreeItem& item, const T& table);
// The X range of a two-row table's first row (points 1..n): its lowest and highest value.
template <typename T>
bool RowRange(const T& table, double& lo, double& hi);

} // namespace ExportSupport

#include "IGraph.h"
#include <algorithm>
#include <vector>

template <typename T>
void ExportSupport::DrawSpectrumOnItemPlot(AFMain& w, const CTreeItem& item, const T& table) {
    const QString name = QStringLiteral("Plot-") + QString::number(item.PlotIndex());
    if (!w.cwgGraph || !w.cwgGraph->HasPlot(name) || !table.IsDimensioned() || table.Dimensions() != 2) return;
    std::vector<double> x, y;
    for (qint32 j = 1; j <= table.UBound(2); ++j) {
        x.push_back(static_cast<double>(table(0, j)));
        y.push_back(static_cast<double>(table(1, j)));
    }
    w.cwgGraph->Plot(name).PlotXY(std::move(x), std::move(y));
}

template <typename T>
bool ExportSupport::RowRange(const T& table, double& lo, double& hi) {
    if (!table.IsDimensioned() || table.Dimensions() != 2 || table.UBound(2) < 1) return false;
    lo = hi = static_cast<double>(table(0, 1));
    for (qint32 j = 1; j <= table.UBound(2); ++j) {
        lo = std::min(lo, static_cast<double>(table(0, j)));
        hi = std::max(hi, static_cast<double>(table(0, j)));
    }
    return true;
}
