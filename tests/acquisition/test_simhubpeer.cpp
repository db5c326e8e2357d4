#include "ByteLink.h"
#include "ByteList.h"
#include "Exchange.h"
#include "HubCommandSet.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace HubCommandSet;

namespace {

// The simulated hub on the far end of a real pty, the program's serial port on the other.
class SimHubPeerPty : public ::testing::Test {
protected:
    void SetUp() override {
        hub.SetDelayScale(0);
        ASSERT_TRUE(device.Open()) << device.LastError().toStdString();
        peer = std::make_unique<SimHubPeer>(hub, device);
        program = std::make_unique<Serial::SerialPortLink>(device.SlavePath());
        ASSERT_TRUE(program->Open()) << program->LastError().toStdString();
    }
    void TearDown() override {
        program.reset();   // the program's port closes before the line goes away
    }

    // Everything the program has received once `count` bytes are there (or the time is up).
    QByteArray ReadReply(int count, int timeoutMs = 2000) {
        (void)QTest::qWaitFor([&] { return received.size() + program->BytesAvailable() >= count; }, timeoutMs);
        received += program->Read();
        return received;
    }

    SimHubModel hub;
    Serial::PtyPeer device;
    std::unique_ptr<SimHubPeer> peer;
    std::unique_ptr<Serial::SerialPortLink> program;
    QByteArray received;
};

TEST_F(SimHubPeerPty, TestCommandThroughTheExchange) {
    Serial::ExchangeRequest request;
    request.Send = B({TESTCMD});
    request.ExpectedLength = 1;
    request.TimeoutMs = 2000;
    const Serial::ExchangeResult r = Serial::Exchange(*program, request);
    ASSERT_TRUE(r.Ok()) << Serial::StatusName(r.Status).toStdString();
    EXPECT_EQ(r.Reply, B({255}));
    EXPECT_EQ(peer->FramesAnswered(), 1);
}

TEST_F(SimHubPeerPty, BytesSplitAcrossWritesStillFrame) {
    const QByteArray move = B({MOVEMONO, 1, 0, 100, 1});
    for (char c : move) {
        program->Write(QByteArray(1, c));
        QTest::qWait(5);
    }
    EXPECT_EQ(ReadReply(1), B({','}));
    EXPECT_EQ(hub.ChannelMotor(1).Position, 100);
    // A PRINT whose length byte and text come apart.
    program->Write(B({PRINT}));
    QTest::qWait(10);
    program->Write(B({3}) + "ab");
    QTest::qWait(10);
    program->Write("c");
    EXPECT_EQ(ReadReply(2), QByteArray(",c"));
    EXPECT_EQ(hub.DisplayLine(1).left(3), QStringLiteral("abc"));
    EXPECT_EQ(peer->PartialFramesDropped(), 0);
}

TEST_F(SimHubPeerPty, PartialFrameTimesOutAndTheNextCommandIsAnswered) {
    program->Write(B({MOVEMONO, 1, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->PartialFramesDropped() == 1; }, 2000));
    EXPECT_TRUE(peer->Pending().isEmpty());
    ASSERT_EQ(peer->Notes().size(), 1);
    EXPECT_TRUE(peer->Notes().front().contains(QStringLiteral("44,1,0"))) << peer->Notes().front().toStdString();
    program->Write(B({TESTCMD}));
    EXPECT_EQ(ReadReply(1), B({255}));
    EXPECT_EQ(hub.ChannelMotor(1).Moves, 0);
}

TEST_F(SimHubPeerPty, UnknownOpcodeIsDroppedAndRecorded) {
    program->Write(B({37, 0, TESTCMD}));
    EXPECT_EQ(ReadReply(1), B({255}));
    EXPECT_EQ(peer->UnknownBytesDropped(), 2);
    ASSERT_EQ(hub.UnknownOpcodes().size(), 2u);
    EXPECT_EQ(hub.UnknownOpcodes().front(), 37);
}

// Two frames in one write: answered in order, the second only after the first's delay, and
// bytes that arrive while the hub works wait their turn instead of timing out.
TEST_F(SimHubPeerPty, FramesInOneWriteAreAnsweredInOrder) {
    hub.SetDelayScale(1);
    QElapsedTimer clock;
    clock.start();
    program->Write(B({MOVEMONO, 2, 0, 200, 1, NSDELAY, 7}));   // a 220 ms move
    QTest::qWait(SimHubPeer::DefaultInterByteTimeoutMs + 20);   // past the inter-byte time-out while the hub works
    program->Write(B({TESTCMD}));
    EXPECT_EQ(ReadReply(3), B({',', 7, 255}));
    EXPECT_GE(clock.elapsed(), SimHubModel::MoveOverheadMs + 200);
    EXPECT_EQ(peer->PartialFramesDropped(), 0);
    EXPECT_EQ(peer->FramesAnswered(), 3);
    EXPECT_EQ(hub.DelayNs(), 7);
}

// A partial frame behind a slow reply still times out once the hub is free again.
TEST_F(SimHubPeerPty, PartialFrameBehindASlowReplyTimesOut) {
    hub.SetDelayScale(1);
    program->Write(B({MOVEMONO, 3, 0, 200, 1, MOVEMONO, 3}));   // a 220 ms move, then a stub
    EXPECT_EQ(ReadReply(1), B({','}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->PartialFramesDropped() == 1; }, 2000));
    program->Write(B({TESTCMD}));
    EXPECT_EQ(ReadReply(2), B({',', 255}));
    EXPECT_EQ(hub.ChannelMotor(3).Moves, 1);
}

