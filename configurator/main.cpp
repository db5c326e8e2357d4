// KVConfigurator: the configuration program. Starting it loads its window; the main program
// refuses to start while it runs.
#include "AFConfigurator.h"
#include "GroupFocus.h"
#include "MConfigGlobals.h"
#include "MGlobalsSettings.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(MConfigGlobals::ProgramTitle);
    // Tab into a group of options lands on the chosen one, as in the main program.
    Ui::TabIntoGroupsAtTheirChoice();
    MGlobals::KeepWindowsPaintedWhileSettingsWait();
    AFConfigurator window;
    if (!window.Start()) return 0;
    return app.exec();
}
