// KVConfigurator: the configuration program. Starting it loads its window; the main program
// refuses to start while it runs.
#include "AFConfigurator.h"
#include "DesktopKeys.h"
#include "DisplayLoss.h"
#include "MAppGUIDs.h"
#include "MConfigGlobals.h"
#include "MGlobalsSettings.h"
#include <QApplication>
#include <QScopeGuard>

namespace {

// The window while main() holds it: its mark keeps the main program from starting.
AFConfigurator* g_window = nullptr;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(MConfigGlobals::ProgramTitle);
    // The keys do what the window shows, as in the main program: a field reached by a key
    // selects its text, Return presses the focused button, Tab into a group lands on its choice.
    Ui::UseDesktopKeys();
    MGlobals::KeepWindowsPaintedWhileSettingsWait();
    // A display that goes away under the window, or a signal that asks the process to end
    // (SIGTERM, SIGHUP, SIGINT), or any other exit() while it stands, ends the program before
    // exit() destroys anything under it, with code 1: what the pages hold goes
    // unwritten, as Cancel lets it go (only OK writes), and the window's mark is let go, so the
    // next start of either program finds none.
    DisplayLoss::Program end;
    end.Running = [] { return g_window != nullptr; };
    end.LetTheLocksGo = [] {
        if (g_window) MAppGUIDs::SetWindowProperty(g_window, MAppGUIDs::ConfigAppProperty, 0);
    };
    end.Unshown = [](const QString& why, const QString& what) {
        qWarning("%s: not shown, %s: %s", qPrintable(MConfigGlobals::ProgramTitle), qPrintable(why), qPrintable(what));
    };
    DisplayLoss::Arm(std::move(end));
    AFConfigurator window;
    g_window = &window;
    const auto released = qScopeGuard([] { g_window = nullptr; });
    // A start refused for a fault (something in the way of its mark, settings it cannot keep
    // aside) fails; another configurator already running is no fault.
    if (!window.Start()) return window.AnotherHoldsTheMark() ? 0 : 1;
    return app.exec();
}
