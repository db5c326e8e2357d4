#pragma once
// The program's application object. Its event delivery is the last of the error boundaries:
// every entry of the window system already runs inside its own (ErrorBoundary), and what still
// escapes an event handler (a dialog's control wired straight to its procedure) is caught here,
// logged under the window and control it came from and shown in the general box, instead of
// unwinding through Qt and ending the program.
#include <QApplication>

class KestrovaApplication : public QApplication {
public:
    KestrovaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // "<window class>.<object name>" of an event's receiver, as the log names where it failed.
    static QString EventProcedure(const QObject* receiver);
};
