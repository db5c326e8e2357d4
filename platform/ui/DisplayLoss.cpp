// Compiled on its own, outside the library's batches: the X library's header defines names
// (None, Bool, Status, KeyPress, FocusIn ...) that would change the Qt code batched after it.
#include "DisplayLoss.h"
#include "Prompt.h"
#include "UnshownWindows.h"
#include <QDialog>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace DisplayLoss {

namespace {

Program g_program;
const QString kDisplayGone = QStringLiteral("the display is gone");
// Why the program ends (Unshown's words).
QString g_why;
QtMessageHandler g_earlierHandler = nullptr;
// The end without a display has begun: it runs once, whichever way the loss was learnt.
std::atomic<bool> g_ending{false};
// The display went while the program's own end ran: that end goes on and ends the process.
std::atomic<bool> g_goneUnderTheEnd{false};
Qt::HANDLE g_mainThread = nullptr;
xcb_connection_t* g_connection = nullptr;
Display* g_display = nullptr;
// Qt's watch on the display's connection, a source of the main thread's GLib context: dispatched
// by any event loop that runs (a device's reply waited for in a shutdown), it calls exit() each
// time it finds the connection broken.
GSource* g_qtsWatch = nullptr;

// Every question while the program ends without a display: none can be shown or answered, so
// each is recorded and given the answer that goes no further (Cancel, No, Abort, else OK).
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
        if (g_program.Unshown) g_program.Unshown(g_why, what);
    }
};

bool OnMainThread() { return QThread::currentThreadId() == g_mainThread; }

[[noreturn]] void EndNow() {
    std::fflush(nullptr);
    std::_Exit(1);
}

// The locks let go, from the main thread only (the program's objects are its own).
void LetTheLocksGo() {
    if (OnMainThread() && g_program.LetTheLocksGo) g_program.LetTheLocksGo();
}

// Qt's watch taken out of the context: no loop the end runs dispatches it again. The one being
// dispatched now, where Qt said the connection broke from inside it, is the same source.
void StopQtsWatch() {
    GSource* watch = g_qtsWatch ? g_qtsWatch : g_main_current_source();
    if (watch && !g_source_is_destroyed(watch) &&
        qstrcmp(g_source_get_name(watch), "[Qt] XcbEventSource") == 0)
        g_source_destroy(watch);
}

