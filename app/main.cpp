#include "AMMain.h"
#include "KestrovaApplication.h"
#include "MainWindowHost.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QLocale>
#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Its event delivery catches what an event handler lets escape (the last error boundary).
    KestrovaApplication app(argc, argv);
    QApplication::setApplicationName(VersionInfo::Title());
    // Dates written for the user (the version records) follow the user's own short date form.
    Vb::NumberLocale locale = Vb::Locale();
    locale.ShortDate = Vb::DatePatternFromQt(QLocale::system().dateFormat(QLocale::ShortFormat));
    Vb::SetLocale(locale);
    // The start-up's main-window step is the main window's load.
    AMMain::StartupHooks().LaunchMainForm = MainWindowHost::LaunchMainForm;
    // The window's close, once its shutdown has released the hardware, closed the log and
    // removed the crash filter, ends the process there and then, with the running-copy link let
    // go: Exit may come while a box, a dialog or a wait is up (the start-up's among them), and
    // going back into them would run their callers on what the shutdown released, or leave
    // their event loops, or the start-up's main loop, running without a window.
    MainWindowHost::EndAfterClose = [] {
        AMMain::ReleaseInstance();
        std::fflush(nullptr);
        std::_Exit(0);
    };
    if (AMMain::Start() == AMMain::StartResult::EndProgram) return 0;
    const int rc = app.exec();
    MainWindowHost::ReleaseMainForm();
    AMMain::ReleaseInstance();
    return rc;
}
