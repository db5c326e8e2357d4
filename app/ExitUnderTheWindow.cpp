#include "ExitUnderTheWindow.h"
#include "AFMain.h"
#include "AMMain.h"
#include "DisplayLoss.h"
#include "MAppGUIDs.h"
#include "MDebug.h"
#include "MainWindowHost.h"
#include <QString>

namespace ExitUnderTheWindow {

namespace {

// The window shut down as a close does, or before the main window the start's own end.
void EndWithoutTheDisplay(const QString& why) {
    if (!MainWindowHost::Instance()) {
        AMMain::EndBeforeTheWindow(why);
    } else if (!MainWindowHost::ShutDownAsTheProcessEnds(why)) {
        // Its shutdown ran already, or runs beneath this and cannot be finished from here.
        MainWindowHost::CloseMeasurementFiles();
    }
}

// The next start finds neither the running-copy lock nor the window's mark.
void LetTheLocksGo() {
    AMMain::ReleaseInstance();
    if (MainWindowHost* host = MainWindowHost::Instance())
        MAppGUIDs::SetWindowProperty(&host->Window(), MainWindowHost::kAppWindowProperty, 0);
}

} // namespace

bool DisplayWentUnderTheShutdown() { return DisplayLoss::WentUnderTheEnd(); }

void Arm() {
    DisplayLoss::Program program;
    program.EndingAlready = [] {
        MainWindowHost* host = MainWindowHost::Instance();
        return host && host->Unloading();
    };
    program.End = EndWithoutTheDisplay;
    // A run under way ends first by the end it offers, its Stop or its Abort (its files those
    // that end leaves), then the window shuts down and the process ends.
    program.EndAfterTheRun = [](const QString& why, std::function<void()> finish) {
        return MainWindowHost::EndAfterTheRun(why, finish);
    };
    // The window and its host are released only by ReleaseMainForm, never by a static destructor.
    program.Running = [] { return MainWindowHost::Instance() != nullptr; };
    program.LetTheLocksGo = LetTheLocksGo;
    program.Unshown = [](const QString& why, const QString& what) {
        MDebug::LogMessage(QStringLiteral("Not shown, ") + why + QStringLiteral(": ") + what, MDebug::Warning);
    };
    DisplayLoss::Arm(std::move(program));
}

} // namespace ExitUnderTheWindow
