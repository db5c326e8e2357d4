/*
 * Tests the simulated card's PIC command channel against a simulated hub. A command sent through
 * the channel reaches the hub, and the hub's reply can be read only after the hub's delay on an
 * installed fake clock; one read takes it away. SetUp installs the fake clock and TearDown removes
 * it, so time moves only when a test calls AdvanceMs. The channel records its reads and sends, so
 * tests check that traffic as well as the hub's state.
 */
#include "Clock.h"
#include "ByteList.h"
#include "HubCommandSet.h"
#include "SimHubModel.h"
#include "SimTDCPicChannel.h"
#include <gtest/gtest.h>

using namespace HubCommandSet;

namespace {

class SimTDCChannel : public ::testing::Test {
protected:
    void SetUp() override { Clock::Install(&clock); }
    void TearDown() override { Clock::Install(nullptr); }

    // A reply counts as empty only when it has at least two bytes and its second byte is the
    // channel's NoReplyYet marker.
    static bool NoReply(const QByteArray& read) {
        return read.size() >= 2 && static_cast<quint8>(read.at(1)) == ITDCPicChannel::NoReplyYet;
    }

    FakeClock clock;
    SimHubModel hub;
    // Declared after hub, so the hub is already built when the channel is built from it.
    SimTDCPicChannel channel{hub};
};

TEST_F(SimTDCChannel, ReplyOnlyAfterTheHubsDelay) {
    channel.TDCSendPICstring(TACRANGE, B({4}));
    // Asks the hub what delay the same frame would get, so the timing below follows the hub's own
    // rule.
    const qint32 delay = hub.Answer(B({TACRANGE, 4})).DelayMs;
    ASSERT_GT(delay, 1);
    // At 0 ms and at delay minus 1 ms nothing is readable yet; the reply appears exactly at the
    // delay.
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    clock.AdvanceMs(delay - 1);
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    clock.AdvanceMs(1);
    const QByteArray reply = channel.TDCReadPICreply(1);
    ASSERT_EQ(reply.size(), 2);
    EXPECT_EQ(reply.at(0), '/');
    EXPECT_NE(static_cast<quint8>(reply.at(1)), ITDCPicChannel::NoReplyYet);
    // Read once, gone.
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    // Four reads: the two early ones, the one that returns the reply, and the one that finds it
    // gone.
    EXPECT_EQ(channel.Reads(), 4);
    ASSERT_EQ(channel.Sends().size(), 1u);
    EXPECT_EQ(channel.Sends().front().Command, TACRANGE);
    EXPECT_EQ(channel.Sends().front().Data, B({4}));
    EXPECT_EQ(hub.TACRangeCode(), 4);
}

TEST_F(SimTDCChannel, TwoByteRepliesAndDataBytes) {
    // A delay scale of 0 makes each reply ready at once, so this test never advances the clock.
    hub.SetDelayScale(0);
    hub.SetSampleTemperature(21.5);
    channel.TDCSendPICstring(GETTEMP, {});
    // 21.5 degrees comes back as the whole part 21 and the half as 0x80 (0.5 × 256).
    EXPECT_EQ(channel.TDCReadPICreply(2), B({21, 0x80}));
    channel.TDCSendPICstring(PORT, B({73}));
    EXPECT_EQ(channel.TDCReadPICreply(1), B({1, 0}));
    channel.TDCSendPICstring(MOVEMONOEX, B({78, 1, 0, 0}));
    EXPECT_EQ(channel.TDCReadPICreply(1).at(0), '5');
    // The data bytes 1, 0, 0 for motor 78 come out as position 256.
    EXPECT_EQ(hub.ExternalMotor(78).Position, 256);
}

// The controller prints its own fixed texts: PRINT carries a message code and is answered
// with the last character of that text.
TEST_F(SimTDCChannel, PrintCodesShowTheFixedTexts) {
    hub.SetDelayScale(0);
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {0, "PC communication initialised"},
        {1, "Waiting for PC communication"},
        {2, "Brevita power is on"},
        {3, "Brevita power is off"},
    };
    for (const Case& c : cases) {
        channel.TDCSendPICstring(CLEAR1, B({0}));
        EXPECT_EQ(channel.TDCReadPICreply(1).at(0), '1');
        channel.TDCSendPICstring(PRINT, B({c.code, 0}));
        const QByteArray text(c.text);
        EXPECT_EQ(channel.TDCReadPICreply(1).at(0), text.back()) << c.code;
        // The display line is the text cut or padded with spaces to 20 characters.
        EXPECT_EQ(hub.DisplayLine(1), QString::fromLatin1(text.leftJustified(20, ' ', true))) << c.code;
        // CLEAR1 reaches the hub without the card's data byte.
        EXPECT_EQ(hub.Frames()[hub.Frames().size() - 2], B({CLEAR1}));
    }
    hub.SetFirmwareVersion('2', '3');
    const QString notice = channel.DisplayText(4);
    EXPECT_EQ(notice, QStringLiteral("Nexaport v2.3 (c) Valdane Corvel Aslit"));
    EXPECT_LE(notice.size(), 40);
    channel.TDCSendPICstring(PRINT, B({4, 0}));
    EXPECT_EQ(channel.TDCReadPICreply(1).at(0), notice.back().toLatin1());
    // A code the controller has no text for prints nothing and gets no reply.
    channel.TDCSendPICstring(PRINT, B({9, 0}));
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
}

// Replies nobody read wait in order; the link drains them one read at a time.
TEST_F(SimTDCChannel, StaleRepliesAreReadInOrder) {
    // The replies are queued directly, without a send, so Sends stays empty.
    channel.QueueStaleReply(B({'/'}));
    channel.QueueStaleReply(B({'0'}));
    EXPECT_EQ(channel.RepliesWaiting(), 2);
    EXPECT_EQ(channel.TDCReadPICreply(1).at(0), '/');
    EXPECT_EQ(channel.TDCReadPICreply(1).at(0), '0');
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    EXPECT_EQ(channel.Reads(), 3);
    EXPECT_TRUE(channel.Sends().empty());
}

// A move started through the card's own call: its echo arrives after the move, and nothing
// was sent over the command channel.
TEST_F(SimTDCChannel, CardMotorMoveAnswersLater) {
    channel.MoveMotor(1, 300, 1);
    EXPECT_TRUE(channel.Sends().empty());
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    // Waits the fixed overhead plus the time for 300 steps at StepsPerSecond, converted to
    // milliseconds.
    clock.AdvanceMs(SimHubModel::MoveOverheadMs + 300 * 1000 / SimHubModel::StepsPerSecond);
    EXPECT_EQ(channel.TDCReadPICreply(1).at(0), ',');
    EXPECT_EQ(hub.ChannelMotor(1).Position, 300);
}

TEST_F(SimTDCChannel, SilentHubNeverAnswers) {
    hub.SetDelayScale(0);
    // Under the Silence fault, even 60 seconds on the clock brings no reply.
    hub.FailNext(SimHubModel::Fault::Silence);
    channel.TDCSendPICstring(TESTCMD, {});
    clock.AdvanceMs(60000);
    EXPECT_TRUE(NoReply(channel.TDCReadPICreply(1)));
    hub.FailNext(SimHubModel::Fault::ResetFlag);
    channel.TDCSendPICstring(BVPOWER, B({0}));
    // The ResetFlag fault shows as the high bit set on the '-' reply.
    EXPECT_EQ(static_cast<quint8>(channel.TDCReadPICreply(1).at(0)), '-' | 0x80);
}

} // namespace