// A call into the X library that finds the connection broken returns with its error instead of
// ending the process: its I/O error handler returns, and (libX11 1.7 and later) the exit handler
// that would follow a returning handler with exit() does nothing.
void IgnoreXlibsExit(Display*, void*) {}
void IgnoreXlibsExitHandler() {
    if (!g_display) return;
    using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
    if (const auto set = reinterpret_cast<SetExitHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler")))
        set(g_display, IgnoreXlibsExit, nullptr);
}

// A request made of the X library after the connection broke stays in its output buffer, which a
// broken connection never flushes, until one no longer fits and is written through a null
// pointer. Each is dropped as soon as it is made (the function runs after every request). The
// last request's place stays as it was, past the buffer's start, so no later one is taken for
// its continuation.
int DropTheRequest(Display* display) {
    display->bufptr = display->buffer;
    return 0;
}

// From now on the display's loss is nobody's reason to end the process but this end's, and no
// window is made or shown: the boxes and dialogs are answered unshown, every other window stays
// unshown (a please-wait or progress window of a run that winds down, a window the end shows),
// and whatever still reaches the X library goes nowhere.
// Every question from now on is answered unshown: nobody is there to answer it.
void AnswerUnshown(const QString& why) {
    g_why = why;
    static NoDisplayPrompt noDisplay;
    Ui::Prompt::Install(&noDisplay);
}

// The display's loss quieted once, also where it comes during a signal's end.
bool g_displayQuiet = false;

void QuietTheDisplay() {
    g_displayQuiet = true;
    StopQtsWatch();
    XSetIOErrorHandler([](Display*) -> int { return 0; });
    IgnoreXlibsExitHandler();
    if (g_display) XSetAfterFunction(g_display, DropTheRequest);
    AnswerUnshown(kDisplayGone);
    if (!UnshownWindows::Holding()) new UnshownWindows(qApp);
}

// The program's end, once, for `why`: where it may return (the caller goes on), a run under way
// ends first by its own end and the rest follows once it has wound down.
void EndTheProgram(const QString& why, bool mayReturn) {
    g_ending = true;
    if (mayReturn && g_program.EndAfterTheRun && g_program.EndAfterTheRun(why, [] {
            LetTheLocksGo();
            EndNow();
        }))
        return;
    if (g_program.End) g_program.End(why);
    LetTheLocksGo();
    EndNow();
}

// The display is gone: the program ends here, its end run whole once, before anything else (Qt's
// watch, Xlib) calls exit(), which destroys the static objects under windows that still run.
// (Ended from an atexit handler instead, the main program met the static objects made after the
// handler already destroyed: the measurement tree's icon cache, first painted in the main loop,
// as its shutdown repainted.) `mayReturn`: the caller goes on if this returns; where the
// program's own end runs already, it is left to finish and end the process.
void DisplayGone(bool mayReturn) {
    if (!OnMainThread()) return;
    if (g_ending) {
        // A signal's end runs: it goes on without the display.
        if (!g_displayQuiet) QuietTheDisplay();
        return;
    }
    QuietTheDisplay();
    if (mayReturn && g_program.EndingAlready && g_program.EndingAlready()) {
        g_goneUnderTheEnd = true;
        return;
    }
    EndTheProgram(kDisplayGone, mayReturn);
}

// ---- The signals that ask the process to end.

// The pipe the handler writes each signal's number to; the main thread reads it.
int g_signalPipe[2] = {-1, -1};

// Only what a signal handler may do: one write to the pipe.
void OnEndSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

QString SignalName(int signal) {
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    case SIGINT: return QStringLiteral("SIGINT");
    default: return QStringLiteral("signal ") + QString::number(signal);
    }
}

// On the main thread, from whichever event loop runs (a box's, a run's wait): the end the
// display's loss takes, with the display still there. Where the program's own end runs already,
// it goes on and ends the process; a second signal during the end changes nothing.
void EndSignalled(int signal) {
    if (!OnMainThread() || g_ending) return;
    const QString why = SignalName(signal) + QStringLiteral(" came");
    if (g_program.EndingAlready && g_program.EndingAlready()) return;
    AnswerUnshown(why);
    EndTheProgram(why, true);
}

void WatchTheSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        while (::read(g_signalPipe[0], &number, 1) == 1) EndSignalled(number);
    });
    struct sigaction ending{};
    ending.sa_handler = OnEndSignal;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &ending, nullptr);
}

// Any other exit() while the program still runs, or one made during the end above: exit()
// destroys the static objects the program's code uses, so nothing of it may run any more, nor
// may their destruction go on under it. Another thread's exit() during the end waits for the
// end, which ends the process; on the main thread the locks are let go and it ends.
void AtExit() {
    if (!g_ending && !(g_program.Running && g_program.Running())) return;   // the ordinary end
    if (g_ending && !OnMainThread())
        for (;;) ::pause();
    LetTheLocksGo();
    EndNow();
}

// The program's own watch on the connection, ahead of Qt's (a higher priority): a loop that
// finds it broken dispatches this alone, and the end runs before Qt's watch could call exit().
gboolean WatchPrepare(GSource*, gint* timeout) {
    *timeout = -1;
    return xcb_connection_has_error(g_connection) != 0;
}
gboolean WatchCheck(GSource*) { return xcb_connection_has_error(g_connection) != 0; }
gboolean WatchDispatch(GSource*, GSourceFunc, gpointer) {
    DisplayGone(true);
    return G_SOURCE_REMOVE;
}
GSourceFuncs g_watchFuncs = {WatchPrepare, WatchCheck, WatchDispatch, nullptr, nullptr, nullptr};

