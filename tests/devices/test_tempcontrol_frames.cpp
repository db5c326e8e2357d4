// The 8100TW's Modbus RTU frames byte for byte, the check of every kind of reply, and what the
// simulated controller puts on the wire for each fault it can inject.
#include "CTempControlModbus.h"
#include "SimTempControl.h"
#include "TempControlFixture.h"
#include "TestMain.h"
#include <gtest/gtest.h>
#include <cmath>

using TempTest::Hex;

namespace {

// One request: the frame the code builds and the hex text of the bytes expected on the wire.
struct FrameCase {
    const char* Name;
    QByteArray Frame;
    const char* Wire;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.Name; }

class Requests : public ::testing::TestWithParam<FrameCase> {};

// Both sides are compared as spaced hex text, so a mismatch prints readable bytes.
TEST_P(Requests, AreTheseBytes) { EXPECT_EQ(GetParam().Frame.toHex(' '), Hex(GetParam().Wire).toHex(' ')); }

using namespace ModbusRtu;
const FrameCase kRequests[] = {
    {"read process value", ReadRegister(1, 1), "010300010001D5CA"},
    {"read set point", ReadRegister(1, 2), "01030002000125CA"},
    {"start-up", WriteRegister(1, 279, 1), "010601170001F9F2"},
    {"release", WriteRegister(1, 279, 0), "0106011700003832"},
    {"set point 25", WriteRegister(1, 2, SetPointValue(25.0f)), "010600020019E9C0"},
    {"set point -5", WriteRegister(1, 2, SetPointValue(-5.0f)), "01060002FFFB2879"},
    {"set point 100", WriteRegister(1, 2, SetPointValue(100.0f)), "01060002006429E1"},
    {"set point -70", WriteRegister(1, 2, SetPointValue(-70.0f)), "01060002FFBAE849"},
};
INSTANTIATE_TEST_SUITE_P(TempFrames, Requests, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name); });

// The CRC value 0xCAD5 goes on the wire low byte first, as D5 CA; the same bytes swapped fail the
// check, and a single byte fails too.
TEST(TempFrames, CrcIsTheModbusOneLowByteFirst) {
    EXPECT_EQ(Crc16(Hex("010300010001")), 0xCAD5);
    EXPECT_TRUE(CrcValid(Hex("010300010001D5CA")));
    EXPECT_FALSE(CrcValid(Hex("010300010001CAD5")));
    EXPECT_FALSE(CrcValid(Hex("01")));
}

struct SetPointCase {
    float Celsius;
    quint16 Register;
};

