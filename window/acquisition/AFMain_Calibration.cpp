// The TAC's time calibration: the calibration file (read with its recovery choices, written
// whole, opened in the user's text editor) and the calibration of the present TAC range from a
// marker comb through the time-calibration fit.
#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CXBox.h"
#include "CalFileEditor.h"
#include "GreyedWhileWaiting.h"
#include "FAutoCalibrate.h"
#include "FileRefusal.h"
#include "FRegConfig.h"
#include "FSplash.h"
#include "MCdlg.h"
#include "MDebug.h"
#include "MFit22.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MLib.h"
#include "MShellExecute.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "TCalPanel.h"
#include "TimeCalFile.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include "MFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <cmath>

namespace {

using MDebug::Log;

const QString kSettings = QStringLiteral("Settings");
const QString kCalFileKey = QStringLiteral("CalFile");
const QString kCalFilter = QStringLiteral("Calibration Files (*.cal)|*.cal");

QString CalibrationSetting(const QString& key, const QVariant& def = QString()) {
    return MGlobals::GetSetting(VersionInfo::Title(), kSettings, key, def);
}
void SaveSetting(const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), kSettings, key, value);
}

// Both tables hold ranges 1..15 (a table of other bounds starts again from zeros).
void EnsureTables() {
    for (VbArray<float>* t : {&MGlobals::BaseTCalTable, &MGlobals::TCalTable})
        if (!t->IsDimensioned() || t->LBound() != 1 || t->UBound() != TimeCalFile::RangeCount)
            t->ReDim(1, TimeCalFile::RangeCount);
}

// Calibration files are kept in the program's Config folder, beside the configurations they
// belong to (the shipped ones are installed there); a folder the user took one from before
// comes first.
QString CalFolder() {
    return MCdlg::StartFolder(QStringLiteral("cal"), QDir::cleanPath(FRegConfig::ConfigFolder()));
}

// The open dialog of the read: path and file must exist, read-only box hidden; "" when
// cancelled.
QString AskCalFile() {
    const QString kind = MCdlg::KindOf(kCalFilter, QStringLiteral(".cal"));
    Ui::FileRequest request;
    request.Title = QStringLiteral("Choose Calibration File");
    request.Filter = kCalFilter;
    request.InitialDir = CalFolder();
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist | Ui::FileMustExist;
    const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(request);
    const QString path = chosen ? MCdlg::CleanPath(*chosen) : QString();
    if (!path.isEmpty()) MCdlg::RememberFolder(kind, path);
    return path;
}

// The file's bytes; raises when it cannot be opened, is no file (opened without waiting: a named
// pipe would hold the window for good) or is far larger than a calibration file.
QByteArray ReadWhole(const QString& path) {
    OwnFileRead::Result read = OwnFileRead::Read(path, TimeCalFile::MaxFileBytes);
    switch (read.What) {
    case OwnFileRead::Outcome::Read: return std::move(read.Bytes);
    case OwnFileRead::Outcome::TooLarge:
        throw AppError(FileRefusal::ErrTooLarge, QStringLiteral("AFMain.ReadCalFile"), QStringLiteral("the file is too large"));
    case OwnFileRead::Outcome::Missing:
        throw AppError(VbErr::FileNotFound, QStringLiteral("AFMain.ReadCalFile"), OwnFileRead::Why(read));
    case OwnFileRead::Outcome::NotAFile:
    case OwnFileRead::Outcome::Failed: break;
    }
    throw AppError(VbErr::PermissionDenied, QStringLiteral("AFMain.ReadCalFile"), OwnFileRead::Why(read));
}

// What the recovery box answers.
enum class Recovery { Retry = 1, Choose = 2, Continue = 3 };

