#pragma once
// Registry text import: configuration files ("REGEDIT4") written straight into the registry,
// and version-5 exports read into the settings store. Both read outside files: they write only
// the program's own settings and the spectrometer library's tree, skip other keys with a
// warning, and reject a file (writing nothing) that names a root key they do not know.
#include <QString>
#include <QtGlobal>

namespace MRegistryUtil {
// Loads a configuration file into the registry: every value as REG_SZ text (a dword value as
// its decimal text). False, after a warning line, when the file cannot be read, is not
// "REGEDIT4", has a value before any key, names an unknown root, or a write fails.
// reason (optional) says why in the user's words when it answers False.
// With held given, values the settings refuse for want of rights (a read-only settings file or
// folder) are held in memory for this run instead (Reg::Registry::Store), *held tells
// that they were, and reason says why the settings refused them.
bool LoadRegFile(const QString& path, QString* reason = nullptr, bool* held = nullptr);
// Imports a version-5 export into the settings store: a key below the program's key gives
// the section, each value is saved as text with MGlobals.SaveSetting. False after a log line
// when the file cannot be read, lacks the version-5 header, names an unknown root, is cut
// short or passes the registry's bounds (nothing is written then), or a value cannot be
// saved. reason (optional) then says why in the user's words, naming the file.
// With held given, a refused save is not boxed on its own: when the settings are held in memory
// for this run (a read-only settings file, with the program's SetReportUnsavedSettings on), the
// answer is True, *held says so and reason says why the settings refused the file.
// skipped (optional) says what a file that gave the settings values skipped besides, and why
// ("12 keys lie outside the program's settings"); empty when it skipped nothing.
bool LoadV5RegFile(const QString& path, QString* reason = nullptr, bool* held = nullptr, QString* skipped = nullptr);
// The root handle named before the first backslash; that name and its backslash are removed
// from the text wherever they occur. An unknown root gives 0 and a warning (the caller
// rejects the file).
qint32 GetRootKey(QString& keyText);
}
