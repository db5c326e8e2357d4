// The call record and the injected failures every simulated card library keeps for tests.
#include "SimCallLog.h"
#include <gtest/gtest.h>

// A null argument string records the bare routine name, while an empty literal records name(), so
// QString() and QStringLiteral("") are kept apart. Every call without an injected failure returns
// 0.
TEST(SimCallRecorder, RecordsEachCallWithItsArguments) {
    struct Case { QString routine, args, entry; };
    const Case cases[] = {
        {QStringLiteral("ResetCard"), QString(), QStringLiteral("ResetCard")},
        {QStringLiteral("SetMode"), QStringLiteral("1,0,0"), QStringLiteral("SetMode(1,0,0)")},
        // Empty arguments are still a call with arguments.
        {QStringLiteral("LeaveMca3"), QStringLiteral(""), QStringLiteral("LeaveMca3()")},
    };
    SimCallRecorder recorder;
    QStringList expected;
    for (const Case& c : cases) {
        EXPECT_EQ(recorder.Call(c.routine, c.args), 0);
        expected << c.entry;
    }
    EXPECT_EQ(recorder.Calls(), expected);
    recorder.Clear();
    EXPECT_TRUE(recorder.Calls().isEmpty());
}

// The two FailNext calls on GetGroup leave only -7, so injected codes are not queued. Each code is
// given to one call of its routine, and the call after it returns 0 again. SetPreset, which was
// never injected, is untouched.
TEST(SimCallRecorder, AnInjectedCodeFailsTheNextCallOfThatRoutineOnly) {
    SimCallRecorder recorder;
    recorder.FailNext(QStringLiteral("SetAcquire"), -1);
    recorder.FailNext(QStringLiteral("GetGroup"), -100);
    recorder.FailNext(QStringLiteral("GetGroup"), -7);   // the later setting wins
    EXPECT_EQ(recorder.Call(QStringLiteral("SetPreset"), QStringLiteral("1")), 0);
    EXPECT_EQ(recorder.Call(QStringLiteral("SetAcquire"), QStringLiteral("1")), -1);
    EXPECT_EQ(recorder.Call(QStringLiteral("SetAcquire"), QStringLiteral("1")), 0);
    EXPECT_EQ(recorder.Call(QStringLiteral("GetGroup")), -7);
    EXPECT_EQ(recorder.Call(QStringLiteral("GetGroup")), 0);
    // A failing call is recorded like any other.
    EXPECT_EQ(recorder.Calls().count(QStringLiteral("SetAcquire(1)")), 2);
}

// With full = JournalEntries + JournalEntries / 4, adding full - 1 entries keeps every one of
// them. The full-th Add trims the journal back to JournalEntries by dropping the oldest full -
// JournalEntries entries. For a journal of 1000, full is 1250 and the front becomes "250".
TEST(SimCallLog, ALongRunKeepsTheNewestEntries) {
    SimCallLog log;
    // The journal grows a quarter past its size before it drops the oldest.
    const qint32 full = qint32(Sim::JournalEntries + Sim::JournalEntries / 4);
    for (qint32 i = 0; i < full - 1; ++i) log.Add(QString::number(i));
    ASSERT_EQ(log.Entries().size(), full - 1);
    EXPECT_EQ(log.Entries().front(), QStringLiteral("0"));
    log.Add(QStringLiteral("next"));
    ASSERT_EQ(log.Entries().size(), Sim::JournalEntries);
    EXPECT_EQ(log.Entries().front(), QString::number(full - Sim::JournalEntries));
    EXPECT_EQ(log.Entries().back(), QStringLiteral("next"));
}

// Take hands a value out only under the key it was Set with, and it removes the value. A second
// Take of START therefore finds nothing, just as a Take of STOP does.
TEST(SimNextCall, AValueIsGivenOutOnce) {
    struct Failure { qint32 ErrorClass = 0, Micro = 0; };
    SimNextCall<Failure> next;
    EXPECT_FALSE(next.Take(QStringLiteral("START")).has_value());
    next.Set(QStringLiteral("START"), Failure{2, 6});
    EXPECT_FALSE(next.Take(QStringLiteral("STOP")).has_value());
    const std::optional<Failure> taken = next.Take(QStringLiteral("START"));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->ErrorClass, 2);
    EXPECT_EQ(taken->Micro, 6);
    EXPECT_FALSE(next.Take(QStringLiteral("START")).has_value());
}
