#include "AMMain.h"
#include "KestrovaApplication.h"
#include "MainWindowHost.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QLocale>
#include <QApplication>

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
    if (AMMain::Start() == AMMain::StartResult::EndProgram) return 0;
    const int rc = app.exec();
    // The window's shutdown has released the hardware, closed the log and removed the crash
    // filter; what is left is the window itself and the running-copy link.
    MainWindowHost::ReleaseMainForm();
    AMMain::ReleaseInstance();
    return rc;
}
