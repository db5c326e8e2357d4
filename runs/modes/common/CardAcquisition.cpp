#include "CardAcquisition.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "CardDrivenMode.h"
#include "ModeWindow.h"
#include "RunGuard.h"
#include "WaitUntil.h"

CardAcquisition::CardAcquisition(ModeWindow& context, QString who) : m_context(context), m_who(std::move(who)) {}

QString CardAcquisition::ResultName(Result result) {
    switch (result) {
    case Result::Done: return QStringLiteral("done");
    case Result::Stopped: return QStringLiteral("stopped");
    case Result::Refused: return QStringLiteral("refused");
    case Result::TimedOut: return QStringLiteral("timed out");
    }
    return QString();
}

CardAcquisition::Result CardAcquisition::Run(const bool* stopFlag, qint64 timeoutMs) {
    if (stopFlag && *stopFlag) return Result::Stopped;
    // The run's end was asked in the step before (a move, a wait): the acquisition ends as the
    // end that was asked, never as a card that refused.
    if (RunGuard::RefusesStart(m_who)) return Result::Stopped;
    if (!CardDrivenMode::StartDAQCard(m_context)) {
        MDebug::LogMessage(m_who + QStringLiteral(": the card did not start"), MDebug::Warning);
        return Result::Refused;
    }
    if (m_onStarted) m_onStarted();
    // The step that led to this acquisition is whole once the card counts: within a run, what
    // it set is one write, in the file while the card counts (MGlobals::SettingsSteps).
    MGlobals::EndSettingsStep();
    const WaitResult waited = waitUntil([this] { return !m_context.CardRunning(); }, stopFlag, timeoutMs);
    switch (waited) {
    case WaitResult::Done:
        return Result::Done;
    case WaitResult::Stopped:
        m_context.StopDAQCard();
        return Result::Stopped;
    case WaitResult::TimedOut:
        MDebug::LogMessage(m_who + QStringLiteral(": the acquisition did not end within ") + QString::number(timeoutMs) +
                               QStringLiteral(" ms, stopping the card"),
                           MDebug::Warning);
        m_context.StopDAQCard();
        return Result::TimedOut;
    }
    return Result::Done;
}
