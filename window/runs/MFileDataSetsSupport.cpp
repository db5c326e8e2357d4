/*
 * Implements the helpers that the data-file save and load procedures share: the common file
 * dialog, the replace question, error reporting, and small tree and card lookups. AskFileName
 * builds a Ui::FileRequest, runs it through Ui::Prompt, and remembers the chosen folder for each
 * file kind. A save calls ConfirmTarget before it writes. After a failed save or open, the Report
 * functions log through LogFileError and then show one box. Each caller passes its procedure name,
 * which starts every log line.
 */
#include "MFileDataSetsSupport.h"
#include "AFMain.h"
#include "AFMain_TreeAccess.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FFileReplace.h"
#include "FileInPlace.h"
#include "FileRefusal.h"
#include "MCdlg.h"
#include "MDebug.h"
#include "MFile.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "TcspcDataSetFile.h"
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

namespace MFileDataSetsSupport {


std::optional<QString> AskFileName(bool save, const QString& title, const QString& filter, const QString& defaultExt,
                                   const QString& itemName) {
    // The kind comes from the filter and the default extension, and it keys both the start folder
    // and the folder remembered afterwards.
    const QString kind = MCdlg::KindOf(filter, defaultExt);
    Ui::FileRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultExt = defaultExt;
    request.InitialDir = MCdlg::StartFolder(kind);
    if (save) {
        const QString name = MCdlg::SafeFileName(itemName);
        if (!name.isEmpty()) {
            QString ext = defaultExt;
            // Example: defaultExt "kvm" becomes ".kvm". A proposed name "Run.KVM" is kept as it
            // is, because the comparison ignores case, while "Run" becomes "Run.kvm".
            if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
            request.FileName = name.endsWith(ext, Qt::CaseInsensitive) ? name : name + ext;
        }
    }
    // Hide read-only and path must exist; the replace question is the program's own.
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist;
    std::optional<QString> chosen = save ? Ui::Prompt::Current().SaveFile(request) : Ui::Prompt::Current().OpenFile(request);
    if (!chosen) return std::nullopt;
    const QString path = MCdlg::CleanPath(*chosen);
    // A choice that cleans to an empty path counts as a cancel, so no folder is remembered for it.
    if (path.isEmpty()) return std::nullopt;
    // The folder is stored only for a usable path, so a cancel leaves the kind's remembered folder
    // as it was.
    MCdlg::RememberFolder(kind, path);
    return path;
}

QString ItemNameOf(AFMain& w, qint32 handle) {
    // Handle 0, a node the tree lacks, or an empty caption falls through to the item's own name,
    // and then to an empty string when there is no item either.
    if (w.TreeModel && handle != 0 && w.TreeModel->Exists(handle) && !w.TreeModel->Text(handle).isEmpty())
        return w.TreeModel->Text(handle);
    const auto item = ItemOf(w, handle);
    return item ? item->ItemName() : QString();
}

bool ConfirmTarget(AFMain& w, const QString& proc, const QString& path) {
    if (!MFile::FileExists(path)) {
        Log(proc + QStringLiteral(": filename = ") + path);
        return true;
    }
    Log(proc + QStringLiteral(": file (") + path + QStringLiteral(") exists..."));
    FFileReplace question(&w);
    question.TargetFilename = path;
    Ui::Prompt::Current().ShowModal(question);
    // Yes holds the user's answer once the modal question closes, and anything but agreement stops
    // the save.
    if (!question.Yes) {
        Log(proc + QStringLiteral(": ...overwrite permission denied"));
        return false;
    }
    // The existing file stays until the new one is complete: the rename replaces it.
    Log(proc + QStringLiteral(": ...overwrite permission granted"));
    return true;
}

namespace {

void LogFileError(const QString& proc, const AppError& e) {
    Log(proc + QStringLiteral(" error: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
}

} // namespace

void ReportError(const QString& proc, const QString& doing, const AppError& e) {
    LogFileError(proc, e);
    Ui::Prompt::Current().MsgBox(QStringLiteral("There was an error ") + doing + QStringLiteral(" this file (") +
                                     QString::number(e.Number) + QStringLiteral(", ") + e.Description + QStringLiteral(")"),
                                 Ui::Exclamation, QStringLiteral("Save Error"));
}

void ReportSaveError(const QString& proc, const QString& path, const QString& what, const QString& kind, LeftoverFile::OpenedBy way,
                     const AppError& e) {
    // Only a NotInPlace error that names a location gets the kept-file box. One without a location
    // falls through to the checks below.
    const auto* kept = dynamic_cast<const TcspcDataSetFile::NotInPlace*>(&e);
    if (kept && !kept->Where.At.isEmpty()) {
        LogFileError(proc, e);
        Ui::Prompt::Current().MsgBox(FileInPlace::KeptBoxText(kept->Where, path, what, kind, way, QStringLiteral("file")),
                                     Ui::Exclamation, QStringLiteral("Save Error"));
        return;
    }
    // Only a write the system refused has words the user can act on; a fault of the data
    // being saved keeps the program's own.
    if (e.SysError == 0) {
        ReportError(proc, QStringLiteral("saving"), e);
        return;
    }
    LogFileError(proc, e);
    Ui::Prompt::Current().MsgBox(FileRefusal::NotSavedSentence(e, path, what, kind), Ui::Exclamation, QStringLiteral("Save Error"));
}

void ReportOpenError(const QString& proc, const QString& title, const QString& path, const QString& kind,
                     const AppError& e) {
    LogFileError(proc, e);
    Ui::Prompt::Current().MsgBox(FileRefusal::Sentence(e, path, kind) +
                                     QStringLiteral("\n\nThe measurement shown is unchanged."),
                                 Ui::Exclamation, title);
}

qint32 FileCardType(AFMain& w) { return w.DAQCard ? w.DAQCard->cardType() : DAQCardType::NoCard; }

void RedrawTree(AFMain& w) {
    // Marks the viewport for a repaint rather than painting at once. With no tree view, nothing
    // happens.
    if (w.tvMain) w.tvMain->viewport()->update();
}

}