qint32 AskRecovery(QWidget* owner, const QString& path, const AppError& e) {
    CXBox box;
    box.hWnd = owner;
    box.Title = QStringLiteral("Load Time Calibration File");
    box.Buttons = Ui::AbortRetryIgnore;
    box.SetButtonCaption(1, QStringLiteral("&Retry"));
    box.SetButtonCaption(2, QStringLiteral("Ch&oose"));
    box.SetButtonCaption(3, QStringLiteral("&Continue"));
    box.Icon = Ui::Question;
    box.DefaultButton = Ui::DefaultButton1;
    // The read's error number and description say why: a file cut short ends early (62), a
    // line without a number is a type mismatch (13), a file that cannot be opened gives the
    // system's words. A file refused before it is read (far too large for a calibration file)
    // is said in words: the number there is the program's own.
    // What stands at the name instead of a file is said as what it is.
    const QString kind = QStringLiteral("a calibration file");
    const QString why =
        e.Number == FileRefusal::ErrTooLarge ? QStringLiteral(": ") + FileRefusal::TooLargeWords(kind, TimeCalFile::MaxFileBytes) + QStringLiteral(".")
        : !OwnFileRead::NotAFile(path).isEmpty()
            ? QStringLiteral(": ") + FileRefusal::Words(FileRefusal::Classify(e, path), kind) + QStringLiteral(".")
            : QStringLiteral("  [") + QString::number(e.Number) + QStringLiteral(", ") + e.Description + QStringLiteral("]");
    box.Prompt = QStringLiteral("There was an error reading the calibration file ") + path + why + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Do you want to retry this file, choose another or continue (the TAC will be uncalibrated)?");
    const qint32 answer = box.Show();
    if (answer != static_cast<qint32>(Recovery::Continue)) return answer;
    // The same box asks whether the next start should try the file again.
    box.Buttons = Ui::YesNo;
    box.SetButtonCaption(1, QStringLiteral("&Yes"));
    box.SetButtonCaption(2, QStringLiteral("&No"));
    box.Prompt = QStringLiteral("Do you want ") + VersionInfo::Title() +
                 QStringLiteral(" to attempt to load the current time calibation file at startup in future?");
    if (box.Show() == 2) SaveSetting(QStringLiteral("Uncal"), Vb::CStr(true));
    return answer;
}

// Opens the calibration file with the desktop's program for it (a local file address, no
// shell) and holds the command until the user says the edit is saved. False when the desktop
// has no program for it (reported).
bool OpenInDesktopEditor(QWidget& owner, const QString& path) {
    const QString title = QStringLiteral("Edit Calibration File");
    GreyedWhileWaiting waiting(&owner);
    const bool opened =
        MShellExecute::ILauncher::Current().OpenDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (opened) {
        Log(QStringLiteral("AFMain.EditCalFile: opened with the desktop's program: ") + path);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The calibration file ") + path +
                                         QStringLiteral(" is open in the desktop's program for text files.\r\n\r\n"
                                                        "Save it there, then click OK to read it again."),
                                     Ui::Information, title);
    }
    waiting.End();
    owner.raise();
    owner.activateWindow();
    if (!opened) {
        Log(QStringLiteral("AFMain.EditCalFile: the desktop has no program to open ") + path, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The calibration file ") + path +
                                         QStringLiteral(" could not be opened: the desktop has no program for it.\r\n\r\n"
                                                        "Please enter a text editor in the setting Settings\\TextEditor."),
                                     Ui::Exclamation, title);
    }
    return opened;
}

