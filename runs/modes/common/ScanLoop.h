#pragma once
// The bracket every host-driven run shares: the run guard (one run at a time, the program
// busy), the menu bar's lock, the run's tool states, the trees disabled and the acquiring
// status text; and at the end the tools, trees, "Ready" and a refreshed hardware tree, however
// the run ends. The Stop, Abort and Finish commands set its flags; the run's waits end on any
// of them. While it runs, the settings it writes are held in steps (MGlobals::SettingsSteps):
// a step ends where the card starts, where the run waits for its instruments to count (Wait)
// or pauses, and at the run's end, so each step is one write of the settings whatever it sets.
#include "MGlobalsSettings.h"
#include "RunGuard.h"
#include <QString>
#include <QtGlobal>
#include "WaitUntil.h"
#include <functional>
#include <optional>

class ModeWindow;

class ScanLoop {
public:
    explicit ScanLoop(ModeWindow& context);
    ~ScanLoop();
    ScanLoop(const ScanLoop&) = delete;
    ScanLoop& operator=(const ScanLoop&) = delete;

    // Begins the run: False (and nothing changed) while another run holds the guard.
    bool Begin(const QString& statusText = QStringLiteral("Acquiring data ..."));
    // Ends the run; the destructor ends one still running. A second call does nothing.
    void End();
    bool Running() const { return m_guard.has_value(); }

    // The status text while the run goes on (a scan says where it is).
    void SetStatus(const QString& text);

    // The commands. Each also ends the run's waits.
    void RequestStop() { m_stop = true; }
    void RequestAbort() { m_abort = m_stop = true; }
    void RequestFinish() { m_finish = m_stop = true; }
    // A stop is requested too once the run's end was asked (RunGuard::EndAsked), however
    // it was taken.
    bool StopRequested() const { return m_stop || (m_guard && RunGuard::EndAsked()); }
    bool AbortRequested() const { return m_abort; }
    bool FinishRequested() const { return m_finish; }
    // What a wait watches: set by any of the three commands.
    const bool* StopFlag() const { return &m_stop; }

    // Waits `ms` on the program's clock, yielding; False when a command ended it early.
    bool Pause(qint64 ms);
    // The run's instruments count (a point's gate, a rate meter's refresh): what the step set
    // is written first, then the wait until `done`, a command or the time-out (negative: none).
    WaitResult Wait(const std::function<bool()>& done, qint64 timeoutMs);
    // Neither waits once the run's end was asked (RunGuard::RefusesStart): Pause answers
    // False, Wait Stopped, and the stop is requested.

private:
    // True when the run's end was asked: the stop is then requested.
    bool EndAsked(const char* step);

    ModeWindow& m_context;
    std::optional<RunGuard> m_guard;
    std::optional<MGlobals::SettingsSteps> m_steps;
    bool m_stop = false, m_abort = false, m_finish = false;
};
