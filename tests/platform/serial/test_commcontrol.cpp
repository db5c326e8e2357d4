#include "ComMap.h"
#include "CommControl.h"
#include "Exchange.h"
#include "LinkPairs.h"
#include "Registry.h"
#include "TestMain.h"
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Serial;
using namespace SerialTest;

namespace {

struct SettingsCase {
    const char* Text;
    bool Valid;
    const char* Normalised;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class LineSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsTable, ParsesWhatTheLineCanDo) {
    const auto parsed = LineSettings::Parse(GetParam().Text);
    ASSERT_EQ(parsed.has_value(), GetParam().Valid);
    if (parsed) {
        EXPECT_EQ(parsed->Text(), GetParam().Normalised);
    }
}

const SettingsCase kSettings[] = {
    {"9600,n,8,1", true, "9600,n,8,1"},
    {"19200,E,7,2", true, "19200,e,7,2"},
    {" 115200 , o , 8 , 1.5 ", true, "115200,o,8,1.5"},
    {"4800,m,5,1", true, "4800,m,5,1"},
    {"9600,x,8,1", false, ""},
    {"9600,n,9,1", false, ""},
    {"9600,n,4,1", false, ""},
    {"9600,n,8,3", false, ""},
    {"9600,n,8", false, ""},
    {"9600,n,8,1,1", false, ""},
    {"fast,n,8,1", false, ""},
    {"0,n,8,1", false, ""},
    {"", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineSettingsTable, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return TestMain::CaseName(info.param.Text, info.index); });

// A control on COM5, which the SERIALCOMM map points at a pty whose far end the test holds.
class CommControlOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = std::make_unique<Reg::Registry>(m_dir.path());
        ASSERT_TRUE(m_peer.Open()) << m_peer.LastError().toStdString();
        ASSERT_TRUE(WriteSerialComm(*m_registry, {{5, m_peer.SlavePath()}}));
        m_control.SetResolver(CommControl::RegistryResolver(*m_registry));
        ASSERT_TRUE(m_control.SetCommPort(5));
    }
    QByteArray PeerReceives(int n) {
        QByteArray got;
        PumpUntil([&] { got += m_peer.Read(); return got.size() >= n; });
        return got;
    }
    void PeerSendsAndControlHas(const QByteArray& bytes) {
        ASSERT_TRUE(m_peer.Write(bytes));
        const qint32 before = m_control.InBufferCount();
        ASSERT_TRUE(PumpUntil([&] { return m_control.InBufferCount() >= before + bytes.size(); }));
    }
    QTemporaryDir m_dir;
    std::unique_ptr<Reg::Registry> m_registry;
    PtyPeer m_peer;
    CommControl m_control;
};

