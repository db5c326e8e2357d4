#include "LinkPairs.h"
#include "TestMain.h"
#include <QTest>
#include <gtest/gtest.h>

using namespace Serial;
using namespace SerialTest;

namespace {

QByteArray EveryByte() {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    return all;
}

class LinkTransport : public LinkPairTest {};

// Every byte value crosses both ways unchanged: a line that translated CR/LF, echoed or
// swallowed control characters would break the hub's binary protocol.
TEST_P(LinkTransport, EveryByteValuePassesBothWaysUnchanged) {
    const QByteArray all = EveryByte();
    ASSERT_TRUE(m_pair.Program->Write(all));
    QByteArray atDevice;
    ASSERT_TRUE(PumpUntil([&] { atDevice += m_pair.Device->Read(); return atDevice.size() >= all.size(); }));
    EXPECT_EQ(atDevice, all);

    ASSERT_TRUE(m_pair.Device->Write(all));
    QByteArray atProgram;
    ASSERT_TRUE(PumpUntil([&] { atProgram += m_pair.Program->Read(); return atProgram.size() >= all.size(); }));
    EXPECT_EQ(atProgram, all);

    // Nothing echoed back to the sender.
    QTest::qWait(30);
    EXPECT_TRUE(m_pair.Program->Read().isEmpty());
    EXPECT_TRUE(m_pair.Device->Read().isEmpty());
}

TEST_P(LinkTransport, ReadyReadAnnouncesArrivalAndReadTakesOnlyWhatIsAsked) {
    bool announced = false;
    QObject::connect(m_pair.Program.get(), &ByteLink::ReadyRead, [&] { announced = true; });
    ASSERT_TRUE(m_pair.Device->Write("hello"));
    ASSERT_TRUE(PumpUntil([&] { return announced && m_pair.Program->BytesAvailable() >= 5; }));
    EXPECT_EQ(m_pair.Program->Read(2), QByteArray("he"));
    EXPECT_EQ(m_pair.Program->BytesAvailable(), 3);
    EXPECT_EQ(m_pair.Program->Read(), QByteArray("llo"));
    EXPECT_EQ(m_pair.Program->BytesAvailable(), 0);
}

TEST_P(LinkTransport, WritingToAClosedLinkFails) {
    m_pair.Program->Close();
    EXPECT_FALSE(m_pair.Program->IsOpen());
    EXPECT_FALSE(m_pair.Program->Write("x"));
    EXPECT_FALSE(m_pair.Program->LastError().isEmpty());
}

// The device end keeps its own hold on the line, so the program can close and reopen its port
// (as it does when the user picks another COM port and back) and talk again.
TEST_P(LinkTransport, ReopenedProgramEndTalksAgain) {
    m_pair.Program->Close();
    ASSERT_TRUE(m_pair.Program->Open()) << m_pair.Program->LastError().toStdString();
    ASSERT_TRUE(m_pair.Program->Write("A"));
    QByteArray got;
    ASSERT_TRUE(PumpUntil([&] { got += m_pair.Device->Read(); return !got.isEmpty(); }));
    EXPECT_EQ(got, QByteArray("A"));
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkTransport,
                         ::testing::Values(Transport::Loopback, Transport::PtyTty, Transport::PtySerialPort),
                         [](const auto& info) { return TransportName(info.param); });

TEST(LoopbackLink, DeliversFromTheEventLoopNotInsideWrite) {
    auto [a, b] = LoopbackLink::MakePair();
    a->Open();
    b->Open();
    ASSERT_TRUE(a->Write("xy"));
    EXPECT_EQ(b->BytesAvailable(), 0);   // a device answers later, never inside the write
    ASSERT_TRUE(PumpUntil([&] { return b->BytesAvailable() == 2; }));
}

TEST(LoopbackLink, BytesToAClosedOrVanishedEndAreLost) {
    auto [a, b] = LoopbackLink::MakePair();
    a->Open();
    ASSERT_TRUE(a->Write("lost"));   // b not open: nobody listening
    QTest::qWait(10);
    b->Open();
    EXPECT_EQ(b->BytesAvailable(), 0);

    ASSERT_TRUE(a->Write("queued"));
    b.reset();                        // gone before the bytes arrive
    QTest::qWait(10);
    EXPECT_TRUE(a->Write("more"));
}

TEST(PtyPeer, SlavePathExistsOnlyWhileOpen) {
    PtyPeer peer;
    EXPECT_TRUE(peer.SlavePath().isEmpty());
    ASSERT_TRUE(peer.Open()) << peer.LastError().toStdString();
    const QString path = peer.SlavePath();
    EXPECT_TRUE(path.startsWith("/dev/"));
    TtyLink link(path);
    EXPECT_TRUE(link.Open());
    link.Close();
    peer.Close();
    EXPECT_TRUE(peer.SlavePath().isEmpty());
}

TEST(TtyLink, MissingDeviceFailsToOpenWithAReason) {
    TtyLink gone("/dev/kestrova-no-such-tty");
    EXPECT_FALSE(gone.Open());
    EXPECT_FALSE(gone.LastError().isEmpty());
    EXPECT_FALSE(gone.Write("x"));
}

// When the far end of the pty goes away, the program's end says so and stops watching a
// descriptor that would otherwise wake the event loop without end.
TEST(TtyLink, FarEndHangingUpIsReportedOnce) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Open());
    TtyLink link(peer.SlavePath());
    ASSERT_TRUE(link.Open());
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link.LastError().isEmpty(); }, 1000));
    int wakes = 0;
    QObject::connect(&link, &ByteLink::ReadyRead, [&] { ++wakes; });
    QTest::qWait(30);
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(link.Read().isEmpty());
}

TEST(SerialPortLink, MissingDeviceFailsToOpenWithAReason) {
    SerialPortLink link("/dev/kestrova-no-such-port");
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.LastError().isEmpty());
    EXPECT_FALSE(link.IsOpen());
}

} // namespace
