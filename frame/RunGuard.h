#pragma once
// A run (measurement, scan, calibration) holds a RunGuard for its whole life: it sets the
// program's busy flag and puts it back when the run ends however it ends. Only one run at a
// time: entry points ask TryAcquire and refuse when it comes back empty. At a run's end the
// memory it freed goes back to the system. The main window's focus place as the run begins
// (the tree it was started from) has the focus again, the window activated, once the user's
// action that ran it is over, its end box answered (Ui::KeepTheFocusPlace).
//
// The guard also carries whether the run's end was asked (the user's Stop where it ends the run,
// a confirmed Abort, the program's end). From then on no acquisition of that run starts: the
// one place each kind of acquisition starts asks RefusesStart. An end is often taken inside a
// wait the run is in (a device move, a box), so the step after it need not look at the run's
// own flags to stop there. The mark goes with the guard.
#include <QString>
#include <optional>

namespace MGlobals {
// True while the program is busy with a run (or a dialog that set it); commands refuse then.
extern bool fSystemBusy;
}

class RunGuard {
public:
    // Empty while another run holds a guard.
    static std::optional<RunGuard> TryAcquire();
    static bool IsActive();

    // The run under way is to end: no acquisition of it starts any more. Without a run it does
    // nothing (there is nothing to end).
    static void AskEnd();
    // True from AskEnd until the run's guard goes.
    static bool EndAsked();
    // Asked where an acquisition starts: True when the run's end was asked, with one line in
    // the log that says so (`who` begins it); the caller then starts nothing and ends its step
    // as the run's end would.
    static bool RefusesStart(const QString& who);

    RunGuard(RunGuard&& other) noexcept;
    RunGuard& operator=(RunGuard&&) = delete;
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard();

private:
    explicit RunGuard(bool previousBusy) : m_owns(true), m_previousBusy(previousBusy) {}
    bool m_owns;
    bool m_previousBusy;
};
