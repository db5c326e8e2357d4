#pragma once
// The program's application object. Its event delivery is the last of the error boundaries:
// every entry of the window system already runs inside its own (ErrorBoundary), and what still
// escapes an event handler (a dialog's control wired straight to its procedure) is caught here,
// logged under the window and control it came from and shown in the general box, instead of
// unwinding through Qt and ending the program.
#include <QApplication>
#include <functional>

class KestrovaApplication : public QApplication {
public:
    KestrovaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // A window whose every entry of the user's (a click, a key, a wheel turn or its close, in it
    // or in a list it pops up) is one action of the settings (MGlobals::OneSettingsWrite): what the entry sets,
    // however many drives it moves and records, is written once as the entry ends, or before a
    // box it opens. The instrument's windows are such windows, each for as long as it lives, so
    // that no button of theirs, present or to come, writes the settings value by value.
    static void TakeEntriesAsActions(QWidget* window);
    static bool EntriesAreActions(const QObject* receiver);
    // The delivery notify makes of an event: deliver, as one action where the receiver lies in
    // such a window.
    static bool Deliver(const QObject* receiver, const std::function<bool()>& deliver);

    // "<window class>.<object name>" of an event's receiver, as the log names where it failed.
    static QString EventProcedure(const QObject* receiver);
};
