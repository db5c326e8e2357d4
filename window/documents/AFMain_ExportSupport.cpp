/*
 * Implements the helpers that the window's export and import commands share: the file dialogs for
 * a target or a source, the name offered for an item, the error report, the item's state after an
 * export, and the timing values that export headers derive from an item and its mode row.
 * AskExportTarget keeps asking until a path is confirmed or the dialog is cancelled, and
 * AskImportSource remembers the chosen folder for its kind of file. CountedSeconds builds on
 * TimePerChannel, which falls back to a card's or the global calibration table when the row names
 * no dwell. Apart from the constant character set in OfferedName, they hold no state of their own
 * and act on the window, its tree model, the item and globals.
 */
#include "AFMain_ExportSupport.h"
#include "AFMain.h"
#include "AFMain_McsParams.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "MCdlg.h"
#include "MDebug.h"
#include "MFile.h"
#include "MFileDataSetsSupport.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "ModeRow.h"
#include "Prompt.h"
#include "TcspcDataSet.h"

#include <algorithm>

namespace ExportSupport {

std::optional<QString> AskExportTarget(AFMain& w, const QString& proc, const QString& title, const QString& filter,
                                       const QString& defaultExt, const QString& offered) {
    // When ConfirmTarget turns a path down, the save dialog opens again; only a cancelled dialog
    // leaves the loop, with nullopt.
    for (;;) {
        std::optional<QString> path = MFileDataSetsSupport::AskFileName(true, title, filter, defaultExt, offered);
        if (!path) return std::nullopt;
        // The file on disk stays until the new one is complete; the rename replaces it.
        if (MFileDataSetsSupport::ConfirmTarget(w, proc, *path)) return path;
    }
}

QString AskImportSource(const QString& title, const QString& filter) {
    Ui::FileRequest request;
    request.Title = title;
    request.Filter = filter;
    // The start folder and the remembered folder are both keyed by the kind derived from the
    // filter, so the next dialog of that kind opens where this one ended.
    request.InitialDir = MCdlg::StartFolder(MCdlg::KindOf(filter, QString()));
    request.Flags = Ui::FileMustExist | Ui::PathMustExist | Ui::HideReadOnly;
    const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(request);
    // A cancelled dialog gives an empty string, which callers test with isEmpty.
    if (!chosen) return QString();
    const QString path = MCdlg::CleanPath(*chosen);
    MCdlg::RememberFolder(MCdlg::KindOf(filter, QString()), path);
    return path;
}

QString OfferedName(const QString& itemName) {
    QString name = MFile::StripExtension(MFile::FileNamePart(itemName));
    // Only the stripped name part is cleaned, so a character from this set that sat in the
    // extension is already gone; "a:b" becomes "a_b".
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : name)
        if (bad.contains(c)) c = QLatin1Char('_');
    return name;
}

void ReportExportError(const QString& proc, const AppError& e) {
    MDebug::Log(QStringLiteral("%1: Err %2, %3, (%4)").arg(proc).arg(e.Number).arg(e.Description, e.Source), MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The data could not be exported (%1, %2).").arg(e.Number).arg(e.Description),
                                 Ui::Exclamation, QStringLiteral("Export Data"));
}

void MarkExported(AFMain& w, qint32 h, CTreeItem& item, const QString& path, const ModeRow& row) {
    // A scanning-mode curve keeps its caption and name; in every other mode the node (if it still
    // exists) and the item are both renamed to the path.
    if (row.Scope != ModeRow::Microscope::Scanning) {
        if (w.TreeModel && w.TreeModel->Exists(h)) w.TreeModel->SetText(h, path);
        item.SetItemName(path);
    }
    item.SetNeedsSaved(false);
    // An imported mark survives the export; any other overlay is cleared.
    if (MTVOverlay::GetOverlay(h) != MTVOverlay::Imported) MTVOverlay::SetOverlay(h, MTVOverlay::None);
}

