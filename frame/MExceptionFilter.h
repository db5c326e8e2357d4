#pragma once
// The crash filter: a last-chance handler for processor faults (access violations, divisions
// by zero, stack overflow) that nothing else handles. It cannot turn the fault into an
// ordinary error and carry on (a fault's state cannot be resumed soundly), so it writes the
// fault as error 10000 of "MyExceptionFilter" to the log, with the fault's code and name, and
// lets the process end with the signal's default action.
#include <QString>
#include <QtGlobal>

namespace MExceptionFilter {
// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on an alternate signal
// stack (so a stack overflow can still be reported) and remembers the log path of this moment.
// SIGINT is left to the program's end (a Control-C asks the program to end, as SIGTERM does).
// Call it on the user-interface thread.
void SetExceptionFilter();
// Puts back what was installed before.
void ClearExceptionFilter();
bool IsInstalled();
// The code's name and hexadecimal form: "Access Violation (&HC0000005)", "Unknown (&H0000000A)".
QString GetExceptionText(quint32 code);
// The exception code a signal stands for (siCode is the siginfo si_code).
quint32 ExceptionCodeForSignal(int signo, int siCode, bool stackOverflow = false);
}