// The time between the marker peaks, asked until it is a number of ns above 0 and within the
// time range of the curve (spanNs; 0 when not known); 0 when the user gives none.
float AskMarkerSpacing(double spanNs) {
    const QString title = QStringLiteral("Calibrate");
    QString typed;
    for (;;) {
        const std::optional<QString> answer = Ui::Prompt::Current().InputBox(
            QStringLiteral("Please enter the time calibration between points (in nanoseconds)?"), title, typed);
        if (!answer || answer->isEmpty()) return 0.0f;
        typed = *answer;
        float spacing = 0.0f;
        QString problem;
        try {
            spacing = Vb::CSng(*answer);
        } catch (const AppError&) {
            problem = *answer + QStringLiteral(" is not a time in nanoseconds.");
        }
        // A spacing of 0 or less has no markers to fit, and one longer than the time range puts
        // at most one marker in the curve: the fit could only end in "Too few markers".
        if (problem.isEmpty() && (!(spacing > 0.0f) || (spanNs > 0.0 && static_cast<double>(spacing) > spanNs)))
            problem = QStringLiteral("The time between markers must be more than 0 ns") +
                      (spanNs > 0.0 ? QStringLiteral(" and no more than the time range (") + Vb::CStr(spanNs) +
                                          QStringLiteral(" ns)")
                                    : QString()) +
                      QStringLiteral(".");
        if (problem.isEmpty()) return spacing;
        Log(QStringLiteral("AFMain.AutoCalibrate: time between markers refused: ") + *answer, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(problem, Ui::Exclamation, title);
    }
}

// A calibration file that is sound as text but gives the range in use no time per channel is
// not taken: one box names the file and why, and the tables, the divider and the settings stay
// as they were.
void RefuseCalFileWithoutTime(const QString& path, int range, float value) {
    Log(QStringLiteral("AFMain.ReadCalFile: ") + path + QStringLiteral(" refused: range ") + QString::number(range) +
            QStringLiteral(" (") + TimeCalFile::RangeName(range) + QStringLiteral(") = ") + Vb::CStr(value) + QStringLiteral(" ns/ch"),
        MDebug::Warning);
    const VbArray<float>& table = MGlobals::TCalTable;
    const float before = table.IsDimensioned() && range >= table.LBound() && range <= table.UBound() ? table(range) : 0.0f;
    FSplash::HideForMessage();
    Ui::Prompt::Current().MsgBox(
        QStringLiteral("The calibration file ") + path + QStringLiteral(" was not loaded: its time calibration for the present time range (") +
            TimeCalFile::RangeName(range) + QStringLiteral(") is ") + Vb::CStr(value) +
            QStringLiteral(" ns per channel, and a time calibration must be more than 0 (with 0 the ns scale disappears "
                           "altogether).\r\n\r\n") +
            (before > 0.0f ? QStringLiteral("The calibration stays as it was: ") + Vb::CStr(before) + QStringLiteral(" ns per channel.")
                           : QStringLiteral("TAC will remain uncalibrated until a valid calibration file is chosen.")),
        Ui::Exclamation, QStringLiteral("Load Time Calibration File"));
}

} // namespace

