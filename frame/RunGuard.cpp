#include "RunGuard.h"
#include "ErrorBoundary.h"
#include "FocusReturn.h"
#include "FreedMemory.h"

namespace MGlobals {
bool fSystemBusy = false;
}

namespace {
bool g_active = false;
}

std::optional<RunGuard> RunGuard::TryAcquire() {
    if (g_active) return std::nullopt;
    g_active = true;
    const bool previous = MGlobals::fSystemBusy;
    MGlobals::fSystemBusy = true;
    // The run greys the trees and takes the user through its own windows: the focus comes
    // back to where it began once the action that ran it is over.
    Ui::KeepTheFocusPlace();
    return std::optional<RunGuard>(RunGuard(previous));
}

bool RunGuard::IsActive() { return g_active; }

RunGuard::RunGuard(RunGuard&& other) noexcept : m_owns(other.m_owns), m_previousBusy(other.m_previousBusy) {
    other.m_owns = false;
}

RunGuard::~RunGuard() {
    if (!m_owns) return;
    MGlobals::fSystemBusy = m_previousBusy;
    g_active = false;
    // What the run measured and let go (a map's decays are in its file) is not kept from the
    // system until the next run.
    FreedMemory::GiveBack();
    ErrorBoundary::WhenTheActionEnds(&Ui::GiveTheFocusPlaceBack);
}
