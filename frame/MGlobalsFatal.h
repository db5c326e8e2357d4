#pragma once
// The single route for unrecoverable states.
#include <QString>
#include <functional>

namespace MGlobals {
// Logs at level 0, shows the "Fatal Error" box, runs the main window's fatal close and ends
// the process: it never returns into released objects (a test's process-end hook may throw
// instead). Before the main window exists (no close hook installed) it logs and ends the
// process. The close is what the program always asks for; the box alone is ReportFatalError.
[[noreturn]] void FatalError(const QString& message);
// The close and the end without the "Fatal Error" box, for a caller that has told the user
// why the program ends in its own words (the user chose Abort, a device clash).
[[noreturn]] void FatalEnd();
// The log line and the "Fatal Error" box without the close: the caller carries on. Without a
// message the box shows the line the caller logged last (MDebug::LastMessage), so it always
// says what went wrong; only with nothing logged before is it the bare sentence.
void ReportFatalError(const QString& message);

// The main window installs its fatal close (shutdown without "Application End").
void SetFatalCloseHook(std::function<void()> hook);
// How the process ends after a fatal close; tests replace it (for example with a throw).
void SetProcessEndHook(std::function<void(int exitCode)> hook);
}