void AFMain::ReadCalFile(QString& path, bool chooseNow) {
    const QString proc = QStringLiteral("AFMain.ReadCalFile");
    Log(proc + QStringLiteral(": filename is ") + path);
    EnsureTables();

    // A file chosen here, the folder it was chosen in and that the range is calibrated are one
    // write of the settings (a box on the way writes what was set before it).
    MGlobals::OneSettingsWrite chosen;
    bool choose = chooseNow;
    if (!chooseNow && (path.isEmpty() || !QFileInfo(path).isFile())) {
        FSplash::HideForMessage();
        // What stands at the name instead of a file is said as what it is, not as missing.
        const QString kind = path.isEmpty() ? QString() : OwnFileRead::NotAFile(path);
        const QString text = path.isEmpty()
                                 ? QStringLiteral("No time calibration file found.\r\n\r\nPlease choose a calibration file.")
                                 : QStringLiteral("Time calibration file: ") + path +
                                       (kind.isEmpty() ? QStringLiteral(" not found") : QStringLiteral(" is ") + kind + QStringLiteral(", not a file")) +
                                       QStringLiteral(".\r\n\r\nPlease choose another calibration file.");
        Ui::Prompt::Current().MsgBox(text, Ui::Exclamation, QStringLiteral("Calibrating..."));
        choose = true;
    }

    for (;;) {
        if (choose) {
            const QString picked = AskCalFile();
            if (picked.isEmpty()) {
                if (!chooseNow)
                    Ui::Prompt::Current().MsgBox(
                        QStringLiteral("TAC will remain uncalibrated until a valid calibration file is chosen."),
                        Ui::Information, QStringLiteral("Calibrating..."));
                return;
            }
            path = picked;
            choose = false;
        }
        try {
            Log(proc + QStringLiteral(": selected file: ") + path);
            // The whole file is checked before anything is stored: a bad line leaves the base
            // table and the divider as they were.
            const TimeCalFile::Content c = TimeCalFile::Parse(ReadWhole(path));
            for (int n = 1; n <= TimeCalFile::RangeCount; ++n)
                Log(proc + QStringLiteral(": sFile(") + QString::number(n) + QStringLiteral(") = ") + c.Lines.at(n - 1));
            // The range in use must have a time per channel above 0: with 0 the ns scale
            // disappears altogether, as Edit Time Calibration refuses it too. Only that line
            // is held to it: a file may keep 0 on the lines of ranges never calibrated.
            if (const int inUse = TCalPanel::RangeInUse(*this)) {
                const float value = c.Values[static_cast<size_t>(inUse - 1)];
                if (!std::isfinite(value) || value <= 0.0f) {
                    RefuseCalFileWithoutTime(path, inUse, value);
                    return;
                }
            }
            if (c.Divider) {
                MGlobals::BiasedAmpDivider = *c.Divider;
                Log(proc + QStringLiteral(": rBiasedAmpDivider = [") + Vb::CStr(*c.Divider) + QStringLiteral("]"));
            } else {
                Log(proc + QStringLiteral(": no biased amp divider present"));
            }
            for (int n = 1; n <= TimeCalFile::RangeCount; ++n) {
                const float v = c.Values[static_cast<size_t>(n - 1)];
                MGlobals::TCalTable(n) = v;
                MGlobals::BaseTCalTable(n) = v;
            }
            MGlobals::UpdateTCal();
            SaveSetting(kCalFileKey, path);
            SaveSetting(QStringLiteral("Uncal"), Vb::CStr(false));
            chosen.End();
            Log(proc + QStringLiteral(" OK"));
            return;
        } catch (const AppError& e) {
            Log(proc + QStringLiteral(": Error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
                MDebug::Warning);
            for (int n = 1; n <= TimeCalFile::RangeCount; ++n) MGlobals::TCalTable(n) = 0.0f;
            FSplash::HideForMessage();
            const qint32 answer = AskRecovery(this, path, e);
            switch (static_cast<Recovery>(answer)) {
            case Recovery::Retry:
                continue;
            case Recovery::Choose:
                choose = true;
                continue;
            case Recovery::Continue:
                return;
            default:
                Log(proc + QStringLiteral(": Case Else, exRet = ") + QString::number(answer), MDebug::Warning);
                return;
            }
        }
    }
}

bool AFMain::WriteCalFile() {
    const QString proc = QStringLiteral("AFMain.WriteCalFile");
    QString path = CalibrationSetting(kCalFileKey);
    if (path.isEmpty()) {
        Ui::FileRequest request;
        request.Title = QStringLiteral("Save new .cal file");
        request.Filter = QStringLiteral("CAL Files (*.cal)|*.cal");
        request.DefaultExt = QStringLiteral(".cal");
        request.InitialDir = CalFolder();
        request.Flags = Ui::OverwritePrompt | Ui::HideReadOnly | Ui::PathMustExist;
        const std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
        path = chosen ? MCdlg::CleanPath(*chosen) : QString();
        if (path.isEmpty()) return false;
    }
    EnsureTables();
    // The new file replaces the old one only once it is complete: a failed write leaves the
    // old calibration on disk, and the command ends with the reason.
    try {
        MFile::WriteFileReplacing(path, TimeCalFile::Compose(MGlobals::BaseTCalTable, MGlobals::BiasedAmpDivider));
    } catch (const AppError& e) {
        const QString& reason = e.Description;
        Log(proc + QStringLiteral(": ") + path + QStringLiteral(": ") + reason, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("There was an error writing the calibration file ") + path +
                                         QStringLiteral(" (") + reason + QStringLiteral(")."),
                                     Ui::Exclamation, QStringLiteral("Calibrate"));
        return false;
    }
    SaveSetting(kCalFileKey, path);
    Log(proc + QStringLiteral(": written ") + path);
    return true;
}

void AFMain::EditCalFile() {
    const QString proc = QStringLiteral("AFMain.EditCalFile");
    QString path = CalibrationSetting(kCalFileKey);
    const QFileInfo info(path);
    const bool valid = !path.isEmpty() && info.dir().exists() && info.isFile();
    if (!valid) path.clear();

    const QString editor = CalibrationSetting(QString::fromLatin1(MShellExecute::TextEditorSetting)).trimmed();
    if (editor.isEmpty()) {
        // No editor named: the desktop's program for the file. It cannot be waited for, so the
        // user says when the edit is saved; without a file there is nothing to open.
        if (valid && !OpenInDesktopEditor(*this, path)) return;
    } else {
        // The window waits for the editor; the path is the editor's one argument, never shell
        // text.
        GreyedWhileWaiting waiting(this);
        const int exitCode = CalFileEditor::Run(editor, path.isEmpty() ? QStringList() : QStringList{path});
        waiting.End();
        raise();
        activateWindow();
        if (exitCode == -1) {
            Log(proc + QStringLiteral(": the editor did not run: ") + editor, MDebug::Warning);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The text editor ") + editor + QStringLiteral(" could not be started."),
                                         Ui::Exclamation, QStringLiteral("Edit Calibration File"));
            return;
        }
    }

    if (!valid) {
        path = MCdlg::ShowOpen(this, QStringLiteral("Calibration Files|*.cal"), QStringLiteral("Select new calibration file"),
                               CalFolder());
        if (path.isEmpty()) return;
    }
    ReadCalFile(path, false);
    RefreshTCalDisplay();
}

