// The ImportText command: a spectrum text file (steady state, gated steady state, FRAP) read
// back into the context item.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "AFMain_ExportSupport.h"
#include "CTreeItem.h"
#include "IDevices.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include <QFile>

using MDebug::Log;

namespace {
// Far beyond any spectrum text file (1600 points of four columns is some 60 KB).
constexpr qint64 kImportTextMaxBytes = 16 * 1024 * 1024;
}

void AFMain::ImportText() {
    const QString path = ExportSupport::AskImportSource(QStringLiteral("Please select a text file to import"),
                                                        QStringLiteral("Text Files (*.txt)|*.txt"));
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty()) return;
    // The handle of the item the context menu was opened on; every later step works on this item.
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    Log(QStringLiteral("AFMain.ImportText: attempting to import text file: ") + path);
    // The present mode's text format; a mode without one cannot import text at all.
    const std::optional<ScanTextFormat> format = PresentRow(*this).TextFormat;
    if (!format) {
        Log(QStringLiteral("AFMain.ImportText: Case Else, cannot import text in this mode!!! CurrentMode = ") +
                PresentRow(*this).DisplayName(),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Cannot import text file in the current measurement mode."),
                                     Ui::Information, QStringLiteral("Import Text"));
        // The item is marked as unable to import, so the command is not offered for it again.
        item->SetCanImportText(false);
        return;
    }
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened, or is larger than the limit, leaves the bytes empty; the
    // reader is still called with them.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kImportTextMaxBytes) bytes = file.read(kImportTextMaxBytes);
    const ScanTextReader::SpectrumImport read =
        ScanTextReader::ReadSpectrumText(bytes, *format, IDevices::MAX_SUPPORTED_MONO_WAVELENGTH);
    // Any outcome other than Ok is reported to the user as a missing file signature for that
    // format.
    if (read.Outcome != ScanTextReader::SpectrumImport::Result::Ok) {
        Log(*format == ScanTextFormat::SteadyState
                ? QStringLiteral("AFMain.ImportText: this file does not contain the SS file signature")
            : *format == ScanTextFormat::Gated
                ? QStringLiteral("AFMain.ImportText: the file does not contain the GSS file signature")
                : QStringLiteral("AFMain.ImportText: this file does not contain the FRAP file signature"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The selected file cannot be imported because it does not contain the "
                                                    "appropriate file signature."),
                                     Ui::Information, QStringLiteral("Import Text"));
        return;
    }
    // Lines the reader skipped are logged one by one, and the import goes on with the rest.
    for (const QString& line : read.SkippedLines)
        Log(QStringLiteral("AFMain.ImportText: failed to read two values from this input line: [") + line + QLatin1Char(']'),
            MDebug::Warning);
    MTextExport::ApplySpectrumImport(*item, read, *format);
    // The tree image and the Imported overlay mark the item as holding data from a file, and it
    // can no longer be acquired.
    if (TreeModel) TreeModel->SetImage(h, QStringLiteral("TICK"));
    MTVOverlay::SetOverlay(h, MTVOverlay::Imported);
    item->SetCanAcquire(false);
    // A spectrum is kept only as text: what came in from a file can go out again as it came.
    item->SetCanExportText(true);
    double lo = 0, hi = 0;
    bool ranged = false;
    // The imported rows are drawn and their X range is taken from the set that matches the format;
    // every other format takes the FRAP rows.
    if (*format == ScanTextFormat::SteadyState) {
        ExportSupport::DrawSpectrumOnItemPlot(*this, *item, read.SSData);
        ranged = ExportSupport::RowRange(read.SSData, lo, hi);
    } else if (*format == ScanTextFormat::Gated) {
        ExportSupport::DrawSpectrumOnItemPlot(*this, *item, read.GSSData);
        ranged = ExportSupport::RowRange(read.GSSData, lo, hi);
    } else {
        ExportSupport::DrawSpectrumOnItemPlot(*this, *item, read.FRAPData);
        ranged = ExportSupport::RowRange(read.FRAPData, lo, hi);
    }
    // The mode's view of the item.
    tvMain_ItemClick(h, false);
    if (cwgGraph) {
        // The X axis is set only when a range was found and is wider than zero; otherwise it keeps
        // its present scale.
        if (ranged && hi > lo) cwgGraph->XAxis().SetRange(lo, hi);
        // The Y axis is always rescaled to the new data.
        cwgGraph->YAxis().AutoScaleNow();
    }
    // Log-scale handling and the info bar are refreshed last, after the graph holds the imported
    // curve.
    FixYLog();
    UpdateInfoBar();
}