TEST_F(SimHubPeerPty, FaultsReachTheLine) {
    hub.FailNext(SimHubModel::Fault::ExtraBytes);
    program->Write(B({CLEAR1}));
    EXPECT_EQ(ReadReply(3), QByteArray("1zz"));
    // A silent hub: nothing comes back, and the next command is answered again.
    hub.FailNext(SimHubModel::Fault::Silence);
    received.clear();
    program->Write(B({TESTCMD}));
    QTest::qWait(50);
    EXPECT_EQ(program->BytesAvailable(), 0);
    program->Write(B({TESTCMD}));
    EXPECT_EQ(ReadReply(1), B({255}));
}

// The frame length follows the hub's firmware: FINDOPTOEX is two bytes before firmware 2.
TEST_F(SimHubPeerPty, FramingFollowsTheFirmware) {
    hub.SetFirmwareVersion('1', '2');
    program->Write(B({FINDOPTOEX, 70, TESTCMD}));
    EXPECT_EQ(ReadReply(2), B({'4', 255}));
}

// The same peer on an in-process loopback line, as tests of the program's hub link use it.
TEST(SimHubPeerLoopback, AnswersOverTheLoopback) {
    SimHubModel hub;
    hub.SetDelayScale(0);
    auto [program, device] = Serial::LoopbackLink::MakePair();
    program->Open();
    device->Open();
    SimHubPeer peer(hub, *device);
    Serial::ExchangeRequest request;
    request.Send = B({GETVER});
    request.ExpectedLength = 2;
    request.TimeoutMs = 2000;
    const Serial::ExchangeResult r = Serial::Exchange(*program, request);
    ASSERT_TRUE(r.Ok()) << Serial::StatusName(r.Status).toStdString();
    EXPECT_EQ(r.Reply, QByteArray("21"));
    // A late reply misses the exchange's time-out and waits on the line.
    hub.SetLateByMs(150);
    hub.FailNext(SimHubModel::Fault::Late);
    request.Send = B({CLEAR1});
    request.ExpectedLength = 1;
    request.TimeoutMs = 50;
    EXPECT_EQ(Serial::Exchange(*program, request).Status, Serial::ExchangeStatus::TimedOut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->BytesAvailable() == 1; }, 2000));
    EXPECT_EQ(program->Read(), QByteArray("1"));
}

} // namespace
