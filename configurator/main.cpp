// KVConfigurator: the configuration program. Starting it loads its window; the main program
// refuses to start while it runs.
#include "AFConfigurator.h"
#include "MConfigGlobals.h"
#include "Prompt.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(MConfigGlobals::ProgramTitle);
    AFConfigurator window;
    if (!window.TakeMark()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The System Configuration application is already running."), Ui::Exclamation,
                                     MConfigGlobals::ProgramTitle);
        return 0;
    }
    window.Form_Load();
    window.show();
    return app.exec();
}
