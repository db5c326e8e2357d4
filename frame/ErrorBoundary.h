#pragma once
// The one error boundary at the window's edge. Every entry from the window system (a command,
// a tree or graph event, a timer tick, a dialog's button) runs inside it: an error raised
// inside is logged under the entry's procedure name and shown in the procedure's own box, or
// the general one, and goes no further. Nothing raised travels on into Qt (whose event
// delivery cannot carry it), and what the procedure had not yet touched (the measurement, its
// curves, its file) stays as it was. A boundary inside another reports its own error; the outer
// one then sees none.
//
// As the outermost entry ends, it shows what the settings could not keep of the entry's
// actions where only their scopes ended them (MGlobals::ShowSettingsNotKept).
//
// It needs only the log, the prompt seam and the settings, so a reader's fuzz target can run
// the window's entries through the same boundary.
#include <QString>
#include <QtGlobal>
#include <functional>

namespace ErrorBoundary {

enum class Outcome {
    Done,    // the body returned
    Raised,  // the body raised the program's error (AppError)
    Failed,  // a standard exception escaped the body (a failed allocation, a range check)
};

// What is reported of a caught error: "62, Input past end of file" for the program's errors,
// the exception's text for others.
struct Caught {
    qint32 Number = 0;
    QString Source;
    QString Description;
    QString What() const;
};

// The box a procedure shows for an error it does not handle itself.
using Report = std::function<void(const Caught& error)>;

// The general box: "There was an error in this command (" + what + ")", exclamation icon,
// titled with the program's name.
void GeneralBox(const Caught& error);

// Runs body inside the boundary: the program's errors and standard exceptions are caught;
// anything else is no error of the program and passes (the application's event delivery is
// the last stop for it). A caught error is logged (level 1) as procedure + " error: " +
// what, with its source, and reported through report; while a box of the boundary is up
// (a timer ticking on behind it, a nested entry) a further error is logged only.
Outcome Run(const QString& procedure, const std::function<void()>& body, const Report& report = GeneralBox);
// The same, for an entry whose procedure name costs something to make: it is made only when an
// error is caught.
Outcome RunNamed(const std::function<QString()>& procedure, const std::function<void()>& body,
                 const Report& report = GeneralBox);

// The entry from the window system that the running code belongs to: a number that changes
// with every entry that starts while no other runs, and stays the same for everything that
// happens inside it (the timer ticks and nested entries of its waits, its boxes and dialogs);
// 0 while no entry runs. One action of the user is one such entry, so a fault met again and
// again within one action can be reported to the user once.
quint64 OutermostEntry();

// What waits for the user's action to be over: run as the outermost entry ends, after all it
// showed (its boxes answered, the settings' box among them), in the order asked; at once while
// no entry runs.
void WhenTheActionEnds(std::function<void()> then);

} // namespace ErrorBoundary
