// KVConfigurator: the configuration program. Starting it loads its window; the main program
// refuses to start while it runs.
#include "AFConfigurator.h"
#include "DesktopKeys.h"
#include "MConfigGlobals.h"
#include "MGlobalsSettings.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(MConfigGlobals::ProgramTitle);
    Ui::UseDesktopKeys();
    MGlobals::KeepWindowsPaintedWhileSettingsWait();
    AFConfigurator window;
    if (!window.Start()) return 0;
    return app.exec();
}
