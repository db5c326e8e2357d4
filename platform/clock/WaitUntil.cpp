#include "WaitUntil.h"
#include "Clock.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

// One running wait; waits nest when an event handled inside one starts another.
struct ActiveWait {
    std::function<void()> Check;
};
std::vector<ActiveWait*> g_waits;

} // namespace

namespace WaitUntil {
void Wake() {
    // Queued, so the checks run from the waits' own loops and never inside the caller.
    for (ActiveWait* wait : g_waits) {
        QTimer::singleShot(0, [wait] {
            for (ActiveWait* w : g_waits)
                if (w == wait) { w->Check(); return; }
        });
    }
}

void Pause(int maxMs) {
    // The timer only has to exist: its expiry is the event that ends the sleep when nothing
    // else comes first.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::max(0, maxMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
} // namespace WaitUntil

WaitResult waitUntil(std::function<bool()> predicate, const bool* stopFlag, qint64 timeoutMs) {
    const qint64 start = Clock::Current().MonotonicNs();
    auto evaluate = [&]() -> std::optional<WaitResult> {
        if (predicate && predicate()) return WaitResult::Done;
        if (stopFlag && *stopFlag) return WaitResult::Stopped;
        if (timeoutMs >= 0 && Clock::Current().MonotonicNs() - start >= timeoutMs * 1000000) return WaitResult::TimedOut;
        return std::nullopt;
    };
    if (auto r = evaluate()) return *r;

    QEventLoop loop;
    std::optional<WaitResult> result;
    std::exception_ptr error;
    bool finished = false;
    ActiveWait self;
    self.Check = [&] {
        if (finished) return;
        try {
            result = evaluate();
        } catch (...) {
            error = std::current_exception();
        }
        if (result || error) {
            finished = true;
            loop.exit(0);
        }
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(WaitUntil::PollIntervalMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { self.Check(); });
    g_waits.push_back(&self);
    tick.start();
    loop.exec();
    tick.stop();
    std::erase(g_waits, &self);
    if (error) std::rethrow_exception(error);
    return result.value_or(WaitResult::Stopped);
}