void AFMain::RefreshTCalDisplay() {
    MGlobals::TACRangeIndex = Vb::CInt(Vb::Val(CalibrationSetting(QStringLiteral("LastTAC"), 1)));
    TCalPanel::Show(*this);
    UpdateInfoBar();
}

namespace TCalPanel {

int RangeInUse(AFMain& w) {
    if (ITimeRangeTarget* target = TimeRange(w)) {
        const double spanNs = target->TimeRangeNs();
        if (spanNs > 0.0) return TimeCalFile::LineOfSpan(spanNs);
    }
    if (w.DAQCard && w.DAQCard->cardType() == DAQCardType::TDC) return 0;
    const double range = Vb::Val(CalibrationSetting(QStringLiteral("LastTAC"), 1));
    return range >= 0.5 && range < TimeCalFile::RangeCount + 0.5 ? Vb::CInt(range) : 0;
}

QString Tip(float nsPerChannel, int range, bool hubTAC) {
    if (nsPerChannel > 0.0f) return QStringLiteral("Current Time Calibration");
    if (!hubTAC)
        return QStringLiteral("No time calibration has been entered, so times are shown in channels only. "
                              "Enter one with Edit > Time Calibration.");
    const QString which = range >= 1 && range <= TimeCalFile::RangeCount
                              ? QStringLiteral("The time range in use (") + TimeCalFile::RangeName(range) + QStringLiteral(")")
                              : QStringLiteral("The time range in use");
    return which + QStringLiteral(" has no time calibration, so times are shown in channels only. Choose a calibration "
                                  "file that calibrates it (Tools > Choose Calibration File) or calibrate it from a curve "
                                  "of markers (Tools > Calibrate).");
}

void Show(AFMain& w) {
    if (w.DAQCard && w.DAQCard->cardType() == DAQCardType::TDC) {
        w.UpdateTCalValue();
        return;
    }
    // The range the hub is set to is the one measured in, whatever range was chosen last: its
    // line of the table is the one shown and stored with what is measured.
    const bool hubTAC = Hub(w).HubPresent() && Hub(w).TACPresent();
    if (hubTAC) {
        ITimeRangeTarget* target = TimeRange(w);
        const double spanNs = target ? target->TimeRangeNs() : 0.0;
        if (const int line = spanNs > 0.0 ? TimeCalFile::LineOfSpan(spanNs) : 0) MGlobals::TACRangeIndex = static_cast<qint16>(line);
    }
    const qint16 i = MGlobals::TACRangeIndex;
    const VbArray<float>& table = MGlobals::TCalTable;
    const bool known = table.IsDimensioned() && i >= table.LBound() && i <= table.UBound();
    const float tcal = known ? table(i) : 0.0f;
    if (!w.sbarMain) return;
    if (StatusPanel* p = w.sbarMain->Panel(QStringLiteral("TCAL"))) {
        p->SetText(QStringLiteral("TCal: ") + Vb::CStr(tcal) + QStringLiteral("ns/ch"));
        p->SetToolTip(Tip(tcal, known ? i : 0, hubTAC));
    }
}

} // namespace TCalPanel

