// The QTM v4.2 export and import of single curves.
#include "AFMain_ExportQtm.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "AFMain.h"
#include "AFMain_ExportSupport.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeRow.h"
#include "CDAQCard.h"
#include "CQTMFile.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FExport.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "Vb.h"

using MDebug::Log;
using namespace ExportSupport;

namespace ExportQtm {

namespace {
// Uses the data export's procedure name, so QTM export errors are reported under
// "AFMain.ExportData".
const QString kQtmExportProc = QStringLiteral("AFMain.ExportData");

// Keeps the channel numbers. Asking for 10..20 gives an array bounded 10..20, so the caller must
// keep first..last inside data's bounds.
VbArray<float> QtmChannels(const VbArray<float>& data, qint32 first, qint32 last) {
    VbArray<float> out(first, last);
    for (qint32 ch = first; ch <= last; ++ch) out(ch) = data(ch);
    return out;
}

// Names 1..size as the allowed range, with size being the card channels computed in ExportLegacy.
void QtmRangeRefused(qint32 size) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("Range must be between 1 and %1").arg(size), Ui::Information,
                                 QStringLiteral("Save Range"));
}
} // namespace

// Sums neighbouring channels into pairs. For example, size 8192 gives n = 4095, with out(1) =
// data(1) + data(2) and out(4095) = data(8189) + data(8190). A last unpaired channel is dropped.
VbArray<float> Compressed(const VbArray<float>& data, qint32 size) {
    const qint32 n = (size - 1) / 2;
    VbArray<float> out(1, n);
    for (qint32 k = 1; k <= n; ++k) out(k) = data(2 * k - 1) + data(2 * k);
    return out;
}

// A curve whose upper bound is 4096 or less is written whole without asking; a longer one first
// asks through FExport which channels to write.
void ExportLegacy(AFMain& w, qint32 h, CTreeItem& item, const VbArray<float>& data, const ModeRow& row) {
    VbArray<float> curve = data;
    if (data.UBound() > 4096) {
        // The card's channels (the fast MCS card's items: the item's range), never beyond the curve.
        const qint32 channels = row.Counter == ModeRow::McsCounter::FastCard ? qint32(item.FMCS_iRange)
                                : w.DAQCard                                  ? qint32(w.DAQCard->DataSize())
                                                                             : data.UBound();
        // A positive channel count is clamped to the curve. For example, DataSize 8192 on a
        // 16384-channel curve gives 8192, and a count of 0 falls back to the curve's upper bound.
        const qint32 size = channels > 0 ? std::min(channels, data.UBound()) : data.UBound();
        IGraphAxis* x = w.cwgGraph ? &w.cwgGraph->XAxis() : nullptr;
        const qint32 zoomLo = x ? Vb::CLng(x->Minimum()) : 0, zoomHi = x ? Vb::CLng(x->Maximum()) : 0;
        // The zoom option is offered only when a graph exists and its X span is under 4095
        // channels.
        FExport options(size, x && zoomHi - zoomLo < 4095, &w);
        Ui::Prompt::Current().ShowModal(options);
        if (options.Cancel) return;
        if (options.FullRange) {
            curve = QtmChannels(data, 1, size);
        } else if (options.Compress) {
            curve = Compressed(data, size);
        } else if (options.ManualRange) {
            // The manual range may not start below the curve's lower bound or end past size.
            if (options.RangeLower < data.LBound() || options.RangeUpper > size) {
                QtmRangeRefused(size);
                return;
            }
            curve = QtmChannels(data, options.RangeLower, options.RangeUpper);
        } else {
            // The zoom is clamped to 1..size, so a zoom of 0..3000 writes channels 1..3000; a span
            // that is empty or inverted after clamping is refused.
            const qint32 lo = std::max(1, zoomLo), hi = std::min(zoomHi, size);
            if (lo >= hi) {
                QtmRangeRefused(size);
                return;
            }
            curve = QtmChannels(data, lo, hi);
        }
    }
    const std::optional<QString> path = AskExportTarget(w, kQtmExportProc, QStringLiteral("Export as QTM v4.2"),
                                                        QStringLiteral("QTM Files (*.qtm)|*.qtm"), QStringLiteral("qtm"),
                                                        OfferedName(item.ItemName()));
    if (!path) return;
    CQTMFile file;
    file.SetFileName(*path);
    // ImportData reads these same slots back: real item 1 is the real time, real item 2 the time
    // per channel, and integer items 7 and 8 the first and last channel.
    file.SetRDMItem(1, item.RealTime());
    // An MCS dwell in a unit the format does not know leaves the time per channel 0.
    // A curve the card timed keeps the calibration it was measured (or loaded) with.
    const bool ownCalibration = row.ExportedChannelTime == ModeRow::ChannelTime::None && item.TCal() > 0.0f;
    file.SetRDMItem(2, ownCalibration ? item.TCal() : TimePerChannel(w, item, row));
    file.SetIDMItem(7, static_cast<qint16>(curve.LBound()));
    file.SetIDMItem(8, static_cast<qint16>(curve.UBound()));
    file.SetData(curve);
    file.SetIsPrompt(item.ItemType() == TreeItemType::Prompt);
    file.ExportItem = &item;
    file.ReversedX = w.cwgGraph && w.cwgGraph->XAxis().Reversed();
    file.ModeNumber = row.Number;
    file.ModeHoldsRawData = row.ExportsRawCurves;
    file.Save(true);
    // The item is marked as exported only after the file has been saved.
    MarkExported(w, h, item, *path, row);
}

} // namespace ExportQtm