// Half degrees round to the even whole number (24.5 to 24, 25.5 to 26, -0.5 to 0); negatives go as
// 65536 minus their size, so -0.6 rounds to -1 and gives 0xFFFF, and -30 gives 65536 - 30 =
// 0xFFE2.
TEST(TempFrames, SetPointsRoundHalvesToEvenAndGoAsTwosComplement) {
    const SetPointCase cases[] = {
        {25.0f, 0x0019}, {24.5f, 24}, {25.5f, 26}, {0.4f, 0}, {0.0f, 0}, {-0.2f, 0x0000}, {-0.5f, 0x0000},
        {-0.6f, 0xFFFF}, {-5.0f, 0xFFFB}, {-30.0f, 0xFFE2}, {-70.0f, 0xFFBA}, {100.0f, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(SetPointValue(c.Celsius), c.Register) << c.Celsius;
}

// Value is checked only for a valid reply and Code only for an exception; the other field is
// unused in each case.
struct ReplyCase {
    const char* Name;
    QByteArray Request;
    QByteArray Reply;
    ReplyKind Kind;
    qint16 Value;
    quint8 Code;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.Name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AreJudgedSo) {
    const Reply r = CheckReply(GetParam().Request, GetParam().Reply);
    EXPECT_EQ(r.Kind, GetParam().Kind);
    if (r.Kind == ReplyKind::Valid) {
        EXPECT_EQ(r.Value, GetParam().Value);
    }
    if (r.Kind == ReplyKind::Exception) {
        EXPECT_EQ(r.ExceptionCode, GetParam().Code);
    }
}

// One read of register 1 and one write of 25 to register 2 serve as the requests that every reply
// case is judged against.
const QByteArray kRead = ReadRegister(1, 1);
const QByteArray kWrite = WriteRegister(1, 2, 25);
// A reply counts only if its CRC, address, function and byte count all fit the request; an
// exception must carry the request's own function with the high bit set, so 0x86 against a read is
// invalid, and a write is valid only as an exact echo.
const ReplyCase kReplies[] = {
    {"minus ten", kRead, WithCrc(Hex("010302FFF6")), ReplyKind::Valid, -10, 0},
    {"plus twenty", kRead, WithCrc(Hex("0103020014")), ReplyKind::Valid, 20, 0},
    {"wrong crc", kRead, Hex("010302FFF60000"), ReplyKind::Invalid, 0, 0},
    {"other address", kRead, WithCrc(Hex("020302FFF6")), ReplyKind::Invalid, 0, 0},
    {"other function", kRead, WithCrc(Hex("010402FFF6")), ReplyKind::Invalid, 0, 0},
    {"byte count not 2", kRead, WithCrc(Hex("010301FF")), ReplyKind::Invalid, 0, 0},
    {"short", kRead, Hex("010302FF"), ReplyKind::Invalid, 0, 0},
    {"long", kRead, WithCrc(Hex("010302FFF6")) + Hex("0000"), ReplyKind::Invalid, 0, 0},
    {"exception", kRead, WithCrc(Hex("018302")), ReplyKind::Exception, 0, 2},
    {"exception to another function", kRead, WithCrc(Hex("018602")), ReplyKind::Invalid, 0, 0},
    {"exception with wrong crc", kRead, Hex("0183020000"), ReplyKind::Invalid, 0, 0},
    {"write echo", kWrite, kWrite, ReplyKind::Valid, 25, 0},
    {"write echo of another value", kWrite, WriteRegister(1, 2, 26), ReplyKind::Invalid, 0, 0},
    {"write exception", kWrite, WithCrc(Hex("018603")), ReplyKind::Exception, 0, 3},
    {"nothing", kRead, QByteArray(), ReplyKind::Invalid, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(TempFrames, Replies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name); });

// The simulated controller's faults, as the driver's check sees them.
TEST(TempSimPeer, EachFaultSpoilsTheReplyAsNamed) {
    // Each fault with the reply length it gives and how the driver's check judges it: a normal
    // read reply is 7 bytes, a short one 5, a long one 9, and an exception 5.
    struct Case {
        SimTempPeer::Fault Fault;
        qint32 Length;
        ReplyKind Kind;
    };
    const Case cases[] = {
        {SimTempPeer::Fault::None, 7, ReplyKind::Valid},        {SimTempPeer::Fault::Silence, 0, ReplyKind::Invalid},
        {SimTempPeer::Fault::WrongCrc, 7, ReplyKind::Invalid},  {SimTempPeer::Fault::Short, 5, ReplyKind::Invalid},
        {SimTempPeer::Fault::Long, 9, ReplyKind::Invalid},      {SimTempPeer::Fault::WrongAddress, 7, ReplyKind::Invalid},
        {SimTempPeer::Fault::WrongFunction, 7, ReplyKind::Invalid}, {SimTempPeer::Fault::Exception, 5, ReplyKind::Exception},
    };
    for (const auto& c : cases) {
        SimTempModel model;
        // The clock is frozen at 0 and noise is off, so the model stays at exactly -10.
        model.NowMs = [] { return qint64(0); };
        model.NoiseC = 0;
        model.SetTemperature(-10);
        // The simulated peer needs a line to be built on, but Answer is called directly and
        // nothing goes over this one.
        Serial::PtyPeer unused;
        SimTempPeer peer(model, unused);
        peer.CurrentFault = c.Fault;
        const QByteArray reply = peer.Answer(kRead);
        EXPECT_EQ(reply.size(), c.Length) << static_cast<int>(c.Fault);
        EXPECT_EQ(CheckReply(kRead, reply).Kind, c.Kind) << static_cast<int>(c.Fault);
    }
}

TEST(TempSimPeer, IgnoresGarbledRequestsAndAnswersUnknownRegistersWithAnException) {
    SimTempModel model;
    model.NowMs = [] { return qint64(0); };
    Serial::PtyPeer unused;
    SimTempPeer peer(model, unused);
    QByteArray garbled = kRead;
    // Flipping the low bit of the last CRC byte spoils the check, and a request that fails its
    // check gets no answer.
    garbled[7] = static_cast<char>(garbled.at(7) ^ 1);
    EXPECT_TRUE(peer.Answer(garbled).isEmpty());
    EXPECT_TRUE(peer.Answer(ReadRegister(2, 1)).isEmpty());   // another slave's request
    EXPECT_EQ(peer.Answer(ReadRegister(1, 7)), WithCrc(Hex("018302")));
    // A write of the set point moves the model's target, two's complement read back signed.
    EXPECT_EQ(peer.Answer(WriteRegister(1, 2, 0xFFFB)), WriteRegister(1, 2, 0xFFFB));
    EXPECT_EQ(model.SetPoint(), -5.0);
    // FaultReplies set to 1 makes only the next reply silent; the one after it is normal again.
    peer.FaultReplies = 1;
    peer.CurrentFault = SimTempPeer::Fault::Silence;
    EXPECT_TRUE(peer.Answer(kRead).isEmpty());
    EXPECT_FALSE(peer.Answer(kRead).isEmpty());   // only the one reply was spoilt
}

TEST(TempSimModel, ApproachesTheSetPointWithItsTimeConstant) {
    qint64 now = 0;
    SimTempModel model;
    model.NowMs = [&] { return now; };
    // After one time constant of 10 s the gap of 10 degrees shrinks to 10 x e^-1, so the
    // temperature is about 26.32; after 100 s the remaining gap, about 0.00045, rounds away and
    // the reading is 30.
    model.TimeConstantS = 10;
    model.NoiseC = 0;
    model.SetTemperature(20);
    model.SetSetPoint(30);
    now = 10000;
    EXPECT_NEAR(model.Temperature(), 30 - 10 * std::exp(-1.0), 1e-9);
    now = 100000;
    EXPECT_EQ(model.Reading(), 30);
}

TEST(TempSimModel, NoiseIsSeededAndAroundTheTemperature) {
    // Two models with the same seed 7 must give identical readings; at least one reading must
    // leave 50, so the noise is really on, and the mean of the 200 readings must stay within 0.6
    // of 50.
    SimTempModel a(7), b(7);
    for (SimTempModel* m : {&a, &b}) {
        m->NowMs = [] { return qint64(0); };
        m->NoiseC = 2;
        m->SetTemperature(50);
        m->SetSetPoint(50);
    }
    double sum = 0;
    bool differ = false;
    for (int i = 0; i < 200; ++i) {
        const qint16 r = a.Reading();
        EXPECT_EQ(r, b.Reading());
        differ = differ || r != 50;
        sum += r;
    }
    EXPECT_TRUE(differ);
    EXPECT_NEAR(sum / 200, 50, 0.6);
}

} // namespace
