#pragma once
// A run (measurement, scan, calibration) holds a RunGuard for its whole life: it sets the
// program's busy flag and puts it back when the run ends however it ends. Only one run at a
// time: entry points ask TryAcquire and refuse when it comes back empty. At a run's end the
// memory it freed goes back to the system. The main window's focus place as the run begins
// (the tree it was started from) has the focus again, the window activated, once the user's
// action that ran it is over, its end box answered (Ui::KeepTheFocusPlace).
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
