// The ImportText command: a spectrum text file (steady state, gated steady state, FRAP) read
// back into the context item.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "AFMain_ExportSupport.h"
#include "CTreeItem.h"
#include "IDevices.h"
#include "IGraph.h"
#include "FileRefusal.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MTextExport.h"
#include "OwnFileRead.h"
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
    if (path.isEmpty()) return;
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    Log(QStringLiteral("AFMain.ImportText: attempting to import text file: ") + path);
    const std::optional<ScanTextFormat> format = PresentRow(*this).TextFormat;
    if (!format) {
        Log(QStringLiteral("AFMain.ImportText: Case Else, cannot import text in this mode!!! CurrentMode = ") +
                PresentRow(*this).DisplayName(),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Cannot import text file in the current measurement mode."),
                                     Ui::Information, QStringLiteral("Import Text"));
        item->SetCanImportText(false);
        return;
    }
    // Each refusal names the reason that holds: a file with its signature is never told it has none.
    const auto refuse = [](const QString& logLine, const QString& reason) {
        Log(QStringLiteral("AFMain.ImportText: ") + logLine, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The selected file cannot be imported because ") + reason,
                                     Ui::Information, QStringLiteral("Import Text"));
    };
    // Opened without waiting and read within the bound, a regular file only: a named pipe would
    // hold the window for good, a device would be read without end.
    const OwnFileRead::Result file = OwnFileRead::Read(path, kImportTextMaxBytes);
    if (file.What == OwnFileRead::Outcome::NotAFile) {
        refuse(QStringLiteral("cannot open ") + path + QStringLiteral(": ") + OwnFileRead::Why(file), OwnFileRead::Why(file) + QLatin1Char('.'));
        return;
    }
    if (file.What == OwnFileRead::Outcome::Missing || file.What == OwnFileRead::Outcome::Failed) {
        refuse(QStringLiteral("cannot open ") + path + QStringLiteral(": ") + OwnFileRead::Why(file),
               QStringLiteral("it cannot be opened (") + OwnFileRead::Why(file) + QStringLiteral(")."));
        return;
    }
    if (file.What == OwnFileRead::Outcome::TooLarge) {
        refuse(QStringLiteral("the file is too large: ") + QString::number(file.Stat.st_size) + QStringLiteral(" bytes"),
               FileRefusal::TooLargeWords(QStringLiteral("a spectrum text file"), kImportTextMaxBytes) + QLatin1Char('.'));
        return;
    }
    const QByteArray& bytes = file.Bytes;
    const ScanTextReader::SpectrumImport read =
        ScanTextReader::ReadSpectrumText(bytes, *format, IDevices::MAX_SUPPORTED_MONO_WAVELENGTH);
    using Result = ScanTextReader::SpectrumImport::Result;
    if (read.Outcome == Result::NoSignature) {
        refuse(*format == ScanTextFormat::SteadyState ? QStringLiteral("this file does not contain the SS file signature")
               : *format == ScanTextFormat::Gated     ? QStringLiteral("the file does not contain the GSS file signature")
                                                      : QStringLiteral("this file does not contain the FRAP file signature"),
               QStringLiteral("it does not contain the appropriate file signature."));
        return;
    }
    if (read.Outcome == Result::NoPoints) {
        refuse(QStringLiteral("the file contains no data points"), QStringLiteral("it contains no data points."));
        return;
    }
    if (read.Outcome != Result::Ok) {
        refuse(QStringLiteral("the file cannot be read: ") + read.Problem,
               QStringLiteral("it cannot be read: ") + read.Problem + QLatin1Char('.'));
        return;
    }
    for (const QString& line : read.SkippedLines)
        Log(QStringLiteral("AFMain.ImportText: failed to read two values from this input line: [") + line + QLatin1Char(']'),
            MDebug::Warning);
    MTextExport::ApplySpectrumImport(*item, read, *format);
    if (TreeModel) TreeModel->SetImage(h, QStringLiteral("TICK"));
    MTVOverlay::SetOverlay(h, MTVOverlay::Imported);
    item->SetCanAcquire(false);
    // A spectrum is kept only as text: what came in from a file can go out again as it came.
    item->SetCanExportText(true);
    double lo = 0, hi = 0;
    bool ranged = false;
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
        if (ranged && hi > lo) cwgGraph->XAxis().SetRange(lo, hi);
        cwgGraph->YAxis().AutoScaleNow();
    }
    FixYLog();
    UpdateInfoBar();
}
