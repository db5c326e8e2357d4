#include "ExitUnderTheWindow.h"
#include "AMMain.h"
#include "MDebug.h"
#include "MainWindowHost.h"
#include "Prompt.h"
#include <QDialog>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

namespace ExitUnderTheWindow {

namespace {

QtMessageHandler g_earlierHandler = nullptr;
bool g_ending = false;

// Every question while the program ends without a display: none can be shown or answered, so
// each is logged and given the answer that goes no further (Cancel, No, Abort, else OK).
class NoDisplayPrompt final : public Ui::Prompt {
public:
    int MsgBox(const QString& text, int style, const QString& title) override {
        const int buttons = style & 7;
        int answer = Ui::OK;
        if (buttons == Ui::OKCancel || buttons == Ui::YesNoCancel || buttons == Ui::RetryCancel) answer = Ui::Cancel;
        else if (buttons == Ui::YesNo) answer = Ui::No;
        else if (buttons == Ui::AbortRetryIgnore) answer = Ui::Abort;
        Unshown(title + QStringLiteral(": ") + text);
        return answer;
    }
    std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString&) override {
        Unshown(title + QStringLiteral(": ") + prompt);
        return std::nullopt;
    }
    std::optional<QString> OpenFile(const Ui::FileRequest& request) override {
        Unshown(request.Title);
        return std::nullopt;
    }
    std::optional<QString> SaveFile(const Ui::FileRequest& request) override {
        Unshown(request.Title);
        return std::nullopt;
    }
    int ShowModal(QDialog& dialog) override {
        Unshown(dialog.windowTitle());
        return QDialog::Rejected;
    }

private:
    static void Unshown(const QString& what) {
        MDebug::LogMessage(QStringLiteral("Not shown, the display is gone: ") + what, MDebug::Warning);
    }
};

// The watch that called exit() is a source of the main thread's GLib context, dispatched again
// by any event loop that runs (a device's reply waited for in the shutdown), and each time it
// finds the connection broken it calls exit() anew. It is the source being dispatched now:
// taken out of the context, the shutdown's waits run without it. Looked up at run time in the
// GLib that Qt's event dispatcher already uses.
void StopTheDisplaysWatch() {
    using CurrentSource = void* (*)();
    using DestroySource = void (*)(void*);
    const auto current = reinterpret_cast<CurrentSource>(::dlsym(RTLD_DEFAULT, "g_main_current_source"));
    const auto destroy = reinterpret_cast<DestroySource>(::dlsym(RTLD_DEFAULT, "g_source_destroy"));
    if (!current || !destroy) return;
    if (void* source = current()) destroy(source);
}

[[noreturn]] void EndNow() {
    std::fflush(nullptr);
    std::_Exit(1);
}

// Any other exit() while the window still runs, or one made during the end below (registered
// then, this runs first): exit() destroys the static objects the window's code uses, so nothing
// of the window may run any more, nor may their destruction go on under it. The process ends.
void AtExit() {
    if (!g_ending && !MainWindowHost::Instance()) return;   // main() returned: the ordinary end
    EndNow();
}

// The display is gone: Qt says so just before it calls exit(), every object still there. The
// window shuts down here, as its close would, and the process ends. (Shut down from an atexit
// handler instead, it met the static objects made after the handler already destroyed: the
// measurement tree's icon cache, first painted in the main loop, as the shutdown repainted.)
void EndWithoutDisplay(bool insideTheWatch) {
    if (g_ending || !MainWindowHost::Instance()) return;
    g_ending = true;
    // Registered now, it is the first thing an exit() made during this end runs.
    std::atexit(AtExit);
    if (insideTheWatch) StopTheDisplaysWatch();
    static NoDisplayPrompt noDisplay;
    Ui::Prompt::Install(&noDisplay);
    // A shutdown already under way (an Exit waiting for a device) is not run twice: what it had
    // left to do stays undone, as had the process ended a moment earlier.
    if (MainWindowHost::ShutDownAsTheProcessEnds(QStringLiteral("the display is gone"))) AMMain::ReleaseInstance();
    EndNow();
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_earlierHandler) g_earlierHandler(type, context, text);
    // "(error n). Did the X11 server die?" comes from the main loop's watch on the connection;
    // ": <reason> (code n)" from a call into the X library that found it broken.
    if (text.startsWith(QLatin1String("The X11 connection broke"))) EndWithoutDisplay(text.startsWith(QLatin1String("The X11 connection broke (")));
}

} // namespace

void Arm() {
    static bool armed = false;
    if (armed) return;
    armed = true;
    // A write to the X server's connection after the server has gone fails with an error Qt
    // sees, instead of ending the process by SIGPIPE. A handler, not SIG_IGN: the programs the
    // program starts get the default back.
    struct sigaction brokenPipe{};
    brokenPipe.sa_handler = [](int) {};
    sigemptyset(&brokenPipe.sa_mask);
    ::sigaction(SIGPIPE, &brokenPipe, nullptr);
    g_earlierHandler = qInstallMessageHandler(WatchMessages);
    std::atexit(AtExit);
}

} // namespace ExitUnderTheWindow
