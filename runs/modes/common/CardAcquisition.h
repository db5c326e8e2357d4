#pragma once
// One card acquisition inside a scan: the card started into the current item, then a wait
// that yields to the message loop until the card stops at its preset, the scan's stop flag
// is set, or the time-out passes. The scans of the card-driven modes call it once per point
// instead of writing their own loop, so every scan waits the same bounded way.
#include <QString>
#include <QtGlobal>
#include <functional>

class ModeWindow;

class CardAcquisition {
public:
    enum class Result {
        Done,      // the card stopped by itself (a preset)
        Stopped,   // the stop flag was set (the card was stopped), or the run's end was asked
                   // before it started (RunGuard::EndAsked: it did not start)
        Refused,   // the card did not start
        TimedOut,  // the card ran past the time-out: it was stopped and the wait gave up
    };

    // `who` begins the log lines ("AFMain.StartTRESScan").
    CardAcquisition(ModeWindow& context, QString who);

    // Starts the card and waits. `stopFlag` may be null; a negative time-out never expires.
    Result Run(const bool* stopFlag, qint64 timeoutMs);

    static QString ResultName(Result result);

    // Runs once the card has started, before the wait (a scan that notes the time of the
    // start, signals it outside or shows where it is).
    void SetOnStarted(std::function<void()> onStarted) { m_onStarted = std::move(onStarted); }

private:
    ModeWindow& m_context;
    QString m_who;
    std::function<void()> m_onStarted;
};
