// The Export commands of the measurement tree's context menu: a curve as a text file or a
// QTM v4.2 file, a steady-state, gated steady-state or FRAP spectrum as a spectrum text file,
// and the TRES slices.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "AFMain_ExportMicroScan.h"
#include "AFMain_ExportQtm.h"
#include "AFMain_ExportSupport.h"
#include "AFMain_Tres.h"
#include "TresDataSet.h"
#include "CTreeItem.h"
#include "FExportText.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "Vb.h"

using MDebug::Log;
using namespace ExportSupport;

namespace {

const QString kExportDataProc = QStringLiteral("AFMain.ExportData");

void NoValidData() {
    Ui::Prompt::Current().MsgBox(QStringLiteral("There is no valid data in the selected plot."), Ui::Information,
                                 QStringLiteral("Export Data"));
}

void ExportCurveText(AFMain& w, qint32 h, CTreeItem& item, const VbArray<float>& data, const ModeRow& row) {
    FExportText options(data.Count(), &w);
    Ui::Prompt::Current().ShowModal(options);
    if (options.Cancel) return;
    const std::optional<QString> path = AskExportTarget(w, kExportDataProc, QStringLiteral("Export as Text"),
                                                        QStringLiteral("Text Files (*.txt)|*.txt"), QStringLiteral("txt"),
                                                        OfferedName(item.ItemName()));
    if (!path) return;
    MTextExport::CurveText c;
    c.Caption = w.TreeModel ? w.TreeModel->Text(h) : item.ItemName();
    c.RealTime = CountedSeconds(w, item, row, data.Count());
    // A multiscaler keeps no live time, nor does a map's scan file: the header says 0.
    const bool liveKnown = row.Counter == ModeRow::McsCounter::None && row.Scope != ModeRow::Microscope::Scanning;
    c.LiveTime = liveKnown ? item.LiveTime() : 0.0f;
    // Every mode prints the bare time per channel in ns before "ns/ch". A curve the card
    // timed carries the calibration it was measured (or loaded) with, whatever card is fitted
    // now and whatever range it is set to.
    const bool ownCalibration = row.ExportedChannelTime == ModeRow::ChannelTime::None && item.TCal() > 0.0f;
    c.TimeCalibration = Vb::CStr(ownCalibration ? item.TCal() : TimePerChannel(w, item, row));
    c.Comment = item.Comment();
    c.Data = data;
    c.FirstChannel = data.LBound();
    c.LastChannel = data.UBound();
    if (!options.FullRange && w.cwgGraph) {
        // The zoom's channels, kept inside the curve.
        c.FirstChannel = std::max(c.FirstChannel, static_cast<qint32>(w.cwgGraph->XAxis().Minimum()));
        c.LastChannel = std::min(c.LastChannel, static_cast<qint32>(w.cwgGraph->XAxis().Maximum()));
    }
    MFile::WriteFileReplacing(*path, MTextExport::FileBytes(MTextExport::CurveTextLines(c)));
    MarkExported(w, h, item, *path, row);
}

// One slice, or every slice item of the tree, read from the open TRES file's slice streams.
void ExportSliceText(AFMain& w, bool all) {
    TresDataSet& file = TresFileOf(w);
    std::vector<MTextExport::Slice> slices;
    const auto add = [&](qint32 h) {
        const auto item = ItemOf(w, h);
        if (item && item->ItemType() == TreeItemType::TRESSlice)
            slices.push_back({w.TreeModel ? w.TreeModel->Text(h) : item->ItemName(), file.ReadSliceValues(item->PlotIndex())});
    };
    if (all && w.TreeModel) {
        for (qint32 h : w.TreeModel->AllHandles()) add(h);
    } else {
        add(w.hMenuItem);
    }
    if (slices.empty()) return;
    const std::optional<QString> path = AskExportTarget(w, kExportDataProc, QStringLiteral("Export Text"),
                                                        QStringLiteral("Text Files (*.txt)|*.txt"), QString(), QString());
    if (!path) return;
    MFile::WriteFileReplacing(*path, MTextExport::FileBytes(MTextExport::SliceTextLines(slices, all, file.iTRESStart, file.iTRESInc)));
}

void ExportSpectrumText(AFMain& w, qint32 h, CTreeItem& item, ScanTextFormat format) {
    const std::optional<QString> path = AskExportTarget(w, kExportDataProc, QStringLiteral("Export Text"),
                                                        QStringLiteral("Text Files (*.txt)|*.txt"), QString(), item.ItemName());
    if (!path) return;
    MFile::WriteFileReplacing(*path, MTextExport::FileBytes(MTextExport::SpectrumTextLines(item, format)));
    item.ItemToolTipText = *path;
    item.SetNeedsSaved(false);
    MTVOverlay::SetOverlay(h, MTVOverlay::None);
}

} // namespace

void AFMain::ExportData(bool& asText, bool& allItems) {
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    const ModeRow& row = PresentRow(*this);
    try {
        if (row.TextFormat) {
            // Spectra go to the spectrum text file, whichever export was asked for.
            if (!item->DataValid()) NoValidData();
            else ExportSpectrumText(*this, h, *item, *row.TextFormat);
            return;
        }
        VbArray<float> data;
        const qint32 type = item->ItemType();
        if (row.KeepsTresFile && type == TreeItemType::TRESSlice) {
            ExportSliceText(*this, allItems);
            return;
        } else if (row.KeepsTresFile && (type == TreeItemType::Prompt || type == TreeItemType::Decay)) {
            if (item->DataValid()) data = TresFileOf(*this).TRES_ReadData(item->PlotIndex(), type == TreeItemType::Prompt);
        } else if (row.Scope == ModeRow::Microscope::Scanning) {
            // A map's curve is read from the open scan file.
            if (item->DataValid()) data = ExportMicroScan::ScanCurve(*this, h, *item);
        } else if (row.ExportsRawCurves) {
            if (item->DataValid()) data = item->Data();
        } else {
            Log(QStringLiteral("AFMain.ExportData: not implemented for CurrentMode = %1, %2, %3")
                    .arg(row.Number)
                    .arg(TreeModel ? TreeModel->Key(h) : QString(), TreeModel ? TreeModel->Text(h) : QString()),
                MDebug::Warning);
            return;
        }
        if (!item->DataValid() || !data.IsDimensioned()) {
            NoValidData();
            return;
        }
        Q_UNUSED(allItems);
        if (asText) ExportCurveText(*this, h, *item, data, row);
        else ExportQtm::ExportLegacy(*this, h, *item, data, row);
    } catch (const AppError& e) {
        if (e.Number != 32755) ReportExportError(kExportDataProc, e);
    }
}
