/*
 * Checks the simulated hub against its command set, feeding it frames through Answer and comparing
 * each Reply's bytes and DelayMs with what the hub's getters then report. A parameterised table
 * pairs one frame per opcode with the reply of a freshly made hub. A second check compares that
 * table with the command set's All(), so no opcode goes uncovered. Later tests follow state across
 * several frames: firmware gating, ports and the selected bus, EEPROM across PowerOn, stirrers,
 * potentiometer defaults, quarter-degree temperatures, motor timing and the display lines. Faults
 * are armed with FailNext for one reply or with FailUntilCleared until ClearFaults.
 */
#include "HubCommandSet.h"
#include "ByteList.h"
#include "SimHubModel.h"
#include "TestMain.h"
#include <gtest/gtest.h>
#include <set>

using namespace HubCommandSet;

namespace {

// Builds a text frame as the opcode, one length byte taken from qstrlen, and then the characters
// with no terminator. For example, "Hello" gives 34, 5, H, e, l, l, o.
QByteArray Text(int opcode, const char* text) {
    QByteArray out = B({opcode, static_cast<int>(qstrlen(text))});
    out.append(text);
    return out;
}

// One table row holds the name used for the case, the frame that is sent and the exact reply bytes
// expected back.
struct ReplyCase {
    const char* Name;
    QByteArray Frame;
    QByteArray Reply;
};

// gtest uses this overload to print a failing parameter by its name instead of dumping the
// struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.Name; }

class ModelReplyTable : public ::testing::TestWithParam<ReplyCase> {};

// A fresh hub answers each command as the command set says: the echo of the opcode, the code
// byte for the delay, the last character of a printed text, or the data asked for.
TEST_P(ModelReplyTable, FreshHubAnswers) {
    SimHubModel hub;
    // A delay scale of 0 makes every reply's DelayMs 0, motor moves included. The fixed
    // temperature gives the GETTEMP row a known reply.
    hub.SetDelayScale(0);
    hub.SetSampleTemperature(23.75);
    const SimHubModel::Reply r = hub.Answer(GetParam().Frame);
    // Comparing space-separated hex strings makes a mismatch readable byte by byte.
    EXPECT_EQ(r.Bytes.toHex(' '), GetParam().Reply.toHex(' '));
    EXPECT_EQ(r.DelayMs, 0);
    // The frame must be known and recorded exactly once, which shows the hub keeps every frame it
    // was sent.
    EXPECT_TRUE(hub.UnknownOpcodes().empty());
    ASSERT_EQ(hub.Frames().size(), 1u);
    EXPECT_EQ(hub.Frames().front(), GetParam().Frame);
}

// Echoing commands answer with their opcode read as a character, for example 33 gives '!' and 44
// gives ','. PRINT answers with the last character of its text, or with its own opcode when the
// text is empty. The MRV and MR03 wipers and defaults start at 32. GETTEMP sends whole degrees
// first and then quarters in the top two bits: 23.75 has three quarters, 3 << 6 = 0xC0.
const ReplyCase kReplies[] = {
    {"ClearDisplay", B({33}), B({'!'})},
    {"PRINT a text", Text(34, "Hello"), B({'o'})},
    {"PRINT nothing", B({34, 0}), B({34})},
    {"FINDOPTO", B({35, 1}), B({'#'})},
    {"NsDelay below 64", B({36, 63}), B({63})},
    {"NsDelay 70 as code 102", B({36, 102}), B({102})},
    {"MonoShutter", B({38, 1, 3}), B({'&'})},
    {"BVRate", B({39, 34}), B({'\''})},
    {"BVDelay", B({40, 200}), B({'('})},
    {"port read of the TAC latch", B({42, 73}), B({1})},
    {"port write", B({42, 74, 6}), B({'*'})},
    {"INIT", B({43}), B({0, 0})},
    {"MOVEMONO", B({44, 1, 0, 100, 0}), B({','})},
    {"BVPowerOn", B({45, 1}), B({'-'})},
    {"BVSyncInternal", B({46, 0}), B({'.'})},
    {"TAC range", B({47, 4}), B({'/'})},
    {"TAC multiplier", B({48, 2}), B({'0'})},
    {"CLEAR1", B({49}), B({'1'})},
    {"SelectChannel", B({50, 1}), B({'2'})},
    {"GETVER", B({51}), B({'2', '1'})},
    {"FINDOPTOEX with its limit", B({52, 70, 7, 8}), B({'4'})},
    {"MOVEMONOEX", B({53, 78, 1, 29, 0}), B({'5'})},
    {"MRV present", B({54}), B({1})},
    {"MRV set wiper", B({55, 1, 40}), B({'7'})},
    {"MRV wiper at power-on", B({56, 2}), B({32})},
    {"MRV program", B({57, 3}), B({'9'})},
    {"MRV stored value", B({58, 1}), B({32})},
    {"AddrIsValid on the internal bus", B({59, 74}), B({1})},
    {"AddrIsValid where nothing answers", B({59, 100}), B({0})},
    {"SetFindOptoDirFlag", B({60}), B({'<'})},
    {"InitSampleThermo", B({61}), B({'='})},
    {"GETTEMP 23.75", B({62}), B({23, 0xC0})},
    {"EXT_DELAY", B({63}), B({'?'})},
    {"ALLSTIRSTART", B({64}), B({'@'})},
    {"ALLSTIRSTOP", B({65}), B({'A'})},
    {"CHANGESTIRDIR", B({66, 0}), B({'B'})},
    {"CHANGESTIRSPEED", B({67, 5}), B({'C'})},
    {"ONESTIROFF", B({68, 2}), B({'D'})},
    {"ONESTIRON", B({69, 2}), B({'E'})},
    {"EEPROM read", B({70, 1}), B({0})},
    {"EEPROM write", B({71, 1, 1}), B({'G'})},
    {"stirrer running", B({72, 1}), B({0})},
    {"stirrer speed", B({73}), B({1})},
    {"stirrer direction", B({74}), B({1})},
    {"GETSTIRCONFIG", B({75}), B({0})},
    {"MR03 present", B({78}), B({0})},
    {"MR03 set wiper", B({79, 1, 10}), B({'O'})},
    {"MR03 wiper", B({80, 1}), B({32})},
    {"MR03 program", B({81, 1}), B({'Q'})},
    {"MR03 stored value", B({82, 1}), B({32})},
    {"TESTCMD", B({255}), B({255})},
};

// Each instance is named from its row's Name and its index in the table.
INSTANTIATE_TEST_SUITE_P(Cases, ModelReplyTable, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

// The table above covers the whole command set: a new opcode needs its reply case.
TEST(SimHubModel, ReplyTableCoversEveryOpcode) {
    std::set<quint8> covered;
    // A frame's first byte is its opcode, so this collects every opcode the table sends.
    for (const ReplyCase& c : kReplies) covered.insert(static_cast<quint8>(c.Frame.at(0)));
    for (const Command& c : All()) EXPECT_TRUE(covered.count(c.Opcode)) << c.Mnemonic;
}

TEST(SimHubModel, UnknownOpcodeIsSilentAndRecorded) {
    SimHubModel hub;
    // Opcode 37 is in no table row. The hub gives it an empty reply but still records the frame
    // and lists the opcode as unknown.
    const SimHubModel::Reply r = hub.Answer(B({37}));
    EXPECT_TRUE(r.Bytes.isEmpty());
    ASSERT_EQ(hub.UnknownOpcodes().size(), 1u);
    EXPECT_EQ(hub.UnknownOpcodes().front(), 37);
    EXPECT_EQ(hub.Frames().size(), 1u);
}

// Old firmware does not know the commands added later: the program sees silence.
TEST(SimHubModel, FirmwareDecidesWhichCommandsExist) {
    // The cases show the gates: 1.0 knows neither GETVER nor GETTEMP, and 1.1 answers GETVER but
    // not EXT_DELAY. From 1.2 on EXT_DELAY is answered, and 3.0 answers GETTEMP. Answered means a
    // non-empty reply.
    struct Case { char major, minor; int opcode; bool answered; };
    const Case cases[] = {
        {'1', '0', GETVER, false}, {'1', '0', GETTEMP, false}, {'1', '1', GETVER, true},
        {'1', '1', EXT_DELAY, false}, {'1', '2', EXT_DELAY, true}, {'3', '0', GETTEMP, true},
    };
    for (const Case& c : cases) {
        SimHubModel hub;
        hub.SetFirmwareVersion(c.major, c.minor);
        EXPECT_EQ(!hub.Answer(B({c.opcode})).Bytes.isEmpty(), c.answered) << c.major << c.minor << " " << c.opcode;
    }
    SimHubModel hub;
    hub.SetFirmwareVersion('1', '3');
    // GETVER replies with the two version characters unchanged, while FirmwareMajor turns the
    // character '1' into the number 1.
    EXPECT_EQ(hub.Answer(B({GETVER})).Bytes, QByteArray("13"));
    EXPECT_EQ(hub.FirmwareMajor(), 1);
    EXPECT_EQ(hub.FirmwareVersion(), QStringLiteral("1.3"));
}

TEST(SimHubModel, InitReportsTheBoardStatusSet) {
    SimHubModel hub;
    hub.SetBoardStatus(0x05, 0x01);
    // INIT replies with the two board status bytes exactly as they were set, in the same order.
    EXPECT_EQ(hub.Answer(B({INIT})).Bytes, B({0x05, 0x01}));
}

// TAC range and multiplier stay set; the range code reads back from the TAC latch port, and
// the time expander bit survives on its port.
TEST(SimHubModel, TACRangeReadsBackThroughItsPort) {
    SimHubModel hub;
    hub.Answer(B({TACRANGE, 4}));
    hub.Answer(B({TACMUL, 2}));
    EXPECT_EQ(hub.TACRangeCode(), 4);
    EXPECT_EQ(hub.TACMultiplierCode(), 2);
    // Port 73 on the internal bus reads back the TAC range code, 4 here.
    EXPECT_EQ(hub.Answer(B({PORT, 73})).Bytes, B({4}));
    hub.Answer(B({PORT, 74, 0x02}));
    // A value written to port 74 reads back from port 75.
    EXPECT_EQ(hub.Answer(B({PORT, 75})).Bytes, B({0x02}));
    // The same addresses on the external bus are other ports.
    hub.Answer(B({SELECTCHANNEL, 1}));
    EXPECT_EQ(hub.Answer(B({PORT, 75})).Bytes, B({0}));
    EXPECT_EQ(hub.Answer(B({PORT, 73})).Bytes, B({0}));
}

TEST(SimHubModel, EepromKeepsBytesAcrossARestart) {
    SimHubModel hub;
    // An E2WRITE frame is the address followed by the value. Both stored bytes survive PowerOn,
    // and address 2, never written, reads 0.
    hub.Answer(B({E2WRITE, 1, 0x5A}));
    hub.Answer(B({E2WRITE, 255, 7}));
    hub.PowerOn();
    EXPECT_EQ(hub.Answer(B({E2READ, 1})).Bytes, B({0x5A}));
    EXPECT_EQ(hub.Answer(B({E2READ, 255})).Bytes, B({7}));
    EXPECT_EQ(hub.Answer(B({E2READ, 2})).Bytes, B({0}));
}

TEST(SimHubModel, StirrersRunAndReport) {
    SimHubModel hub;
    const auto running = [&](int n) { return hub.Answer(B({STIR_ISRUNNING, n})).Bytes; };
    // ONESTIRON starts only stirrer 3. ALLSTIRSTART covers all four, ONESTIROFF stops one of them,
    // and ALLSTIRSTOP stops the rest.
    hub.Answer(B({ONESTIRON, 3}));
    EXPECT_EQ(running(3), B({1}));
    EXPECT_EQ(running(1), B({0}));
    hub.Answer(B({ALLSTIRSTART}));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(running(n), B({1})) << n;
    hub.Answer(B({ONESTIROFF, 2}));
    EXPECT_EQ(running(2), B({0}));
    hub.Answer(B({ALLSTIRSTOP}));
    EXPECT_EQ(running(3), B({0}));
    hub.Answer(B({CHANGESTIRSPEED, 7}));
    hub.Answer(B({CHANGESTIRDIR, 0}));
    EXPECT_EQ(hub.Answer(B({STIR_GETSPEED})).Bytes, B({7}));
    EXPECT_EQ(hub.Answer(B({STIR_GETDIR})).Bytes, B({0}));
    // The configuration is what external port 70 holds.
    hub.SetPort(1, SimHubModel::StirrerBoardAddress, 2);
    EXPECT_EQ(hub.Answer(B({GETSTIRCONFIG})).Bytes, B({2}));
}

// Program stores the wiper as the potentiometer's default; the wiper takes 6 bits; a
// restart loads the stored values.
TEST(SimHubModel, DetectorModulesProgramTheirDefaults) {
    // This runs once for each detector module family with that family's four opcodes.
    for (const auto& [set, get, program, getDefault] :
         {std::array<int, 4>{MRV_SETWCR, MRV_GETWCR, MRV_PROGRAM, MRV_GETDEFAULT},
          std::array<int, 4>{MR03_SETWCR, MR03_GETWCR, MR03_PROGRAM, MR03_GETDEFAULT}}) {
        SimHubModel hub;
        hub.Answer(B({set, 2, 50}));
        EXPECT_EQ(hub.Answer(B({get, 2})).Bytes, B({50}));
        // Until PROGRAM runs, the stored default stays at 32 even though the wiper is 50.
        EXPECT_EQ(hub.Answer(B({getDefault, 2})).Bytes, B({32}));
        hub.Answer(B({program, 2}));
        EXPECT_EQ(hub.Answer(B({getDefault, 2})).Bytes, B({50}));
        // PROGRAM stores the wiper of the module it names, so module 1's default is still 32.
        EXPECT_EQ(hub.Answer(B({getDefault, 1})).Bytes, B({32}));
        hub.Answer(B({set, 2, 70}));
        // Only the low 6 bits are kept, so 70 is read back as 70 & 63 = 6.
        EXPECT_EQ(hub.Answer(B({get, 2})).Bytes, B({70 & 63}));
        hub.Answer(B({set, 1, 9}));
        hub.PowerOn();
        EXPECT_EQ(hub.Answer(B({get, 2})).Bytes, B({50}));
        // PowerOn loads the stored defaults: 50 for module 2, and 32 for module 1, whose 9 was
        // never programmed.
        EXPECT_EQ(hub.Answer(B({get, 1})).Bytes, B({32}));
    }
    SimHubModel hub;
    // The two families' presence is set separately, so each PRESENT command reports only its own
    // module.
    hub.SetDetectorModulePresent(false, true);
    EXPECT_EQ(hub.Answer(B({MRV_PRESENT})).Bytes, B({0}));
    EXPECT_EQ(hub.Answer(B({MR03_PRESENT})).Bytes, B({1}));
}

TEST(SimHubModel, TemperatureInQuarterDegrees) {
    struct Case { double celsius; QByteArray reply; };
    // The value drops to the quarter below it, so 23.9 reads as 23.75 (23, 0xC0). It is clamped
    // between 0 and 255.75: 300 gives 255, 0xC0, and -5 gives 0, 0.
    const Case cases[] = {
        {23.75, B({23, 0xC0})}, {23.25, B({23, 0x40})}, {23.5, B({23, 0x80})}, {23.9, B({23, 0xC0})},
        {255, B({255, 0})}, {300, B({255, 0xC0})}, {-5, B({0, 0})}, {0, B({0, 0})},
    };
    for (const Case& c : cases) {
        SimHubModel hub;
        hub.SetSampleTemperature(c.celsius);
        EXPECT_EQ(hub.Answer(B({GETTEMP})).Bytes.toHex(' '), c.reply.toHex(' ')) << c.celsius;
    }
}

TEST(SimHubModel, TemperatureJitterIsSeeded) {
    const auto readings = [](quint64 seed) {
        // The seed passed to the constructor drives the jitter, so the same seed must reproduce
        // all 20 readings.
        SimHubModel hub(seed);
        hub.SetSampleTemperature(25);
        hub.SetTemperatureJitter(1.0);
        QByteArray all;
        for (int i = 0; i < 20; ++i) all += hub.Answer(B({GETTEMP})).Bytes;
        return all;
    };
    EXPECT_EQ(readings(7), readings(7));
    EXPECT_NE(readings(7), readings(8));
    const QByteArray r = readings(7);
    // Stepping by 2 reads the whole-degree byte of each reading. With a jitter of 1.0 around 25,
    // it must stay between 24 and 26.
    for (int i = 0; i < r.size(); i += 2) {
        EXPECT_GE(static_cast<quint8>(r.at(i)), 24);
        EXPECT_LE(static_cast<quint8>(r.at(i)), 26);
    }
}

TEST(SimHubModel, BusDevicesAnswerOnTheSelectedBus) {
    SimHubModel hub;
    const auto valid = [&](int address) { return hub.Answer(B({ADDRISVALID, address})).Bytes; };
    // ADDRISVALID answers for the currently selected bus. Address 158 is invalid on bus 0, then
    // 158, 159 and 70 are valid once bus 1 is selected.
    EXPECT_EQ(valid(158), B({0}));   // the thermometer is on the external bus
    hub.Answer(B({SELECTCHANNEL, 1}));
    EXPECT_EQ(valid(158), B({1}));
    EXPECT_EQ(valid(159), B({1}));   // its read address
    EXPECT_EQ(valid(70), B({1}));
    EXPECT_EQ(valid(78), B({0}));
    // Address 78 answers only after SetExternalDevice adds it, and only while bus 1 is selected.
    hub.SetExternalDevice(78, true);
    EXPECT_EQ(valid(78), B({1}));
    hub.Answer(B({SELECTCHANNEL, 0}));
    EXPECT_EQ(valid(78), B({0}));
    EXPECT_EQ(hub.SelectedBus(), 0);
}

// Motors: position follows the direction codes, a move takes longer the more steps it makes,
// homing goes back to 0 in the time the way back takes.
TEST(SimHubModel, MotorMovesTakeTimeByTheirSteps) {
    SimHubModel hub;
    // A MOVEMONO frame is the channel, the step count as high byte then low byte, and a direction
    // code. Here 0, 100 is 100 steps and 2, 188 is 2 * 256 + 188 = 700 steps.
    const SimHubModel::Reply small = hub.Answer(B({MOVEMONO, 1, 0, 100, 1}));
    const SimHubModel::Reply large = hub.Answer(B({MOVEMONO, 1, 2, 188, 1}));
    EXPECT_GT(large.DelayMs, small.DelayMs);
    // The 600 extra steps add 600 * 1000 / StepsPerSecond ms, so the fixed part of the delay
    // cancels out.
    EXPECT_EQ(large.DelayMs - small.DelayMs, 600 * 1000 / SimHubModel::StepsPerSecond);
    EXPECT_GT(small.DelayMs, 50);
    // Direction 1 moves up, so 100 + 700 = 800. The following 200 steps with direction 0 bring it
    // down to 600.
    EXPECT_EQ(hub.ChannelMotor(1).Position, 800);
    hub.Answer(B({MOVEMONO, 1, 0, 200, 0}));
    EXPECT_EQ(hub.ChannelMotor(1).Position, 600);
    EXPECT_EQ(hub.ChannelMotor(1).Direction, 0);
    const SimHubModel::Reply home = hub.Answer(B({FINDOPTO, 1}));
    EXPECT_EQ(hub.ChannelMotor(1).Position, 0);
    // Homing from 600 costs the move overhead plus the time of the 600 steps back to 0.
    EXPECT_EQ(home.DelayMs, SimHubModel::MoveOverheadMs + 600 * 1000 / SimHubModel::StepsPerSecond);
    // Polariser codes: 3 up, 2 down; external boards: 0/2 up, 1/3 down.
    hub.Answer(B({MOVEMONO, 4, 0, 10, 3}));
    hub.Answer(B({MOVEMONO, 4, 0, 4, 2}));
    // The polariser on channel 4 goes 10 up with code 3 and 4 down with code 2, ending at 6.
    EXPECT_EQ(hub.ChannelMotor(4).Position, 6);
    hub.Answer(B({MOVEMONOEX, 78, 0, 30, 0}));
    hub.Answer(B({MOVEMONOEX, 78, 0, 10, 1}));
    hub.Answer(B({MOVEMONOEX, 78, 0, 4, 2}));
    hub.Answer(B({MOVEMONOEX, 78, 0, 2, 3}));
    // On external board 78 the moves give 30 - 10 + 4 - 2 = 22.
    EXPECT_EQ(hub.ExternalMotor(78).Position, 22);
    // The delay scale paces every answer.
    hub.SetDelayScale(0.5);
    EXPECT_EQ(hub.Answer(B({MOVEMONO, 2, 0, 200, 1})).DelayMs, (SimHubModel::MoveOverheadMs + 200) / 2);
}

// FINDOPTOEX with a limit shorter than the way home stops there and answers "3".
TEST(SimHubModel, ExternalSearchReportsItsLimit) {
    SimHubModel hub;
    // 3, 232 is 3 * 256 + 232 = 1000 steps, and direction code 2 moves up on an external board.
    hub.Answer(B({MOVEMONOEX, 70, 3, 232, 2}));   // 1000 steps up
    // The limit 1, 244 is 500 steps, which is shorter than the 1000 steps home. The search stops
    // at 500 and answers '3'.
    EXPECT_EQ(hub.Answer(B({FINDOPTOEX, 70, 1, 244})).Bytes, B({'3'}));   // limit 500
    EXPECT_EQ(hub.ExternalMotor(70).Position, 500);
    // The remaining 500 steps fit within the limit, so the motor reaches 0 and the reply is '4'.
    EXPECT_EQ(hub.Answer(B({FINDOPTOEX, 70, 1, 244})).Bytes, B({'4'}));
    EXPECT_EQ(hub.ExternalMotor(70).Position, 0);
    // Firmware 1 has no limit: the address alone.
    hub.SetFirmwareVersion('1', '2');
    hub.Answer(B({MOVEMONOEX, 70, 3, 232, 2}));
    EXPECT_EQ(hub.Answer(B({FINDOPTOEX, 70})).Bytes, B({'4'}));
}

TEST(SimHubModel, DisplayShowsWhatWasPrinted) {
    SimHubModel hub;
    const QByteArray status = "Mode=TCSPC TAC=2us   Delay=0ns  BVED=off";
    ASSERT_EQ(status.size(), 40);
    hub.Answer(B({PRINT, 40}) + status);
    EXPECT_EQ(hub.DisplayLine(1), QStringLiteral("Mode=TCSPC TAC=2us  "));
    EXPECT_EQ(hub.DisplayLine(2), QStringLiteral(" Delay=0ns  BVED=off"));
    hub.Answer(B({CLEAR1}));
    EXPECT_EQ(hub.DisplayLine(1), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(hub.DisplayLine(2), QStringLiteral(" Delay=0ns  BVED=off"));
    hub.Answer(Text(PRINT, "Hi"));
    EXPECT_EQ(hub.DisplayLine(1), QStringLiteral("Hi                  "));
    hub.Answer(B({CLEARDISPLAY}));
    EXPECT_EQ(hub.DisplayLine(2), QString(20, QLatin1Char(' ')));
}

TEST(SimHubModel, StateCarriesLedDelayAndShutters) {
    SimHubModel hub;
    hub.Answer(B({BVRATE, 34}));
    hub.Answer(B({BVDELAY, 17}));
    hub.Answer(B({BVPOWER, 1}));
    hub.Answer(B({BVSYNC, 0}));
    hub.Answer(B({NSDELAY, 102}));
    hub.Answer(B({MONOSHUTTER, 2, 3}));
    hub.Answer(B({INITTHERMO}));
    EXPECT_EQ(hub.LedRateCode(), 34);
    EXPECT_EQ(hub.LedDelay(), 17);
    EXPECT_TRUE(hub.LedPowerOn());
    EXPECT_FALSE(hub.LedSyncInternal());
    // The delay code 102 is read back as 70 ns.
    EXPECT_EQ(hub.DelayNs(), 70);
    EXPECT_EQ(hub.Shutter(2), 3);
    EXPECT_TRUE(hub.ThermometerStarted());
}

// ---- Faults

TEST(SimHubModel, SilenceForTheNextReplyOnly) {
    SimHubModel hub;
    hub.FailNext(SimHubModel::Fault::Silence);
    // A silenced reply still changes the hub's state, as the range code set by the lost reply
    // shows.
    EXPECT_TRUE(hub.Answer(B({TACRANGE, 3})).Bytes.isEmpty());
    EXPECT_EQ(hub.TACRangeCode(), 3);   // taken, only the reply was lost
    EXPECT_EQ(hub.Answer(B({TESTCMD})).Bytes, B({255}));
    hub.FailUntilCleared(SimHubModel::Fault::Silence);
    EXPECT_TRUE(hub.Answer(B({TESTCMD})).Bytes.isEmpty());
    EXPECT_TRUE(hub.Answer(B({INIT})).Bytes.isEmpty());
    hub.ClearFaults();
    EXPECT_EQ(hub.Answer(B({TESTCMD})).Bytes, B({255}));
}

TEST(SimHubModel, WrongByteAndExtraBytes) {
    SimHubModel hub;
    hub.FailNext(SimHubModel::Fault::WrongByte);
    // WrongByte replaces the reply's first byte, with 'x' unless SetWrongByteValue gives another.
    // On the two-byte GETVER reply only the first byte changes, "21" becoming "q1".
    EXPECT_EQ(hub.Answer(B({MRV_SETWCR, 1, 5})).Bytes, QByteArray("x"));
    EXPECT_EQ(hub.Answer(B({MRV_SETWCR, 1, 5})).Bytes, QByteArray("7"));
    hub.SetWrongByteValue('q');
    hub.FailUntilCleared(SimHubModel::Fault::WrongByte);
    EXPECT_EQ(hub.Answer(B({CLEAR1})).Bytes, QByteArray("q"));
    EXPECT_EQ(hub.Answer(B({GETVER})).Bytes, QByteArray("q1"));
    hub.ClearFaults();
    hub.FailNext(SimHubModel::Fault::ExtraBytes);
    // ExtraBytes appends "zz" to the correct reply unless SetExtraBytesValue gives other bytes.
    EXPECT_EQ(hub.Answer(B({CLEAR1})).Bytes, QByteArray("1zz"));
    EXPECT_EQ(hub.Answer(B({CLEAR1})).Bytes, QByteArray("1"));
    hub.SetExtraBytesValue(B({0, 0x81}));
    hub.FailNext(SimHubModel::Fault::ExtraBytes);
    EXPECT_EQ(hub.Answer(B({TESTCMD})).Bytes, B({255, 0, 0x81}));
}

// A restarted hub: its state is back to power-on and its next echo carries bit 7; values
// (and the two-byte replies) never do, so they do not use up the flag.
TEST(SimHubModel, ResetFlagOnTheNextEchoAfterARestart) {
    SimHubModel hub;
    hub.Answer(B({TACRANGE, 4}));
    hub.Answer(B({NSDELAY, 20}));
    hub.Answer(B({ALLSTIRSTART}));
    hub.Answer(B({CLEARDISPLAY}));
    // Arming ResetFlag restarts the hub at once, before any frame is sent. The display shows the
    // waiting text across its two lines, and the range, delay and stirrers are back to power-on.
    hub.FailNext(SimHubModel::Fault::ResetFlag);
    EXPECT_EQ(hub.DisplayLine(1), QStringLiteral("Waiting for PC commu"));
    EXPECT_EQ(hub.DisplayLine(2), QStringLiteral("nication            "));
    EXPECT_EQ(hub.TACRangeCode(), 1);
    EXPECT_EQ(hub.DelayNs(), 0);
    EXPECT_FALSE(hub.StirrerRunning(1));
    EXPECT_EQ(hub.Answer(B({PORT, 73})).Bytes, B({1}));
    EXPECT_EQ(hub.Answer(B({E2READ, 0})).Bytes, B({0}));
    EXPECT_EQ(hub.Answer(B({TESTCMD})).Bytes, B({255}));
    EXPECT_EQ(hub.Answer(B({MRV_GETWCR, 1})).Bytes, B({32}));
    EXPECT_EQ(hub.Answer(B({INIT})).Bytes, B({0, 0}));
    // The first echo after the restart carries bit 7, 20 | 0x80 = 0x94, and the next echo is
    // plain.
    EXPECT_EQ(hub.Answer(B({NSDELAY, 20})).Bytes, B({20 | 0x80}));
    EXPECT_EQ(hub.Answer(B({NSDELAY, 20})).Bytes, B({20}));
    hub.FailUntilCleared(SimHubModel::Fault::ResetFlag);
    // While the fault stays armed, every echo carries bit 7, PRINT's last character included.
    EXPECT_EQ(hub.Answer(Text(PRINT, "ok")).Bytes, B({'k' | 0x80}));
    EXPECT_EQ(hub.Answer(B({CLEAR1})).Bytes, B({'1' | 0x80}));
    hub.ClearFaults();
    EXPECT_EQ(hub.Answer(B({CLEAR1})).Bytes, B({'1'}));
}

TEST(SimHubModel, LateReplyComesAfterTheProgramsTimeout) {
    SimHubModel hub;
    hub.SetDelayScale(0);
    hub.FailNext(SimHubModel::Fault::Late);
    const SimHubModel::Reply late = hub.Answer(B({TESTCMD}));
    EXPECT_EQ(late.Bytes, B({255}));
    // With a delay scale of 0, the Late fault alone pushes DelayMs past TimeoutDefault, while the
    // reply bytes stay correct.
    EXPECT_GT(late.DelayMs, TimeoutDefault);
    EXPECT_EQ(hub.Answer(B({TESTCMD})).DelayMs, 0);
    hub.SetLateByMs(300);
    hub.FailUntilCleared(SimHubModel::Fault::Late);
    // SetLateByMs gives the exact delay of each late reply.
    EXPECT_EQ(hub.Answer(B({CLEAR1})).DelayMs, 300);
    EXPECT_EQ(hub.Answer(B({CLEAR1})).DelayMs, 300);
}

TEST(SimHubModel, OptoNeverFound) {
    SimHubModel hub;
    hub.SetOptoNeverFound(true);
    hub.Answer(B({MOVEMONO, 1, 0, 50, 1}));
    // With the opto never found, FINDOPTO gives no reply and the motor stays at 50. FINDOPTOEX
    // answers '3', as when it reaches its limit.
    EXPECT_TRUE(hub.Answer(B({FINDOPTO, 1})).Bytes.isEmpty());
    EXPECT_EQ(hub.ChannelMotor(1).Position, 50);
    EXPECT_EQ(hub.Answer(B({FINDOPTOEX, 70, 7, 8})).Bytes, B({'3'}));
    hub.SetOptoNeverFound(false);
    EXPECT_EQ(hub.Answer(B({FINDOPTO, 1})).Bytes, B({'#'}));
    // Only the search that succeeded is counted, so one failed and one good FINDOPTO give 1.
    EXPECT_EQ(hub.ChannelMotor(1).Homings, 1);
}

} // namespace
