#include "RunEnding.h"
#include "RunGuard.h"
#include "ToolBarModel.h"
#include <utility>

namespace {
std::function<void()> g_ownEnd;
}

RunEnding::Road RunEnding::Offered(const ToolBarModel& bar) {
    const Band* band = bar.FindBand(QString::fromLatin1(AbortBand));
    return band && band->Visible() ? Road::Abort : Road::Stop;
}

Tool* RunEnding::ToolOf(const ToolBarModel& bar, Road road) {
    return bar.FindTool(road == Road::Abort ? QStringLiteral("Abort") : QStringLiteral("Stop"));
}

RunEnding::OwnEnd::OwnEnd(std::function<void()> end) : m_previous(std::exchange(g_ownEnd, std::move(end))) {}

RunEnding::OwnEnd::~OwnEnd() { g_ownEnd = std::move(m_previous); }

bool RunEnding::TakeOwnEnd() {
    if (!g_ownEnd) return false;
    // The end taken, as every run's end is: no acquisition of the run starts after it.
    RunGuard::AskEnd();
    // Copied: the end may let the run finish, and the run's end forget this one, before it returns.
    const std::function<void()> end = g_ownEnd;
    end();
    return true;
}
