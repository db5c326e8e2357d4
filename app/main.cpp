#include "AMMain.h"
#include "ExitUnderTheWindow.h"
#include "KestrovaApplication.h"
#include "MainWindowHost.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QLocale>
#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Its event delivery catches what an event handler lets escape (the last error boundary).
    KestrovaApplication app(argc, argv);
    // A display that goes away while the window runs shuts the window down and ends the process
    // before exit() destroys anything under it.
    ExitUnderTheWindow::Arm();
    QApplication::setApplicationName(VersionInfo::Title());
    // Dates written for the user (the version records) follow the user's own short date form.
    Vb::NumberLocale locale = Vb::Locale();
    locale.ShortDate = Vb::DatePatternFromQt(QLocale::system().dateFormat(QLocale::ShortFormat));
    Vb::SetLocale(locale);
    // The start-up's main-window step is the main window's load.
    AMMain::StartupHooks().LaunchMainForm = MainWindowHost::LaunchMainForm;
    // The window's close, once its shutdown has released the hardware, closed the log and
    // removed the crash filter, ends the process (the shutdown closed the measurement's files
    // before its last line). From the main loop itself, the loop ends and what is left (the
    // window and the running-copy link) is released below. Exit may also come while a box, a
    // dialog or a wait is up beneath it, or before the start-up has reached the main loop: going
    // back into them would run their code on what the shutdown released, and their event loops
    // (or the main loop started after them) would run on without a window. The process then
    // ends there, the running-copy link let go first.
    bool inMainLoop = false;
    MainWindowHost::EndAfterClose = [&inMainLoop] {
        // Without a display, the main loop is not gone back to: the window's end is made here.
        const bool displayGone = ExitUnderTheWindow::DisplayWentUnderTheShutdown();
        if (!displayGone && inMainLoop && QThread::currentThread()->loopLevel() == 1) {
            QCoreApplication::exit(0);
            return;
        }
        AMMain::ReleaseInstance();
        std::fflush(nullptr);
        std::_Exit(displayGone ? 1 : 0);
    };
    switch (AMMain::Start()) {
    case AMMain::StartResult::EndProgram: return 0;
    case AMMain::StartResult::Refused: return 1;
    case AMMain::StartResult::Continue: break;
    }
    inMainLoop = true;
    const int rc = app.exec();
    MainWindowHost::ReleaseMainForm();
    AMMain::ReleaseInstance();
    return rc;
}