void AFMain::AutoCalibrate() {
    const QString proc = QStringLiteral("AFMain.AutoCalibrate");
    const QString title = QStringLiteral("Calibrate");
    std::shared_ptr<CTreeItem> item = TreeItemStore && hCurrentItem ? TreeItemStore->ItemData(hCurrentItem) : nullptr;
    const VbArray<float> curve = item && item->DataValid() ? item->Data() : VbArray<float>();
    if (!curve.IsDimensioned() || curve.UBound() < curve.LBound()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Current selection contains no data."), Ui::Information, title);
        return;
    }

    // The markers were counted in the present time range, so the calibration belongs on that
    // range's line of the file: the range as what took it (the hub's TAC, or the hub TDC card)
    // has it now. The range last chosen in the time-range window is not always that one (the
    // hub TDC card does not keep it, a template sets the TAC directly).
    qint16 line = MGlobals::TACRangeIndex;
    double spanNs = 0.0;
    if (ITimeRangeTarget* target = TimeRange(*this)) {
        spanNs = target->TimeRangeNs();
        line = static_cast<qint16>(TimeCalFile::LineOfSpan(spanNs));
        // Without a hub and without the hub TDC card no range can be chosen: asking for the
        // markers in another range would send the user looking for a setting there is not.
        if (!(spanNs > 0.0) && !Hub(*this).HubPresent()) {
            Log(proc + QStringLiteral(": no hub TAC and no hub TDC card, nothing to calibrate"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("This instrument has no time range to calibrate: Calibrate measures the time per channel "
                               "of the hub's TAC or of the hub TDC card from a curve of markers, and there is neither here."),
                Ui::Exclamation, title);
            return;
        }
        if (line == 0) {
            const QString present = spanNs > 0.0 ? target->TimeRangeText() : QStringLiteral("none");
            Log(proc + QStringLiteral(": the time range (") + present + QStringLiteral(") has no line in the calibration file"),
                MDebug::Warning);
            QStringList names;
            for (int n = 1; n <= TimeCalFile::RangeCount; ++n) names << TimeCalFile::RangeName(n);
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("The calibration file has no line for the present time range (") + present +
                    QStringLiteral(").\r\n\r\nPlease measure the markers in one of the ranges ") +
                    names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last() +
                    QStringLiteral("."),
                Ui::Exclamation, title);
            return;
        }
    }

    const float spacing = AskMarkerSpacing(spanNs);
    if (spacing <= 0.0f) return;

    MFit22::rCalData = curve;
    MFit22::iCalFirst = static_cast<qint16>(std::max(curve.LBound(), -32768));
    MFit22::iCalLast = static_cast<qint16>(std::min(curve.UBound(), 32767));
    MFit22::sCalFileName = QStringLiteral("Internal data");
    MFit22::rMarkerSpacing = spacing;

    FAutoCalibrate dialog(this);
    MLib::SetFitList(dialog.List());
    const bool fitted = MFit22::FitTimeCalibration();
    MLib::SetFitList(nullptr);
    // A failed fit has no calibration to keep: only Cancel closes its listing.
    dialog.OKButton()->setEnabled(fitted);
    if (!fitted) dialog.CancelButton()->setDefault(true);
    Ui::Prompt::Current().ShowModal(dialog);
    if (dialog.Cancel()) return;
    if (!fitted) {
        Log(proc + QStringLiteral(": the fit found no calibration, nothing is stored"), MDebug::Warning);
        return;
    }
    if (line < 1 || line > TimeCalFile::RangeCount) {
        Log(proc + QStringLiteral(": no TAC range chosen (TACRangeIndex = ") + QString::number(line) +
                QStringLiteral("), nothing is stored"),
            MDebug::Warning);
        return;
    }

    EnsureTables();
    // The fit measured the channels as the card counts them now, through the time expander when
    // it is on; the table holds them at 8192 channels with the expander off.
    MGlobals::BaseTCalTable(line) = MGlobals::BaseTCalFor(MFit22::rCalibration);
    Log(proc + QStringLiteral(": range ") + QString::number(line) + QStringLiteral(" (") + TimeCalFile::RangeName(line) +
        QStringLiteral(") = ") + Vb::CStr(MFit22::rCalibration) + QStringLiteral(" ns/ch"));
    MGlobals::UpdateTCal();
    if (WriteCalFile()) {
        QString path = CalibrationSetting(kCalFileKey);
        if (path.isEmpty()) {
            Log(proc + QStringLiteral(": this SHOULD NOT happen!"), MDebug::Critical);
            MGlobals::FatalError(QString());
        }
        ReadCalFile(path, false);
    }
}
