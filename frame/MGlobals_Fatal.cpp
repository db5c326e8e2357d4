#include "MGlobalsFatal.h"
#include "MDebug.h"
#include "Prompt.h"
#include "VersionInfo.h"
#include <cstdio>
#include <cstdlib>

namespace MGlobals {

namespace {

std::function<void()> g_closeHook;
std::function<void(int)> g_endHook;
bool g_closing = false;

[[noreturn]] void EndProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

void SetFatalCloseHook(std::function<void()> hook) { g_closeHook = std::move(hook); }
void SetProcessEndHook(std::function<void(int)> hook) { g_endHook = std::move(hook); }

void ReportFatalError(const QString& message) {
    const QString title = VersionInfo::Title();
    const QString company = VersionInfo::CompanyName();
    // A caller that passes no message has logged why just before (the program's convention):
    // the box shows that line, so that the user can tell support what happened. The fatal
    // route's own lines of an earlier call are no reason.
    QString reason = message;
    if (reason.isEmpty()) {
        const QString last = MDebug::LastMessage();
        if (!last.startsWith(QLatin1String("MGlobals.FatalError:"))) reason = last;
    }
    if (!message.isEmpty())
        MDebug::LogMessage(QStringLiteral("MGlobals.FatalError: ") + message, MDebug::Critical);
    else
        MDebug::LogMessage(QStringLiteral("MGlobals.FatalError: no message passed"), MDebug::Critical);
    QString boxText;
    if (!reason.isEmpty()) {
        boxText = reason + QStringLiteral("\r\n\r\nThis error is fatal, ") + title +
                  QStringLiteral(" cannot continue, please contact ") + company + QStringLiteral(" support.");
    } else {
        boxText = title + QStringLiteral(" has encountered a fatal error and cannot continue, please contact ") +
                  company + QStringLiteral(" support.");
    }
    Ui::Prompt::Current().MsgBox(boxText, Ui::Critical | Ui::OKOnly, QStringLiteral("Fatal Error"));
}

void FatalError(const QString& message) {
    ReportFatalError(message);
    FatalEnd();
}

void FatalEnd() {
    MDebug::LogMessage(QStringLiteral("MGlobals.FatalError: killing..."), MDebug::Information);
    // The main window's fatal close (it leaves out "Application End", so the next start keeps
    // this log). A fatal error raised during that close goes straight to the end.
    if (g_closeHook && !g_closing) {
        g_closing = true;
        try {
            g_closeHook();
        } catch (...) {
            // The process ends below whatever the shutdown did.
        }
        g_closing = false;
    }
    // Never return into objects the shutdown has released.
    if (g_endHook) g_endHook(1);
    EndProcess(1);
}

} // namespace MGlobals
