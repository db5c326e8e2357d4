/*
 * Hands out the clock every caller reads: an installed clock while one is set, else the one system
 * clock, whose monotonic time comes from steady_clock.
 */
#include "Clock.h"
#include <QElapsedTimer>
#include <chrono>

namespace {
SystemClock g_system;
Clock* g_current = nullptr;
}

Clock& Clock::Current() { return g_current ? *g_current : g_system; }
void Clock::Install(Clock* clock) { g_current = clock; }

qint64 SystemClock::MonotonicNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

QDateTime SystemClock::Now() const { return QDateTime::currentDateTime(); }
