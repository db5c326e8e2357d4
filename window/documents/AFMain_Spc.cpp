// Steady-state spectra to and from SPC files (the context item; steady-state mode only).
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "AFMain_ExportSupport.h"
#include "CSpcFile.h"
#include "Clock.h"
#include "CTreeItem.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "Vb.h"
#include <cmath>

using MDebug::Log;

namespace {

// Copies row 1, points 1..n, into a 0-based vector; n comes from the steady-state table, so the
// source table must hold at least n points.
std::vector<float> SpcRow(const VbTable<float>& t, qint32 n) {
    std::vector<float> out(static_cast<size_t>(n), 0.0f);
    for (qint32 i = 0; i < n; ++i) out[static_cast<size_t>(i)] = t(1, i + 1);
    return out;
}

// An OK-only box with no title, used for every message of the SPC import.
void SpcBox(const QString& text) { Ui::Prompt::Current().MsgBox(text, Ui::OKOnly); }

} // namespace

void AFMain::ExportSPC() {
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    // The mode number is used only in the log line below.
    const qint16 mode = PresentRow(*this).Number;
    if (!PresentRow(*this).SpcFiles) {
        Log(QStringLiteral("AFMain.ExportSPC: not implemented for CurrentMode = %1, %2, %3")
                .arg(mode)
                .arg(TreeModel ? TreeModel->Key(h) : QString(), TreeModel ? TreeModel->Text(h) : QString()),
            MDebug::Warning);
        return;
    }
    if (!item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no valid data in the selected plot."), Ui::Information,
                                     QStringLiteral("Export Data"));
        return;
    }
    // The same name labels the replace question and any error report.
    const QString proc = QStringLiteral("AFMain.ExportSPC");
    try {
        const std::optional<QString> path = ExportSupport::AskExportTarget(
            *this, proc, QStringLiteral("Export to SPC file"), QStringLiteral("SPC Files (*.spc)|*.spc"), QStringLiteral("spc"),
            item->ItemName());
        if (!path) return;
        CSpcFile spc;
        CSpcFile::Settings settings;
        settings.Date = Clock::Current().Now();
        settings.Memo = QStringLiteral("Kestrova XYY multifile");
        spc.SetSettings(settings);
        // The steady-state table holds x in row 0 and counts in row 1 over points 1..n, both
        // turned into floats.
        const VbTable<qint32> s = item->SSData();
        const qint32 n = s.UBound(2);
        std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (qint32 i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = static_cast<float>(s(0, i + 1));
            y[static_cast<size_t>(i)] = static_cast<float>(s(1, i + 1));
        }
        // Only the first subfile carries x; the R and corrected subfiles added after it give y
        // alone against the same points.
        spc.AddFirstSubfile(y, x);
        // Subfiles follow the order S, R, corrected, and the corrected one is written only after
        // R, so the import maps a count of 2 or 3 back onto these validity flags.
        if (item->RchanDataValid()) {
            spc.AddSubfile(SpcRow(item->RchanData(), n));
            // Each added subfile gets its own pair of Z values: 2 and 2.5 for R, 3 and 3.5 for the
            // corrected data.
            spc.SetLastSubfileZ(2.0f, 2.5f);
            if (item->MoreDataValid()) {
                spc.AddSubfile(SpcRow(item->MoreData(), n));
                spc.SetLastSubfileZ(3.0f, 3.5f);
            }
        }
        // The signature is the first log entry written.
        spc.AddLogEntry(QStringLiteral("File signature"), QStringLiteral("{KV:SS}"));
        spc.AddLogEntry(QStringLiteral("Steady state measurement: "), item->ItemName());
        spc.AddLogEntry(QStringLiteral("Measured at: "), MTextExport::DateText(item->StartDate()));
        switch (item->SSSelMono()) {
        case 0: spc.AddLogEntry(QStringLiteral("Measurement parameters:"), QStringLiteral("Excitation Scan")); break;
        case 1: spc.AddLogEntry(QStringLiteral("Measurement parameters:"), QStringLiteral("Emission 1 Scan")); break;
        case 2: spc.AddLogEntry(QStringLiteral("Measurement parameters:"), QStringLiteral("Emission 2 Scan")); break;
        // An unknown monochromator selection is logged, and the file is written without a
        // parameters line.
        default:
            Log(QStringLiteral("AFMain.ExportSPC: Case Else, .SSSelMono = %1").arg(item->SSSelMono()), MDebug::Warning);
        }
        spc.AddLogEntry(QStringLiteral("Start: "), Vb::CStr(item->SSStartWL()) + QStringLiteral("nm"));
        spc.AddLogEntry(QStringLiteral("Stop: "), Vb::CStr(item->SSStopWL()) + QStringLiteral("nm"));
        spc.AddLogEntry(QStringLiteral("Increment: "), Vb::CStr(item->SSIncWL()) + QStringLiteral("nm"));
        spc.AddLogEntry(QStringLiteral("Dwell time: "), Vb::CStr(item->SSDwell()) + QStringLiteral("s"));
        spc.AddLogEntry(QStringLiteral("Count mode: "), item->SSCountMode() != 0 ? QStringLiteral("Reverse") : QStringLiteral("Forward"));
        // The correction files and dark offsets are written only with the corrected data they
        // describe.
        if (item->MoreDataValid()) {
            spc.AddLogEntry(QStringLiteral("Corrected data: "), item->CorrectionEquation());
            spc.AddLogEntry(QStringLiteral("S correction file path: "), item->SchannelCorrectionFile());
            spc.AddLogEntry(QStringLiteral("R correction file path: "), item->RchannelCorrectionFile());
            spc.AddLogEntry(QStringLiteral("S blank file path: "), item->SBlankCorrectionFile());
            spc.AddLogEntry(QStringLiteral("R blank file path: "), item->RBlankCorrectionFile());
            spc.AddLogEntry(QStringLiteral("S dark offset: "), Vb::CStr(item->Sdarkoffset()));
            spc.AddLogEntry(QStringLiteral("R dark offset: "), Vb::CStr(item->Rdarkoffset()));
        }
        if (!item->Comment().isEmpty()) spc.AddLogEntry(QStringLiteral("Comment: "), item->Comment());
        spc.Save(*path);
        // These run only after Save returns; an AppError from any step above skips them and leaves
        // the item marked as unsaved.
        item->ItemToolTipText = *path;
        item->SetNeedsSaved(false);
        MTVOverlay::SetOverlay(h, MTVOverlay::None);
    } catch (const AppError& e) {
        // An AppError numbered 32755 ends the export without a box; any other number is logged and
        // shown.
        if (e.Number != 32755) ExportSupport::ReportExportError(proc, e);
    }
}

