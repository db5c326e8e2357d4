#pragma once
// Long waits never spin: waitUntil runs a local event loop (so timers, serial data and the
// user's Stop button keep working) and checks its condition whenever a short timer fires or
// someone calls WaitUntil::Wake() (a signal handler that knows the condition may have changed).
// The time-out is measured on Clock::Current(), so tests drive it with a FakeClock.
#include <QtGlobal>
#include <functional>

enum class WaitResult { Done, Stopped, TimedOut };

// Done as soon as predicate() is true; Stopped when *stopFlag becomes true (stopFlag may be
// null); TimedOut when timeoutMs milliseconds have passed on the clock (a negative time-out
// never expires). The conditions are checked in that order, first before any waiting.
// An exception thrown by the predicate ends the wait and reaches the caller.
WaitResult waitUntil(std::function<bool()> predicate, const bool* stopFlag, qint64 timeoutMs);

namespace WaitUntil {
// Makes every running wait check its condition now instead of at the next timer tick.
void Wake();
// How often a wait looks at its condition when nothing wakes it.
inline constexpr int PollIntervalMs = 5;
// One pass of a loop that polls a card, a motor or a peer: handles the events waiting (the
// user's Stop, timers, serial data) and, when there are none, sleeps until the next one comes
// or maxMs pass. A loop calling it never holds a core, however fast its own pass is; a loop
// that posts events of its own on every pass (a redraw) wakes itself, so it redraws on a timer.
void Pause(int maxMs = PollIntervalMs);
}
