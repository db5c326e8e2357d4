#pragma once
// A program's display going away under it. Qt's platform plugin calls exit() when the connection
// to the X server breaks (from its watch on the connection in the event loop, and from the X
// library's error handler), with the program still running. exit() destroys the static objects
// in the reverse order of their making, under windows that still run, and lets no lock of theirs
// go. Armed, the program's own end runs first, whichever way the loss is learnt (a watch on the
// connection ahead of Qt's in every event loop; a call into the X library; Qt's words that the
// connection broke), and runs whole once: Qt's watch is taken out of the event loop and the X
// library's end turned into an error, so no loop the end runs calls exit() again, and every box
// or dialog is answered unshown (the answer that goes no further), so none waits for a user no
// display can reach. The program's locks are then let go and the process ends with code 1. Any
// other exit() while the program runs ends the process at once, its locks let go; another
// thread's exit() during the end waits for it.
//
// A signal that asks the process to end (SIGTERM from a service manager or a session's end,
// SIGHUP, SIGINT) takes the same end: the handler only writes the signal to a pipe, which the
// main thread's event loop reads, and the program's end runs from there, its boxes answered
// unshown as nobody waits to answer them.
//
// Nothing here knows a window: each program says what its end does (the main program shuts its
// window down; KVConfigurator, whose changes are only written by its OK, lets its mark go).
#include <QString>
#include <functional>

namespace DisplayLoss {

struct Program {
    // The program's own end runs already (its window closing) and finishes by itself: the loss is
    // only noted (WentUnderTheEnd) and the caller goes on. Asked only where the loss is learnt at
    // a point that may be gone back to. Unset: never.
    std::function<bool()> EndingAlready;
    // The program's end without its display, or by a signal, on the main thread, once; `why`
    // says which ("the display is gone", "SIGTERM came"). Unset: nothing beyond letting the
    // locks go.
    std::function<void(const QString& why)> End;
    // A run under way is first ended by the end it offers (its Stop, or its Abort without the
    // question), the end (`End` and what follows it) then run by `finish` once the run is over:
    // true where the program took its end over so, and the caller goes back to the run meanwhile.
    // Asked only where the loss is learnt at a point that may be gone back to. Unset or false:
    // `End` at once.
    std::function<bool(const QString& why, std::function<void()> finish)> EndAfterTheRun;
    // The program still runs (its window is there): an exit() now must not destroy anything
    // under it.
    std::function<bool()> Running;
    // What the next start looks for, let go: after the end, and wherever the process must end
    // before its end could run. On the main thread only.
    std::function<void()> LetTheLocksGo;
    // A box or dialog answered without being shown, for the program's record: why the program
    // ends, and what was not shown.
    std::function<void(const QString& why, const QString& what)> Unshown;
};

// Watches the display's connection and Qt's messages for it broken, and the signals that ask the
// process to end, keeps a broken pipe from ending the process by its signal, and registers the
// end with atexit. Once, with the application made.
void Arm(Program program);
// The display went while the program's own end ran (that end then ends the process).
bool WentUnderTheEnd();

} // namespace DisplayLoss
