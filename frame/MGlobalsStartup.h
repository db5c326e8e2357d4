#pragma once
// What the global module offers the start-up: the splash flag, the registry dump into the log
// and the line that names the user, the computer and the system.
#include <QString>

class CRegistry;

namespace MGlobals {

// True from the moment the splash is shown until the main window's load takes it down. Code
// that must show a message box while the program starts hides the splash first while it is
// True (FSplash::HideForMessage / ShowAgain).
extern bool SplashVisible;

// Appends the key of the object (root and key path) and what lies below it to the log, in
// registry-text form: "Windows Registry Editor Version 5.00", then per key its bracket line,
// its values ("name"="text" with backslashes doubled, "name"=dword:0000000a, any other type as
// "name"=hex(<type>):bytes), an empty line, and its sub-keys. The log is a file people send
// round: the value of every name like a password or its hash (CRegistry::IsSecretName) is
// written as "********". Only the first keys are written, whole, as long as they fit in
// DumpLineLimit lines; a line then counts the keys and values left out and those of the whole
// tree ("; ... and 96 more keys with 48000 more values, not shown (101 keys with 50143 values
// in all)"). The tree is read as one batch: the settings file is looked at once.
constexpr qsizetype DumpLineLimit = 500;
void DumpRegistryTree(const CRegistry& reg);
// The dump as it is appended to the log (lines without line ends).
QStringList RegistryTreeLines(const CRegistry& reg);

// Each damaged settings file (hive) is moved aside for a fresh one, never over another file,
// and one box names each, what is wrong with it and where it was kept (or why it could not be
// moved: the run then has fresh settings it cannot save). Returns the box's text, empty when
// no file was damaged.
QString SetAsideDamagedSettings();

// "<user> on <computer> is running <system>, version: <major>.<minor> (Build <release>)";
// an empty text and a warning when the system cannot be asked.
QString GetWindowsVersion();

} // namespace MGlobals
