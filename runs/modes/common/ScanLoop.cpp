/*
 * Brackets a host-driven run: Begin takes the run guard, opens a settings step and locks the
 * window's menu, tools and trees. End restores them and releases the guard, and the destructor
 * calls End, so a run that returns early still frees the window. Pause and Wait close the current
 * settings step before waiting on the stop flag.
 */
#include "ScanLoop.h"
#include "MDebug.h"
#include "ModeWindow.h"
#include "WaitUntil.h"

ScanLoop::ScanLoop(ModeWindow& context) : m_context(context) {}

ScanLoop::~ScanLoop() { End(); }

bool ScanLoop::Begin(const QString& statusText) {
    // A second Begin on a loop already running succeeds without touching the window again.
    if (m_guard) return true;
    std::optional<RunGuard> guard = RunGuard::TryAcquire();
    if (!guard) {
        MDebug::LogMessage(QStringLiteral("ScanLoop.Begin: another run is under way, this one does not start"),
                           MDebug::Warning);
        return false;
    }
    m_guard.emplace(std::move(*guard));
    m_steps.emplace();
    // Cleared here so a command left from an earlier run on this loop does not end the new one.
    m_stop = m_abort = m_finish = false;
    m_context.DisableMenuBar();
    m_context.UpdateToolsStart();
    m_context.SetMeasurementTreeEnabled(false);
    m_context.SetHardwareTreeEnabled(false);
    m_context.SetStatusText(statusText, true, QStringLiteral("HIREDLED"));
    return true;
}

void ScanLoop::SetStatus(const QString& text) {
    if (m_guard) m_context.SetStatusText(text, true, QStringLiteral("HIREDLED"));
}

void ScanLoop::End() {
    if (!m_guard) return;
    m_context.SetStatusText(QStringLiteral("Ready"), false, QStringLiteral("HIGREENLED"));
    m_context.UpdateToolsStop();
    m_context.EnableMenuBar();
    m_context.SetMeasurementTreeEnabled(true);
    m_context.SetHardwareTreeEnabled(true);
    m_context.UpdateHardwareTree();
    m_steps.reset();
    m_guard.reset();
}

bool ScanLoop::EndAsked(const char* step) {
    if (!m_guard || !RunGuard::RefusesStart(QStringLiteral("ScanLoop.") + QString::fromLatin1(step))) return false;
    m_stop = true;
    return true;
}

bool ScanLoop::Pause(qint64 ms) {
    if (m_stop || EndAsked("Pause")) return false;
    MGlobals::EndSettingsStep();
    // The condition never holds, so only the stop flag or the time-out ends the wait; TimedOut
    // means the full pause ran.
    return waitUntil([] { return false; }, &m_stop, ms) == WaitResult::TimedOut;
}

WaitResult ScanLoop::Wait(const std::function<bool()>& done, qint64 timeoutMs) {
    if (EndAsked("Wait")) return WaitResult::Stopped;
    MGlobals::EndSettingsStep();
    return waitUntil(done, &m_stop, timeoutMs);
}