// A read-only open TRES file refuses the import before any file is asked for.
void AFMain::ImportData() {
    // A TRES curve lives in its file: one this user may not write cannot take another curve.
    if (PresentRow(*this).KeepsTresFile && TresFileOf(*this).IsOpen() &&
        TresFileOf(*this).RefusedAsReadOnly(QStringLiteral("no curve can be imported into it"), QStringLiteral("Import Data")))
        return;
    const QString path = AskImportSource(QStringLiteral("Please select an QTM v4.2 file to import"),
                                         QStringLiteral("QTM Files (*.qtm)|*.qtm|Lamp Files (*.l)|*.l|Decay Files (*.d)|*.d|"
                                                        "All Files (*.*)|*.*"));
    if (path.isEmpty()) return;
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    CQTMFile file;
    file.SetFileName(path);
    Log(QStringLiteral("AFMain.ImportData: Importing %1 into (%2, %3)")
            .arg(path, TreeModel ? TreeModel->Key(h) : QString(), item->ItemName()));
    file.SetIsPrompt(item->ItemType() == TreeItemType::Prompt);
    const auto failed = [&] {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to import file ") + path, Ui::Exclamation, QStringLiteral("Import Data"));
        Log(QStringLiteral("AFMain.ImportData: Failed to import file: ") + path, MDebug::Warning);
    };
    if (!file.Load()) {
        failed();
        return;
    }
    // A nonzero integer item 1 marks a file without raw data, which is refused.
    if (file.IDMItem(1) != 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This is an QTM v4.2 file, but it does not contain raw data.\r\n\r\n"
                                                    "Kestrova will only import raw data files."),
                                     Ui::Information, QStringLiteral("Import"));
        return;
    }
    // Example: with size 4096 and a file holding channels 1..8192, the user is told and only
    // channels 1..4096 are loaded; a file starting at 0 or at 5000 fails.
    const qint32 size = CardDataSize(*this);
    const qint32 first = file.IDMItem(7);
    // Curves start at channel 1, and a file that starts beyond the card's channels holds
    // nothing this card can show.
    if (first < 1 || first > size) {
        failed();
        return;
    }
    qint32 last = file.IDMItem(8);
    if (last > size) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The data range of the loaded file is greater than the data range of the "
                                                    "current DAQ card,\r\nonly the first %1 channels of data will be loaded.")
                                         .arg(size),
                                     Ui::Information, QStringLiteral("Import"));
        last = size;
    }
    // The curve always spans the card's 1..size, and only channels first..last are copied from the
    // file.
    VbArray<float> curve(1, size);
    const VbArray<float> loaded = file.Data();
    for (qint32 ch = first; ch <= last; ++ch) curve(ch) = loaded(ch);
    item->SetData(curve);
    item->SetRealTime(file.RDMItem(1));
    // The file's time per channel is the curve's from now on (0: the file has none).
    item->SetTCal(file.RDMItem(2));
    item->SetDataValid(true);

    // In TRES modes the current item is redrawn on the "Active" plot when the graph has one, and
    // the open TRES file also receives the curve and its real time under the item's plot index.
    if (PresentRow(*this).KeepsTresFile) {
        if (h == hCurrentItem && cwgGraph && cwgGraph->HasPlot(QStringLiteral("Active")))
            cwgGraph->Plot(QStringLiteral("Active")).PlotY(curve, 1.0, 1.0);
        else DrawOnItemPlot(*this, *item, curve);
        // The open TRES file keeps the curve too, with the item's real time.
        TresDataSet& file = TresFileOf(*this);
        if (file.IsOpen()) {
            const bool prompt = item->ItemType() == TreeItemType::Prompt;
            file.TRES_WriteData(item->PlotIndex(), curve, prompt);
            file.WriteRealTime(item->PlotIndex(), prompt, item->RealTime());
        }
    } else {
        DrawOnItemPlot(*this, *item, curve);
    }
    // The imported curve counts as saved and can no longer be acquired, and the tree shows the
    // tick and the imported overlay.
    item->SetNeedsSaved(false);
    item->SetCanAcquire(false);
    if (TreeModel) TreeModel->SetImage(h, QStringLiteral("TICK"));
    MTVOverlay::SetOverlay(h, MTVOverlay::Imported);
    // The item takes the file title without its last extension, so "a.b.qtm" becomes "a.b".
    QString title = file.FileTitle();
    if (const qsizetype dot = title.lastIndexOf(QLatin1Char('.')); dot >= 0) title.truncate(dot);
    item->SetItemName(title);
    if (TreeModel) TreeModel->SetText(h, title);
    // Clicking the item shows the new curve, and the tree selection is then set back to the
    // current item.
    tvMain_ItemClick(h, false);
    if (TreeModel) TreeModel->SetSelected(hCurrentItem);
    if (cwgGraph) {
        // The channels loaded: a file longer than the card's range is cut to it.
        cwgGraph->XAxis().SetRange(first, std::max<qint32>(last, first + 1));
        cwgGraph->YAxis().AutoScaleNow();
    }
    UpdateInfoBar();

    // The mode is told only after the item, the tree, the graph and the information bar have been
    // updated.
    ActiveMode(*this)->CurveImported(h);
    Log(QStringLiteral("AFMain.ImportData: OK"));
}
