#include "Clock.h"
#include "WaitUntil.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
class WaitUntilTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::Install(&clock); }
    void TearDown() override { Clock::Install(nullptr); }
    FakeClock clock;
};
} // namespace

TEST_F(WaitUntilTest, ConditionsAlreadyMetReturnAtOnceInPriorityOrder) {
    struct Case { bool ready; bool stop; qint64 timeout; WaitResult expected; };
    const Case cases[] = {
        {true, true, 0, WaitResult::Done},
        {false, true, 0, WaitResult::Stopped},
        {false, false, 0, WaitResult::TimedOut},
    };
    for (const Case& c : cases) {
        int calls = 0;
        bool stop = c.stop;
        EXPECT_EQ(waitUntil([&] { ++calls; return c.ready; }, &stop, c.timeout), c.expected);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(WaitUntilTest, TimesOutOnTheInjectedClockNotOnRealTime) {
    int calls = 0;
    const WaitResult r = waitUntil([&] { ++calls; clock.AdvanceMs(100); return false; }, nullptr, 3000);
    EXPECT_EQ(r, WaitResult::TimedOut);
    // 3 s of clock time passed in steps of 100 ms: one check per step, no busy loop between.
    EXPECT_GE(calls, 30);
    EXPECT_LE(calls, 31);
    EXPECT_GE(clock.MonotonicMs(), 3000);
}

TEST_F(WaitUntilTest, EventsKeepFlowingWhileWaiting) {
    bool stop = false;
    bool ready = false;
    QTimer::singleShot(0, [&] { stop = true; });
    EXPECT_EQ(waitUntil([&] { return ready; }, &stop, -1), WaitResult::Stopped);

    QTimer::singleShot(0, [&] { ready = true; WaitUntil::Wake(); });
    EXPECT_EQ(waitUntil([&] { return ready; }, nullptr, 1000), WaitResult::Done);
}

TEST_F(WaitUntilTest, NoTimeOutWhenNegative) {
    int calls = 0;
    EXPECT_EQ(waitUntil([&] { clock.AdvanceMs(1000000); return ++calls == 5; }, nullptr, -1), WaitResult::Done);
    EXPECT_EQ(calls, 5);
}

TEST_F(WaitUntilTest, NestedWaitsEndIndependently) {
    bool outerReady = false;
    WaitResult inner = WaitResult::Stopped;
    int outerCalls = 0;
    QTimer::singleShot(0, [&] {
        // A wait started from an event handled inside another wait.
        int innerCalls = 0;
        inner = waitUntil([&] { return ++innerCalls == 3; }, nullptr, 5000);
        outerReady = true;
    });
    EXPECT_EQ(waitUntil([&] { ++outerCalls; return outerReady; }, nullptr, -1), WaitResult::Done);
    EXPECT_EQ(inner, WaitResult::Done);
}

TEST_F(WaitUntilTest, APredicateExceptionReachesTheCaller) {
    int calls = 0;
    EXPECT_THROW(waitUntil([&] {
        if (++calls == 3) throw std::runtime_error("card gone");
        return false;
    }, nullptr, -1), std::runtime_error);
    EXPECT_EQ(calls, 3);
    // The next wait is unaffected.
    EXPECT_EQ(waitUntil([&] { return ++calls == 5; }, nullptr, -1), WaitResult::Done);
}

// A polling loop's pass: with nothing happening it sleeps until its short timer, so a loop of
// passes over 60 ms makes a dozen of them, not the hundreds of thousands of a spinning one.
TEST(WaitUntilPause, NothingHappeningSleepsUntilTheTimer) {
    bool over = false;
    QTimer::singleShot(60, [&] { over = true; });
    int passes = 0;
    while (!over && passes < 100000) {
        WaitUntil::Pause();
        ++passes;
    }
    EXPECT_TRUE(over);
    EXPECT_LE(passes, 60 / WaitUntil::PollIntervalMs + 2);
}

// An event (the user's Stop, a timer, serial data) ends the sleep as it comes and is handled
// inside it: a long pause does not hold the loop after it.
TEST(WaitUntilPause, AnEventEndsTheSleepAndIsHandled) {
    struct Case { const char* what; int afterMs; };
    for (const Case c : {Case{"waiting before the pause", -1}, Case{"coming during the pause", 20}}) {
        SCOPED_TRACE(c.what);
        bool handled = false;
        if (c.afterMs < 0) QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
        else QTimer::singleShot(c.afterMs, [&] { handled = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        while (!handled && elapsed.elapsed() < 30000) WaitUntil::Pause(30000);
        EXPECT_TRUE(handled);
        EXPECT_LT(elapsed.elapsed(), 10000);
    }
}