TEST_F(CommControlOnPty, OpensByComNumberAndCarriesBytesBothWays) {
    ASSERT_TRUE(m_control.SetSettings("9600,n,8,1"));
    ASSERT_TRUE(m_control.SetPortOpen(true)) << m_control.ErrorText().toStdString();
    EXPECT_TRUE(m_control.PortOpen());

    ASSERT_TRUE(m_control.Output(QByteArray("\x2A\x00\xFF", 3)));
    ASSERT_TRUE(m_control.Output(QStringLiteral("ok")));
    EXPECT_EQ(PeerReceives(5), QByteArray("\x2A\x00\xFFok", 5));

    PeerSendsAndControlHas("R1=25.0\r");
    EXPECT_EQ(m_control.InBufferCount(), 8);
    ASSERT_TRUE(m_control.SetInputLen(3));
    ASSERT_TRUE(m_control.SetInputMode(CommControl::InputModeBinary));
    const QVariant first = m_control.Input();
    EXPECT_EQ(first.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(first.toByteArray(), QByteArray("R1="));
    EXPECT_EQ(m_control.InBufferCount(), 5);
    ASSERT_TRUE(m_control.SetInputLen(0));
    ASSERT_TRUE(m_control.SetInputMode(CommControl::InputModeText));
    const QVariant rest = m_control.Input();
    EXPECT_EQ(rest.typeId(), QMetaType::QString);
    EXPECT_EQ(rest.toString(), QStringLiteral("25.0\r"));
    EXPECT_EQ(m_control.InBufferCount(), 0);

    ASSERT_TRUE(m_control.SetPortOpen(false));
    EXPECT_FALSE(m_control.PortOpen());
    EXPECT_EQ(m_control.InBufferCount(), 0);
}

TEST_F(CommControlOnPty, BytesSentWhileThePortWasClosedAreGoneWhenItOpens) {
    ASSERT_TRUE(m_control.SetPortOpen(true));
    ASSERT_TRUE(m_control.SetPortOpen(false));
    // A late reply to a command whose port has already closed waits in the pty's line.
    ASSERT_TRUE(m_peer.Write(QByteArray("late")));
    QTest::qWait(50);
    ASSERT_TRUE(m_control.SetPortOpen(true));
    QTest::qWait(50);
    EXPECT_EQ(m_control.InBufferCount(), 0);
    PeerSendsAndControlHas("new");
    EXPECT_EQ(m_control.InputBytes(), QByteArray("new"));
}

TEST_F(CommControlOnPty, RefusalsCarryTheirErrorNumbers) {
    EXPECT_FALSE(m_control.SetCommPort(0));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrInvalidPort);
    EXPECT_FALSE(m_control.SetCommPort(256));
    EXPECT_EQ(m_control.CommPort(), 5);

    EXPECT_FALSE(m_control.Output(QByteArray("x")));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrPortClosed);
    EXPECT_TRUE(m_control.InputBytes().isEmpty());
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrPortClosed);

    const QString before = m_control.Settings();
    EXPECT_FALSE(m_control.SetSettings("9600,q,8,1"));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrInvalidValue);
    EXPECT_EQ(m_control.Settings(), before);
    EXPECT_FALSE(m_control.SetInputMode(2));
    EXPECT_FALSE(m_control.SetInputLen(-1));
    EXPECT_FALSE(m_control.SetRThreshold(-1));

    ASSERT_TRUE(m_control.SetPortOpen(true));
    EXPECT_FALSE(m_control.SetCommPort(6));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrPortOpen);
    EXPECT_FALSE(m_control.SetPortOpen(true));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrPortOpen);
    EXPECT_EQ(m_control.CommPort(), 5);
}

TEST_F(CommControlOnPty, UnmappedOrVanishedPortIsUnavailable) {
    ASSERT_TRUE(m_control.SetCommPort(6));
    EXPECT_FALSE(m_control.SetPortOpen(true));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrDeviceUnavailable);
    EXPECT_FALSE(m_control.PortOpen());

    // Mapped, but the device has gone (an unplugged adapter).
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{5, m_dir.filePath("ttyGone")}}));
    ASSERT_TRUE(m_control.SetCommPort(5));
    EXPECT_FALSE(m_control.SetPortOpen(true));
    EXPECT_EQ(m_control.ErrorNumber(), CommControl::ErrDeviceUnavailable);
}

TEST_F(CommControlOnPty, ReceiveThresholdRaisesOnCommOnlyWhenReached) {
    QList<qint32> events;
    QByteArray taken;
    QObject::connect(&m_control, &CommControl::OnComm, [&] {
        events << m_control.CommEventValue();
        taken += m_control.InputBytes();
    });
    ASSERT_TRUE(m_control.SetPortOpen(true));

    // 0: bytes wait in the buffer, nobody is told.
    PeerSendsAndControlHas("a");
    QTest::qWait(20);
    EXPECT_TRUE(events.isEmpty());
    m_control.ClearInBuffer();
    EXPECT_EQ(m_control.InBufferCount(), 0);

    // 3: one byte is not enough, the third raises the event.
    ASSERT_TRUE(m_control.SetRThreshold(3));
    ASSERT_TRUE(m_peer.Write("x"));
    QTest::qWait(30);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(m_peer.Write("yz"));
    ASSERT_TRUE(PumpUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QList<qint32>{CommControl::EvReceive});
    EXPECT_EQ(taken, QByteArray("xyz"));

    // 1: every arrival.
    ASSERT_TRUE(m_control.SetRThreshold(1));
    ASSERT_TRUE(m_peer.Write("q"));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(taken, QByteArray("xyzq"));
}