void AFMain::ImportSPC() {
    const QString path = ExportSupport::AskImportSource(QStringLiteral("Please select a SPC file to import"),
                                                        QStringLiteral("SPC Files (*.spc)|*.spc"));
    if (path.isEmpty()) return;
    Log(QStringLiteral("AFMain.ImportSPC: attempting to import spc file: ") + path);
    // The mode is checked only after the file has been chosen, and refusal is logged without a
    // box.
    if (!PresentRow(*this).SpcFiles) {
        Log(QStringLiteral("AFMain.ImportSPC: Not in SS mode"), MDebug::Warning);
        return;
    }
    const qint32 h = hMenuItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, h);
    if (!item) return;
    // Every failure path calls this after its own specific box, so the user sees that message and
    // then this one.
    const auto cannotOpen = [] {
        SpcBox(QStringLiteral("Error:Cannot open the file."));
        Log(QStringLiteral("AFMain.ImportSPC, Error Import"), MDebug::Warning);
    };
    CSpcFile spc;
    const qint32 ecode = spc.Load(path);
    if (ecode != 0) {
        if (ecode == CSpcFile::ErrCannotOpen || ecode == CSpcFile::ErrNotSpc) {
            // Not-SPC, a reason from NotAFile, or the generic wording is chosen in that order; any
            // other code only logs and falls through to the generic box.
            SpcBox(ecode != CSpcFile::ErrCannotOpen ? QStringLiteral("This file is not in SPC format.")
                   : spc.NotAFile().isEmpty()       ? QStringLiteral("Unable to open the file. File does not exist or is not accessible")
                                                    : QStringLiteral("Unable to open the file: ") + spc.NotAFile() + QLatin1Char('.'));
            Log(QStringLiteral("AFMain.ImportSPC, ecode=%1").arg(ecode), MDebug::Warning);
        } else {
            Log(QStringLiteral("AFMain.ImportSPC, ecode unknown, ecode=%1").arg(ecode));
        }
        cannotOpen();
        return;
    }
    Log(QStringLiteral("AFMain.ImportSPC, FileType=%1").arg(spc.FileType()));
    // A file whose type is 2 is refused with the multiple-axes message.
    if (spc.FileType() == 2) {
        SpcBox(QStringLiteral("Error : This file contains multiple Wavelength axes."));
        cannotOpen();
        return;
    }
    VbTable<qint32> ss;
    VbTable<float> r, more;
    qint16 first = 0, last = 0, increment = 0;
    try {
        const qint32 c = spc.SubfileCount();
        spc.SelectSubfile(0);
        const qint32 d = spc.PointCount();
        // One point has no step, and a step needs two points to be measured from.
        if (d <= 1) throw AppError(VbErr::DivisionByZero, QStringLiteral("AFMain.ImportSPC"), QStringLiteral("Division by zero"));
        // Both ends take their absolute value and go through CInt, so the wavelengths are whole
        // numbers.
        const qint16 start = Vb::CInt(std::fabs(spc.FirstX()));
        const qint16 stop = Vb::CInt(std::fabs(spc.LastX()));
        Log(QStringLiteral("AFMain.ImportSPC, iTempStart=%1").arg(start));
        Log(QStringLiteral("AFMain.ImportSPC, iTempStop=%1").arg(stop));
        first = std::min(start, stop);
        last = std::max(start, stop);
        // Equal ends also count as reverse, though the zero increment that follows refuses that
        // file.
        const bool reverse = start >= stop;
        Log(QStringLiteral("AFMain.ImportSPC, fReverseOrder=") + Vb::CStr(reverse));
        // The step spreads the span over d − 1 gaps: 300 to 700 nm in 81 points gives 5 nm, while
        // 300 to 310 nm in 101 points gives 0.1, which CInt turns into 0 and the check below
        // refuses.
        increment = Vb::CInt((double(last) - double(first)) / double(d - 1));
        if (increment == 0) {
            SpcBox(QStringLiteral("The wavelength incrementation is less than 1 nm. This file cannot be imported."));
            cannotOpen();
            return;
        }
        // All three tables use rows 0..1 and points 1..d, as the export reads them.
        ss.ReDim(0, 1, 1, d);
        r.ReDim(0, 1, 1, d);
        more.ReDim(0, 1, 1, d);
        for (qint32 j = 1; j <= d; ++j) {
            // Wavelengths are rebuilt from first and the step rather than read from the file; with
            // 300, 5 and 81 points they run 300, 305, … 700.
            const qint32 wl = static_cast<qint32>(first) + static_cast<qint32>(increment) * (j - 1);
            ss(0, j) = wl;
            r(0, j) = static_cast<float>(wl);
            more(0, j) = static_cast<float>(wl);
        }
        // A type-0 file reads only subfile 0; any other reads up to three.
        const qint32 subfiles = spc.FileType() == 0 ? 1 : std::min(c, 3);
        for (qint32 k = 0; k < subfiles; ++k) {
            spc.SelectSubfile(k);
            std::vector<float> y = spc.YValues();
            // A subfile whose length differs from the first one's point count throws and is
            // refused.
            if (static_cast<qint32>(y.size()) != d) throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("AFMain.ImportSPC"),
                                                                   QStringLiteral("Subscript out of range"));
            // Reversing puts the lowest wavelength at point 1, matching the ascending x rebuilt
            // above.
            if (reverse) std::reverse(y.begin(), y.end());
            for (qint32 j = 1; j <= d; ++j) {
                const float v = y[static_cast<size_t>(j - 1)];
                // Subfile 0 is stored as S counts through CLng, while R and corrected values stay
                // float.
                if (k == 0) ss(1, j) = Vb::CLng(v);
                else if (k == 1) r(1, j) = v;
                else more(1, j) = v;
            }
        }
        // No item setter is called until every subfile has been read and checked, so a throw
        // before this point leaves the item unchanged.
        item->SetSSData(ss);
        item->SetRchanData(r);
        item->SetMoreData(more);
        // The validity flags follow the file's subfile count, not how many subfiles were read.
        item->SetRchanDataValid(c >= 2);
        item->SetMoreDataValid(c >= 3);
        item->SetSSStartWL(first);
        item->SetSSStopWL(last);
        item->SetSSIncWL(increment);
        item->SetDataValid(true);
    } catch (const AppError&) {
        cannotOpen();
        return;
    }
    if (TreeModel) TreeModel->SetImage(h, QStringLiteral("TICK"));
    MTVOverlay::SetOverlay(h, MTVOverlay::Imported);
    item->SetCanAcquire(false);
    ExportSupport::DrawSpectrumOnItemPlot(*this, *item, ss);
    DispatchTool(QStringLiteral("DisplayS"));
    tvMain_ItemClick(h, false);
    if (cwgGraph) {
        // The upper end is kept at least one unit above the lower.
        cwgGraph->XAxis().SetRange(first, std::max<double>(last, first + 1));
        cwgGraph->YAxis().AutoScaleNow();
    }
    FixYLog();
    UpdateInfoBar();
}
