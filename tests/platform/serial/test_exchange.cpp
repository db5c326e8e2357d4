#include "Exchange.h"
#include "ReplyTimeout.h"
#include "LinkPairs.h"
#include "TestMain.h"
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Serial;
using namespace SerialTest;

namespace {

struct ExchangeCase {
    const char* Name;
    QByteArray Send;
    qint64 ExpectedLength;
    std::optional<char> Terminator;
    qint64 MaxLength;
    qint64 TimeoutMs;
    ScriptedDevice::Chunks Reply;     // (delay ms, bytes) once the device has the request
    ExchangeStatus Status;
    QByteArray Got;
    QByteArray LeftUnread;            // still on the line after the exchange
};

const ExchangeCase kCases[] = {
    {"LengthInOneChunk", "\x2A", 3, {}, 16, 500, {{0, "abc"}}, ExchangeStatus::Complete, "abc", ""},
    {"LengthInSlowChunks", "\x2A", 3, {}, 16, 1000, {{20, "a"}, {30, "bc"}}, ExchangeStatus::Complete, "abc", ""},
    {"LengthLeavesExtraBytesUnread", "\x2A", 2, {}, 16, 500, {{0, "okXY"}}, ExchangeStatus::Complete, "ok", "XY"},
    {"LengthShortReplyTimesOutWithWhatCame", "\x2A", 4, {}, 16, 120, {{0, "ab"}}, ExchangeStatus::TimedOut, "ab", ""},
    {"SilenceTimesOutEmpty", "\x2A", 1, {}, 16, 100, {}, ExchangeStatus::TimedOut, "", ""},
    {"TerminatorKeptInReply", "T?", -1, '\r', 16, 500, {{0, "21.5"}, {15, "\rZ"}}, ExchangeStatus::Complete, "21.5\r", "Z"},
    {"TerminatorAsLastAllowedByte", "T?", -1, '\r', 4, 500, {{0, "123\r"}}, ExchangeStatus::Complete, "123\r", ""},
    {"TerminatorNeverComes", "T?", -1, '\r', 16, 120, {{0, "21.5"}}, ExchangeStatus::TimedOut, "21.5", ""},
    {"TerminatorPastMaximumIsTooLong", "T?", -1, '\r', 4, 500, {{0, "123456\r"}}, ExchangeStatus::TooLong, "1234", "56\r"},
    {"LengthAndTerminatorWhicheverFirst", "Q", 4, '\n', 16, 500, {{0, "x\nyz"}}, ExchangeStatus::Complete, "x\n", "yz"},
    {"BinaryZerosAndHighBytes", QByteArray("\x00\x80", 2), 4, {}, 16, 500, {{0, QByteArray("\x00\xFF\x0D\x0A", 4)}},
     ExchangeStatus::Complete, QByteArray("\x00\xFF\x0D\x0A", 4), ""},
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.Name; }

class ExchangeTable : public ::testing::TestWithParam<std::tuple<Transport, ExchangeCase>> {};

TEST_P(ExchangeTable, ReplyEndsAsExpected) {
    const auto& [transport, c] = GetParam();
    QString error;
    LinkPair pair = MakeLinkPair(transport, &error);
    ASSERT_TRUE(pair.Program) << error.toStdString();
    ScriptedDevice device(*pair.Device, static_cast<int>(c.Send.size()), c.Reply);

    ExchangeRequest request;
    request.Send = c.Send;
    request.ExpectedLength = c.ExpectedLength;
    request.Terminator = c.Terminator;
    request.MaxLength = c.MaxLength;
    request.TimeoutMs = c.TimeoutMs;
    const ExchangeResult r = Exchange(*pair.Program, request);

    EXPECT_EQ(StatusName(r.Status), StatusName(c.Status));
    EXPECT_EQ(r.Reply, c.Got);
    EXPECT_EQ(device.Received(), c.Send);
    if (c.Status == ExchangeStatus::TimedOut) {
        EXPECT_GE(r.ElapsedMs, c.TimeoutMs);
        EXPECT_LT(r.ElapsedMs, c.TimeoutMs + 1000);
    } else {
        EXPECT_LT(r.ElapsedMs, c.TimeoutMs);
    }
    QByteArray rest;
    if (!c.LeftUnread.isEmpty())
        PumpUntil([&] { rest += pair.Program->Read(); return rest.size() >= c.LeftUnread.size(); }, 500);
    EXPECT_EQ(rest, c.LeftUnread);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeTable,
                         ::testing::Combine(::testing::Values(Transport::Loopback, Transport::PtyTty, Transport::PtySerialPort),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return TransportName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).Name;
                         });

class ExchangeOn : public LinkPairTest {};

// The wait is an event loop, not a spin: a timer due in the middle of an exchange runs in it,
// and the exchange still completes.
TEST_P(ExchangeOn, TimersRunDuringTheWait) {
    ScriptedDevice device(*m_pair.Device, 1, {{150, "k"}});
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 1;
    request.TimeoutMs = 2000;
    const ExchangeResult r = Exchange(*m_pair.Program, request);
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.Status, ExchangeStatus::Complete);
    EXPECT_EQ(r.Reply, QByteArray("k"));
    EXPECT_GE(r.ElapsedMs, 100);
}