float TimePerChannel(AFMain& w, const CTreeItem& item, const ModeRow& row) {
    using ChannelTime = ModeRow::ChannelTime;
    // The dwell cases return ns straight from the item, e.g. an MCA-3 dwell index of 4 gives 25 ×
    // 4 = 100 ns; None and ItemTCal fall through to the calibration below.
    switch (row.ExportedChannelTime) {
    case ChannelTime::MCA3Dwell: return 25.0f * static_cast<float>(item.MCA3MCS_lDwellIndex);
    case ChannelTime::FastDwell: return McsParams::GetFastMCSCal(w.fastMCSmode, item.FMCS_iDwellIndex);
    case ChannelTime::CounterDwell:
        return static_cast<float>(TcspcDataSet::McsDwellNs(item.MCS_iDwellTime, item.MCS_sDwellUnits));
    case ChannelTime::None:
    case ChannelTime::ItemTCal: break;
    }
    // For this one card type, UpdateTCalValue supplies the value instead of the table.
    if (w.DAQCard && w.DAQCard->cardType() == 4) return w.UpdateTCalValue();
    const auto& table = MGlobals::TCalTable;
    const qint16 range = MGlobals::TACRangeIndex;
    // An undimensioned table or a range index outside its bounds gives 0 rather than a read out of
    // range.
    return table.IsDimensioned() && range >= table.LBound() && range <= table.UBound() ? table(range) : 0.0f;
}

float CountedSeconds(AFMain& w, const CTreeItem& item, const ModeRow& row, qint32 channels) {
    using Counter = ModeRow::McsCounter;
    const bool scanned = row.Scope == ModeRow::Microscope::Scanning;
    double sweeps = 0.0;
    qint32 own = 0;
    switch (row.Counter) {
    // With no counter the sweep arithmetic is skipped and the item's recorded real time is
    // returned as it is.
    case Counter::None: return item.RealTime();
    case Counter::CounterBoard:
        sweeps = item.MCS_lSweepsComplete;
        own = item.MCS_lChannels;
        break;
    case Counter::FastCard:
        sweeps = static_cast<double>(item.FMCS_lSweeps) - item.FMCS_lSweepsRemaining;
        own = item.FMCS_iRange;
        break;
    case Counter::MCA3Card:
        // With a sweep preset the sweeps done are the preset less those still to do, as the
        // information bar counts them.
        sweeps = item.MCA3MCS_lSweeps != 0 ? static_cast<double>(item.MCA3MCS_lSweeps) - item.MCA3MCS_lSweepsRemaining
                                           : item.MCA3MCS_lSweepsComplete;
        own = item.MCA3MCS_iRange;
        break;
    }
    // For a scanned map, the item's RealTime stands in as the sweep count.
    if (scanned) sweeps = item.RealTime();
    // The item's own channel count is used when positive, else the caller's; e.g. 0 own channels,
    // 1024 given, 100 ns each and 500 sweeps gives 102400 ns × 500 × 1e-9 = 0.0512 s, and negative
    // sweeps count as 0.
    const double sweepNs = static_cast<double>(own > 0 ? own : channels) * TimePerChannel(w, item, row);
    return static_cast<float>(std::max(0.0, sweeps) * sweepNs * 1e-9);
}

qint32 CardDataSize(AFMain& w) {
    const qint32 size = w.DAQCard ? w.DAQCard->DataSize() : 0;
    // A missing card, or one reporting zero or fewer channels, gives 1024.
    return size > 0 ? size : 1024;
}

void DrawOnItemPlot(AFMain& w, const CTreeItem& item, const VbArray<float>& curve) {
    const QString name = QStringLiteral("Plot-") + QString::number(item.PlotIndex());
    // Nothing is drawn when there is no graph or no plot of that name.
    if (w.cwgGraph && w.cwgGraph->HasPlot(name)) w.cwgGraph->Plot(name).PlotY(curve, 1.0, 1.0);
}

} // namespace ExportSupport
