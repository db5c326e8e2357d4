#pragma once
// The error and event log: one plain-text file in the program's folder, held open and written
// line by line straight to the file (nothing waits in a buffer), so a crash loses at most the
// line being written. Logging never throws into its caller: a full or read-only disk must not
// abort a measurement.
#include <QString>
#include <QtGlobal>

namespace MDebug {
// Level markers: 0 " :Critical - ", 1 " :Warning - ", 2 " :Information - ", 3 " :Debug - ".
enum LogLevel : int { Critical = 0, Warning = 1, Information = 2, Debug = 3 };

// Keeps an unfinished previous log under a time-stamped name and starts a new log with its
// header. Returns True when a high-resolution counter exists (always, here).
bool InitLog();
// One line: "hh:mm:ss", the level's marker and the text; other levels write the text alone;
// an empty text writes an empty line.
void LogMessage(const QString& text, int level);
// The line most procedures write: the text at a level, Information unless given.
inline void Log(const QString& text, int level = Information) { LogMessage(text, level); }
inline void Warn(const QString& text) { LogMessage(text, Warning); }
// Appends one line and CR LF. The log stays plain text: a control character in the line (a
// NUL, a line break, a byte of a hub command) is written escaped, as Printable gives it.
void AppendToLog(const QString& line);
// The line with every control character but the tab written as an escape: "\0", "\r",
// "\n", else "\x" and two upper-case hexadecimal digits. Backslashes themselves stay as they
// are (paths and settings keys are full of them).
QString Printable(const QString& line);
// The text of the last line LogMessage wrote (without time and marker), empty before the
// first: what a caller of the fatal route that passes no message logged just before.
QString LastMessage();
// Lets go of the log file; the next line opens it again.
void CloseLog();
// Opens the log in the text editor named by the settings (refused with a message when unset).
void ShowLog();
void BugProfileStart(qint64& counter, const QString& text);
double BugProfileStop(qint64 startCount, const QString& text);
void BugAssert(bool condition, const QString& text);
}
