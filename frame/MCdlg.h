#pragma once
// The open-file and save-file dialogs for callers that want a plain path back: an empty text
// means the user cancelled or the dialog failed. Both go through the prompt seam.
#include <QString>

class QWidget;

namespace MCdlg {

// File-must-exist and hide-read-only (&H1004).
inline constexpr int OpenFlags = 0x1004;
// Overwrite-prompt, hide-read-only and create-prompt (&H2006).
inline constexpr int SaveFlags = 0x2006;

// filter: "Description|*.ext|Description|*.a;*.b" as the program writes it. An empty initialDir
// opens the dialog in the kind's folder (StartFolder); a chosen path becomes the kind's folder.
// fileName is the name the save dialog proposes.
QString ShowOpen(QWidget* owner, const QString& filter, const QString& title, const QString& initialDir);
QString ShowSave(QWidget* owner, const QString& filter, const QString& defaultExt, const QString& title,
                 const QString& initialDir, const QString& fileName = QString());

// The folder a file dialog starts in, kept per kind of file (as the desktop's own dialogs keep
// it per extension), so a dialog never opens in whatever the working folder happens to be.
// The kind: the default extension, else the extension of the filter's first pattern, in lower
// case without the dot ("kvm"); empty when neither names one.
QString KindOf(const QString& filter, const QString& defaultExt);
// The folder where a file of the kind was last saved or loaded (settings "Settings\Folders",
// one value per kind) when it still exists, else `otherwise` when that is a folder, else the
// user's home folder.
QString StartFolder(const QString& kind, const QString& otherwise = QString());
// Keeps the folder of a chosen file as the kind's folder (nothing for an empty kind or path),
// as one of the program's own records (MGlobals::ProgramSettingWrite).
void RememberFolder(const QString& kind, const QString& chosenPath);
// A name a file can carry: characters no file name may hold become "_", blanks around go.
QString SafeFileName(const QString& name);

// The filter as the dialog offers it: one "Description (patterns)" entry per pair.
QStringList FilterEntries(const QString& filter);
// A returned path as the program keeps it: blanks trimmed and one trailing NUL removed.
QString CleanPath(const QString& path);

} // namespace MCdlg