// A timer that tries to talk on the link while an exchange waits is refused, sends nothing, and
// the waiting exchange still gets its own reply; afterwards the link takes exchanges again.
TEST_P(ExchangeOn, ASecondExchangeInsideTheWaitIsRefusedWithoutSending) {
    ScriptedDevice device(*m_pair.Device, 1, {{120, "A"}});
    std::optional<ExchangeStatus> inner;
    QTimer::singleShot(30, [&] {
        ExchangeRequest nested;
        nested.Send = "XY";
        nested.ExpectedLength = 1;
        inner = Exchange(*m_pair.Program, nested).Status;
    });
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 1;
    request.TimeoutMs = 2000;
    const ExchangeResult r = Exchange(*m_pair.Program, request);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(*inner, ExchangeStatus::Busy);
    EXPECT_EQ(r.Status, ExchangeStatus::Complete);
    EXPECT_EQ(r.Reply, QByteArray("A"));
    QTest::qWait(20);
    EXPECT_EQ(device.Received(), QByteArray("?"));
    EXPECT_FALSE(m_pair.Program->InExchange());

    ExchangeRequest again;
    again.Send = "!";
    EXPECT_EQ(Exchange(*m_pair.Program, again).Status, ExchangeStatus::Complete);
}

TEST_P(ExchangeOn, DiscardStaleDropsBytesThatArrivedBeforeTheRequest) {
    ASSERT_TRUE(m_pair.Device->Write("zz"));
    ASSERT_TRUE(PumpUntil([&] { return m_pair.Program->BytesAvailable() == 2; }));
    ScriptedDevice device(*m_pair.Device, 1, {{0, "ok"}});
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 2;
    request.DiscardStale = true;
    const ExchangeResult r = Exchange(*m_pair.Program, request);
    EXPECT_EQ(r.Status, ExchangeStatus::Complete);
    EXPECT_EQ(r.Reply, QByteArray("ok"));
}

// Without discarding, bytes already waiting are the start of the reply.
TEST_P(ExchangeOn, WaitingBytesCountWhenNotDiscarded) {
    ASSERT_TRUE(m_pair.Device->Write("o"));
    ASSERT_TRUE(PumpUntil([&] { return m_pair.Program->BytesAvailable() == 1; }));
    ExchangeRequest request;
    request.ExpectedLength = 1;
    request.TimeoutMs = 50;
    const ExchangeResult r = Exchange(*m_pair.Program, request);
    EXPECT_EQ(r.Status, ExchangeStatus::Complete);
    EXPECT_EQ(r.Reply, QByteArray("o"));
}

TEST_P(ExchangeOn, LengthAboveTheMaximumIsRefusedWithoutSending) {
    ScriptedDevice device(*m_pair.Device, 1, {});
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 10;
    request.MaxLength = 4;
    EXPECT_EQ(Exchange(*m_pair.Program, request).Status, ExchangeStatus::TooLong);
    QTest::qWait(30);
    EXPECT_TRUE(device.Received().isEmpty());
}

TEST_P(ExchangeOn, SendOnlyCompletesAtOnceAndAClosedLinkFailsTheWrite) {
    ScriptedDevice device(*m_pair.Device, 99, {});
    ExchangeRequest request;
    request.Send = "abc";
    const ExchangeResult sent = Exchange(*m_pair.Program, request);
    EXPECT_EQ(sent.Status, ExchangeStatus::Complete);
    ASSERT_TRUE(PumpUntil([&] { return device.Received() == "abc"; }));

    m_pair.Program->Close();
    request.ExpectedLength = 1;
    EXPECT_EQ(Exchange(*m_pair.Program, request).Status, ExchangeStatus::WriteFailed);
}

// Exchanges back to back on one link: each takes exactly its own reply.
TEST_P(ExchangeOn, ConsecutiveExchangesStayInStep) {
    QObject echo;
    QObject::connect(m_pair.Device.get(), &ByteLink::ReadyRead, &echo, [&] {
        const QByteArray in = m_pair.Device->Read();
        for (char ch : in) m_pair.Device->Write(QByteArray(1, ch) + QByteArray(1, static_cast<char>(ch + 1)));
    });
    for (int i = 0; i < 50; ++i) {
        ExchangeRequest request;
        request.Send = QByteArray(1, static_cast<char>(i));
        request.ExpectedLength = 2;
        const ExchangeResult r = Exchange(*m_pair.Program, request);
        ASSERT_EQ(r.Status, ExchangeStatus::Complete) << i;
        ASSERT_EQ(r.Reply, QByteArray(1, static_cast<char>(i)) + QByteArray(1, static_cast<char>(i + 1))) << i;
    }
}

// A process that allows its devices more time than their own time-outs (a test program whose
// simulated devices may be starved of the processor) stretches the exchange's wait: a reply
// later than the device's own time-out is still its reply, and silence lasts the stretched
// time-out, not the device's.
TEST_P(ExchangeOn, TheProcessReplyFactorStretchesTheWait) {
    const struct Restore {
        ~Restore() { SetReplyTimeoutFactor(1); }
    } restore;
    SetReplyTimeoutFactor(40);
    ScriptedDevice device(*m_pair.Device, 1, {{150, "late"}});
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 4;
    request.TimeoutMs = 50;
    const ExchangeResult late = Exchange(*m_pair.Program, request);
    EXPECT_EQ(StatusName(late.Status), StatusName(ExchangeStatus::Complete));
    EXPECT_EQ(late.Reply, QByteArray("late"));

    SetReplyTimeoutFactor(4);
    ExchangeRequest silent;
    silent.ExpectedLength = 1;
    silent.TimeoutMs = 50;
    const ExchangeResult r = Exchange(*m_pair.Program, silent);
    EXPECT_EQ(StatusName(r.Status), StatusName(ExchangeStatus::TimedOut));
    EXPECT_GE(r.ElapsedMs, 200);
}

INSTANTIATE_TEST_SUITE_P(Transports, ExchangeOn,
                         ::testing::Values(Transport::Loopback, Transport::PtyTty, Transport::PtySerialPort),
                         [](const auto& info) { return TransportName(info.param); });

} // namespace
