#pragma once
// The configurator's settings store and its small shared routines (the configuration
// program's own MGlobals). It writes the same machine-wide tree as the main program, through
// the same registry class, but differs where the two programs differ: DeleteSetting deletes in
// the machine-wide tree and in the per-user tree of earlier releases, a failed copy of a legacy
// value is reported rather than ending the read, and the fatal path closes the configurator.
// It writes no log. Booleans are read as text by the pages (ConfigValues::Bool), so that one
// they cannot show is kept as it is rather than rewritten as False.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QCheckBox;

namespace MConfigGlobals {

// The program title (message boxes that give no title of their own) and the two application
// names every read and write passes.
inline const QString ProgramTitle = QStringLiteral("KVConfigurator");
inline const QString AppKestrova = QStringLiteral("Kestrova");
inline const QString AppEVQ6 = QStringLiteral("EVQ6");
inline const QString CompanyName = QStringLiteral("Valdane Corvel Aslit QTM");

// The setting as text: from the machine-wide tree; else from the legacy per-user tree, copied
// into the machine-wide tree (a failed copy is kept in the failure list and the text is still
// returned); else the default as text.
QString GetSetting(const QString& appName, const QString& section, const QString& key, const QVariant& defaultValue);
// Writes the value as text ("True"/"False", decimal digits); raises AppError 26001 when the
// key cannot be created or written.
void SaveSetting(const QString& appName, const QString& section, const QString& key, const QVariant& value);
// Several texts of one section in one write of the settings: all of them are stored, or, when
// the write is refused (raised as the single write's error), none and the old ones stay.
void SaveSettings(const QString& appName, const QString& section, const QList<QPair<QString, QString>>& texts);
// Deletes the value where it exists, first in the machine-wide tree, then in the legacy
// per-user tree; raises AppError when a delete fails.
void DeleteSetting(const QString& appName, const QString& section, const QString& key);

// Registry failures met by reads (copies of legacy values) since the last call, as the
// registry's descriptions; the list is emptied.
QStringList TakeFailures();
void AddFailure(const QString& description);
// The settings SaveSetting wrote into the settings file since the last call ("section\key",
// only those whose stored value changed), so a write that stops part way can say what it left;
// the list is emptied.
QStringList TakeWritten();

// Check boxes: ticked, and unticked (a greyed box is neither).
bool IsChecked(const QCheckBox* box);
bool IsUnchecked(const QCheckBox* box);

// The fatal path: the "Fatal Error" box, then, with kill, the configurator's fatal close.
void FatalError(const QString& message, bool kill);
// What the fatal close does: the window that sets it closes; nothing when none is set. A window
// clears only its own handler.
void SetKillHandler(const void* owner, std::function<void(bool showMessageBox)> handler);
void ClearKillHandler(const void* owner);

} // namespace MConfigGlobals
