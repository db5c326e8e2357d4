#include "RunGuard.h"
#include "ErrorBoundary.h"
#include "FocusReturn.h"
#include "FreedMemory.h"
#include "MDebug.h"

namespace MGlobals {
bool fSystemBusy = false;
}

namespace {
bool g_active = false;
bool g_endAsked = false;
}

std::optional<RunGuard> RunGuard::TryAcquire() {
    if (g_active) return std::nullopt;
    g_active = true;
    g_endAsked = false;
    const bool previous = MGlobals::fSystemBusy;
    MGlobals::fSystemBusy = true;
    // The run greys the trees and takes the user through its own windows: the focus comes
    // back to where it began once the action that ran it is over.
    Ui::KeepTheFocusPlace();
    return std::optional<RunGuard>(RunGuard(previous));
}

bool RunGuard::IsActive() { return g_active; }

void RunGuard::AskEnd() {
    if (g_active) g_endAsked = true;
}

bool RunGuard::EndAsked() { return g_active && g_endAsked; }

bool RunGuard::RefusesStart(const QString& who) {
    if (!EndAsked()) return false;
    MDebug::LogMessage(who + QStringLiteral(": the run's end was asked, no acquisition starts"), MDebug::Information);
    return true;
}

RunGuard::RunGuard(RunGuard&& other) noexcept : m_owns(other.m_owns), m_previousBusy(other.m_previousBusy) {
    other.m_owns = false;
}

RunGuard::~RunGuard() {
    if (!m_owns) return;
    MGlobals::fSystemBusy = m_previousBusy;
    g_active = false;
    g_endAsked = false;
    // What the run measured and let go (a map's decays are in its file) is not kept from the
    // system until the next run.
    FreedMemory::GiveBack();
    ErrorBoundary::WhenTheActionEnds(&Ui::GiveTheFocusPlaceBack);
}