// Qt's watch dispatched only while the connection holds: it can be found ready for the events
// queued before the connection broke and find it broken once dispatched, where it would call
// exit() at once. Checked again just before Qt's dispatch, the loss is the program's to end, and
// a run under way can end by its own end first.
GSourceFuncs g_qtsFuncs;
GSourceFuncs g_guardedFuncs;
gboolean GuardedDispatch(GSource* source, GSourceFunc callback, gpointer data) {
    if (xcb_connection_has_error(g_connection) != 0) {
        DisplayGone(true);
        // Qt's watch is out of the context by now; where the end returned, the loop goes on.
        return G_SOURCE_CONTINUE;
    }
    return g_qtsFuncs.dispatch(source, callback, data);
}
void GuardQtsWatch(GSource* watch) {
    if (!watch->source_funcs || !watch->source_funcs->dispatch) return;
    g_qtsFuncs = *watch->source_funcs;
    g_guardedFuncs = g_qtsFuncs;
    g_guardedFuncs.dispatch = GuardedDispatch;
    watch->source_funcs = &g_guardedFuncs;
}

// Qt's watch, among the sources of the main thread's context, by the name Qt gives it.
GSource* FindQtsWatch(GMainContext* context) {
    // Ids are handed out in turn: one attached now is past every source already there.
    GSource* probe = g_idle_source_new();
    const guint past = g_source_attach(probe, context);
    g_source_destroy(probe);
    g_source_unref(probe);
    for (guint id = 1; id < past; ++id)
        if (GSource* source = g_main_context_find_source_by_id(context, id);
            source && qstrcmp(g_source_get_name(source), "[Qt] XcbEventSource") == 0)
            return g_source_ref(source);
    return nullptr;
}

void WatchTheDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    g_connection = x11->connection();
    g_display = x11->display();
    // A call into the X library that finds the connection broken: the end runs there, as it
    // would from the watch (Qt's handler would print and call exit()). Where it returns (the
    // program's own end runs, or this end runs already), so does the call, with its error.
    XSetIOErrorHandler([](Display*) -> int {
        DisplayGone(true);
        return 0;
    });
    IgnoreXlibsExitHandler();
    for (GMainContext* context : {g_main_context_default(), g_main_context_get_thread_default()}) {
        if (!context || g_qtsWatch) continue;
        g_qtsWatch = FindQtsWatch(context);
        if (!g_qtsWatch) continue;
        GuardQtsWatch(g_qtsWatch);
        GSource* own = g_source_new(&g_watchFuncs, sizeof(GSource));
        g_source_set_name(own, "[Kestrova] display watch");
        g_source_set_priority(own, G_PRIORITY_HIGH);
        g_source_attach(own, context);
        g_source_unref(own);
    }
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_earlierHandler) g_earlierHandler(type, context, text);
    // "(error n). Did the X11 server die?" comes from Qt's watch on the connection, ": <reason>
    // (code n)" from a call into the X library that found it broken; either calls exit() next.
    if (text.startsWith(QLatin1String("The X11 connection broke"))) DisplayGone(false);
}

} // namespace

bool WentUnderTheEnd() { return g_goneUnderTheEnd; }

void Arm(Program program) {
    static bool armed = false;
    if (armed) return;
    armed = true;
    g_program = std::move(program);
    g_mainThread = QThread::currentThreadId();
    // A write to the X server's connection after the server has gone fails with an error Qt
    // sees, instead of ending the process by SIGPIPE. A handler, not SIG_IGN: the programs the
    // program starts get the default back.
    struct sigaction brokenPipe{};
    brokenPipe.sa_handler = [](int) {};
    sigemptyset(&brokenPipe.sa_mask);
    ::sigaction(SIGPIPE, &brokenPipe, nullptr);
    g_earlierHandler = qInstallMessageHandler(WatchMessages);
    std::atexit(AtExit);
    WatchTheDisplay();
    WatchTheSignals();
}

} // namespace DisplayLoss