// A handler may close the port from inside the event the port raised.
TEST_F(CommControlOnPty, ClosingFromTheReceiveHandlerIsSafe) {
    bool closed = false;
    QObject::connect(&m_control, &CommControl::OnComm, [&] { closed = m_control.SetPortOpen(false); });
    ASSERT_TRUE(m_control.SetRThreshold(1));
    ASSERT_TRUE(m_control.SetPortOpen(true));
    ASSERT_TRUE(m_peer.Write("!"));
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    QTest::qWait(20);
    EXPECT_FALSE(m_control.PortOpen());
    ASSERT_TRUE(m_control.SetPortOpen(true));   // and opens again
}

// The hub link talks through the control's link with the one exchange helper.
TEST_F(CommControlOnPty, ExchangeRunsOverTheControlsLink) {
    ASSERT_TRUE(m_control.SetPortOpen(true));
    ASSERT_NE(m_control.Link(), nullptr);
    ScriptedDevice device(m_peer, 2, {{10, QByteArray("\x2B\x01", 2)}});
    ExchangeRequest request;
    request.Send = QByteArray("\x2B\x00", 2);
    request.ExpectedLength = 2;
    const ExchangeResult r = Exchange(*m_control.Link(), request);
    EXPECT_EQ(r.Status, ExchangeStatus::Complete);
    EXPECT_EQ(r.Reply, QByteArray("\x2B\x01", 2));
}

// Closing the port from a timer while an exchange waits on it ends the exchange at once, not at
// its time-out, and never touches the link after it is gone.
TEST_F(CommControlOnPty, ClosingThePortDuringAnExchangeEndsIt) {
    ASSERT_TRUE(m_control.SetPortOpen(true));
    QTimer::singleShot(30, [&] { m_control.SetPortOpen(false); });
    ExchangeRequest request;
    request.Send = "?";
    request.ExpectedLength = 1;
    request.TimeoutMs = 3000;
    const ExchangeResult r = Exchange(*m_control.Link(), request);
    EXPECT_EQ(StatusName(r.Status), StatusName(ExchangeStatus::Closed));
    EXPECT_LT(r.ElapsedMs, 1500);
    EXPECT_FALSE(m_control.PortOpen());
}

TEST(CommControl, WithoutAResolverEveryPortIsUnavailable) {
    CommControl control;
    EXPECT_EQ(control.CommPort(), 1);
    EXPECT_EQ(control.Settings(), "9600,n,8,1");
    EXPECT_FALSE(control.SetPortOpen(true));
    EXPECT_EQ(control.ErrorNumber(), CommControl::ErrDeviceUnavailable);
}

// A loopback stands in for a device when the factory says so.
TEST(CommControl, LinkFactoryChoosesTheTransport) {
    auto [mine, far] = LoopbackLink::MakePair();
    far->Open();
    LoopbackLink* handed = mine.get();
    QString askedPath;
    CommControl control;
    control.SetResolver([](qint32 n) { return n == 2 ? QStringLiteral("loop:2") : QString(); });
    control.SetLinkFactory([&](const QString& path, const LineSettings&) -> std::unique_ptr<ByteLink> {
        askedPath = path;
        return std::move(mine);
    });
    ASSERT_TRUE(control.SetCommPort(2));
    ASSERT_TRUE(control.SetPortOpen(true));
    EXPECT_EQ(askedPath, "loop:2");
    EXPECT_EQ(control.Link(), handed);
    ASSERT_TRUE(control.Output(QByteArray("hi")));
    ASSERT_TRUE(PumpUntil([&] { return far->BytesAvailable() == 2; }));
}

} // namespace
