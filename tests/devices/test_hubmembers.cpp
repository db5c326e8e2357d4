// The hub's members: the bytes each sends, what it keeps and stores, and its answers to a
// garbled or refusing hub. The display is switched off here so that only the commands show.
#include "HubLinkFixture.h"
#include "ProgramEnded.h"
#include "MGlobalsFatal.h"
#include <QDirIterator>
#include <QFile>

using namespace HubTest;

namespace {

class HubMembersTest : public HubLinkTest {
protected:
    // Every member test starts from a hub that is present and valid, on firmware 2.1, with all
    // four boards and devices 1 to 7. No call is refused for lack of hardware unless a test takes
    // it away.
    void SetUp() override {
        HubLinkTest::SetUp();
        // Display messages are switched off, and ReadLinkSettings makes the hub read that setting
        // now. Without that call the display frames would still be sent, and every expected frame
        // list would fail.
        Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
        hub->ReadLinkSettings();
        hub->SetHubPresent(true);
        hub->SetHubValid(true);
        hub->SetFirmwareVersion(QStringLiteral("2.1"));
        hub->SetBoards(true, true, true, true);
        for (qint32 df = 1; df <= 7; ++df) hub->SetDeviceExistsAt(df, true);
        // Fatal routes end the program through this hook. Throwing ProgramEnded lets EXPECT_THROW
        // catch the end instead of the test process exiting.
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
    }
    // Clears the hook so that a later suite does not inherit the throwing exit.
    void TearDown() override { MGlobals::SetProcessEndHook(nullptr); }
    static QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<none>"));
    }
};

// One table row. Name labels the case in reports, Call runs members on the hub, and Frames is the
// exact list of frames, in order, that Call must send.
struct MemberCase {
    const char* Name;
    std::function<void(CKVHub&)> Call;
    std::vector<QByteArray> Frames;
};

// Lets gtest print a case by its name instead of dumping the std::function.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.Name; }

class HubMemberWire : public HubMembersTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(HubMemberWire, SendsTheseBytes) {
    // The default echo answers must also pass the hub's own reply check, so no "comms mismatch"
    // may be logged.
    EXPECT_EQ(FramesAfter([&] { GetParam().Call(*hub); }), GetParam().Frames);
    EXPECT_FALSE(LogHas(QStringLiteral("comms mismatch")));
}

// Runs record with calibration switched on, then switches it off again. As the monochromator row
// shows, the calibrating move sends no frame, so it only sets the position the next move starts
// from.
void Calibrate(CKVHub& h, const std::function<void()>& record) {
    h.SetCalibrating(true);
    record();
    h.SetCalibrating(false);
}

// The delay rows show values up to 63 sent unchanged, while 64 and 70 are sent 32 higher, as 96
// and 102. The port rows show that a read goes to the address one above the write address (74 is
// read at 75). The time expander reads first, gets 0, and then writes 0 with bit 1 set, which is
// 2. The TAC row passes through range 1, multiplier 1 before it reaches range 4, multiplier 2. The
// external motor's 700 appears as 2, 188, since 2 × 256 + 188 = 700.
const MemberCase kMembers[] = {
    {"LED rate 50 kHz is code 34", [](CKVHub& h) { EXPECT_TRUE(h.SetBVRate(50000)); }, {B({39, 34})}},
    {"LED rate 250 kHz is code 1", [](CKVHub& h) { h.SetBVRate(250000); }, {B({39, 1})}},
    {"LED delay", [](CKVHub& h) { h.SetBVDelay(12); }, {B({40, 12})}},
    {"LED external sync", [](CKVHub& h) { h.SetBVSyncInternal(false); }, {B({46, 0})}},
    {"LED output on", [](CKVHub& h) { EXPECT_TRUE(h.SwitchBVPower(true)); }, {B({45, 1})}},
    {"coaxial delay 63 is sent as 63", [](CKVHub& h) { h.SetNsDelay(63); }, {B({36, 63})}},
    {"coaxial delay 64 is sent as 96", [](CKVHub& h) { h.SetNsDelay(64); }, {B({36, 96})}},
    {"coaxial delay 70 is sent as 102", [](CKVHub& h) { h.SetNsDelay(70); }, {B({36, 102})}},
    {"TAC range 2 us goes through 50 ns",
     [](CKVHub& h) { h.SetTACRange(4, 2); },
     {B({47, 1}), B({48, 1}), B({47, 4}), B({48, 2})}},
    {"port 74 is read at 75", [](CKVHub& h) { EXPECT_EQ(h.PortRead(74), 0); }, {B({42, 75})}},
    {"port write", [](CKVHub& h) { EXPECT_TRUE(h.PortWrite(74, 5)); }, {B({42, 74, 5})}},
    {"time expander on sets bit 1 of port 74", [](CKVHub& h) { h.SetBiasedAmpOn(true); }, {B({42, 75}), B({42, 74, 2})}},
    {"monochromator 500 to 450 nm",
     [](CKVHub& h) {
         // Sets the starting position at 500 without a frame of its own, so only the 450 move is
         // in the expected list.
         Calibrate(h, [&] { h.SetMonoPos(1, 500); });
         // On firmware 2.1 the move is preceded by the single-byte frame 63. The old-firmware test
         // below shows that this frame is left out on 1.1.
         h.SetMonoPos(1, 450);
         // MonoPos reports the new position once the move is done.
         EXPECT_EQ(h.MonoPos(1), 450);
     },
     {B({63}), B({44, 1, 0, 100, 0})}},
    {"polariser 0 to 270 degrees",
     [](CKVHub& h) {
         // SetMopolPos takes the angle by reference and may rewrite it to the step grid, so a
         // variable is needed rather than a literal.
         float angle = 270.0f;
         h.SetMopolPos(4, angle);
     },
     {B({44, 4, 14, 16, 3})}},
    {"monochromator shutter closed", [](CKVHub& h) { h.SetMonoShutter(1, 3); }, {B({38, 1, 3})}},
    {"monochromator under computer control",
     [](CKVHub& h) { h.SetMonoEnabled(2, true); },
     {B({42, 117}), B({42, 116, 0x10})}},
    {"external motor up in half steps",
     [](CKVHub& h) { EXPECT_TRUE(h.MoveMotorExt(0x40, 700, true, true)); },
     {B({53, 0x40, 2, 188, 2})}},
    {"external opto search with its limit on firmware 2",
     [](CKVHub& h) { h.FindOptoExt(0x40); },
     {B({52, 0x40, 0, 0})}},
    {"stirrer one on", [](CKVHub& h) { h.Stir_StartOne(2); }, {B({69, 2})}},
    {"stirrer speed", [](CKVHub& h) { h.Stir_ChangeStirSpeed(5); }, {B({67, 5})}},
    {"EEPROM write", [](CKVHub& h) { h.SetE2Value(16, 200); }, {B({71, 16, 200})}},
};

// Case names come from each row's Name and index, through TestMain::CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, HubMemberWire, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

// Before firmware 1.2 the hub has no EXT_DELAY; the move is stored when it is done.
TEST_F(HubMembersTest, AMonochromatorMoveOnOldFirmwareGoesWithoutExtDelay) {
    // Lowers the firmware below 1.2 after SetUp, so only this test sees the old protocol.
    hub->SetFirmwareVersion(QStringLiteral("1.1"));
    Calibrate(*hub, [&] { hub->SetMonoPos(1, 500); });
    const auto frames = FramesAfter([&] { hub->SetMonoPos(1, 450); });
    // The move frame is the same as on 2.1, but no 63 frame comes before it.
    EXPECT_EQ(frames, (std::vector<QByteArray>{B({44, 1, 0, 100, 0})}));
    // The new position is stored under KVHub\Motor once the move is done.
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\Motor"), QStringLiteral("MonoPos1")), QStringLiteral("450"));
}

TEST_F(HubMembersTest, ThePolariserOvershootsGoingDownAndComesBack) {
    // Sets a polariser backlash of 10 steps, which the next downward move reads.
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("MopolBacklashSteps"), 10);
    float angle = 270.0f;
    // Moves up to 270 first, outside FramesAfter, so the recorded move is the downward one.
    hub->SetMopolPos(4, angle);
    angle = 90.0f;
    const auto frames = FramesAfter([&] { hub->SetMopolPos(4, angle); });
    // Going down gives two frames: a move enlarged by the backlash, then a short move of 20 back.
    // The 20 is the 10 backlash steps counted twice, as the step-grid test counts steps.
    EXPECT_EQ(frames, (std::vector<QByteArray>{B({44, 4, 9, 116, 2}), B({44, 4, 0, 20, 3})}));
}

TEST_F(HubMembersTest, APolariserAngleSnapsToTheStepGrid) {
    // Sets 2000 steps per turn for polariser 5.
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("MopolStepsPerRev5"), 2000);
    float angle = 10.0f;
    // 10 degrees is 10 × 2000 / 360 ≈ 55.6 steps, which rounds to 56. Then 56 × 360 / 2000 = 10.08
    // degrees, which is written back into angle and kept as the position.
    const auto frames = FramesAfter([&] { hub->SetMopolPos(5, angle); });
    EXPECT_FLOAT_EQ(angle, 10.08f);
    EXPECT_FLOAT_EQ(hub->MopolPos(5), 10.08f);
    EXPECT_EQ(frames, (std::vector<QByteArray>{B({44, 5, 0, 112, 3})}));   // 56 steps, counted twice
}

TEST_F(HubMembersTest, TheTurretGoingDownOvershootsByItsBacklash) {
    // Sets a turret backlash of 20 steps, used by the downward move.
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("TurretBacklashSteps"), 20);
    // Position 4 is set by calibration, which sends nothing, so the move from 4 to 2 is the only
    // one recorded.
    Calibrate(*hub, [&] { hub->SetSampleTurretPos(4); });
    const auto frames = FramesAfter([&] { hub->SetSampleTurretPos(2); });
    // Only the bytes from the third one on are compared; the first two of each frame are not
    // checked here.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].mid(2), B({4, 196, 0}));   // 1200 + 20 steps down
    EXPECT_EQ(frames[1].mid(2), B({0, 20, 1}));    // and 20 back up
    // The position kept is the target, not the overshoot.
    EXPECT_EQ(hub->SampleTurretPos(), 2);
}

TEST_F(HubMembersTest, FocusMovesInStepsOfItsTravel) {
    // Marks focus drive 1 as present and starts it at stored position 95.
    Save(QStringLiteral("KVHub\\Focus"), QStringLiteral("Present1"), true);
    Save(QStringLiteral("KVHub\\Focus"), QStringLiteral("Pos1"), 95);
    const auto frames = FramesAfter([&] { hub->SetFocusPos(1, 40); });
    // Only the first frame is checked; any later frames are not.
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0], B({53, 78, 1, 29, 0}));   // 285 steps up, full steps
    // The stored Pos1 afterwards is 380, not the 40 passed in.
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\Focus"), QStringLiteral("Pos1")), QStringLiteral("380"));
}

TEST_F(HubMembersTest, KillPowerExtWritesOnlyAnEvenPortValue) {
    // Every two-byte 42 frame (a port read) gets 0x40, an even value; all other frames are echoed.
    device.Respond = [](const QByteArray& f) {
        if (f.size() == 2 && static_cast<quint8>(f.at(0)) == 42) return B({0x40});
        return HubEcho(f);
    };
    // The read at 0x41 returns 0x40, so a write of 0x61 to 0x40 follows. All of this happens
    // between the 50,1 and 50,0 frames.
    EXPECT_EQ(FramesAfter([&] { hub->KillPowerExt(0x40); }),
              (std::vector<QByteArray>{B({50, 1}), B({42, 0x41}), B({42, 0x40, 0x61}), B({50, 0})}));
    // Now the read returns an odd value, 0x41.
    device.Respond = [](const QByteArray& f) {
        if (f.size() == 2 && static_cast<quint8>(f.at(0)) == 42) return B({0x41});
        return HubEcho(f);
    };
    // With an odd read value the write is left out. Only the read and the 50 frames around it
    // remain.
    EXPECT_EQ(FramesAfter([&] { hub->KillPowerExt(0x40); }), (std::vector<QByteArray>{B({50, 1}), B({42, 0x41}), B({50, 0})}));
}

TEST_F(HubMembersTest, TheTACRangeChangePausesAtFiftyNanosecondsAndKeepsTheRange) {
    const auto frames = FramesAfter([&] { hub->SetTACRange(4, 2); });
    // ArrivalMs holds one time for each frame the device took in, so four frames give four times.
    ASSERT_EQ(device.ArrivalMs.size(), 4u);
    // The hub waits at least 500 ms on the intermediate 50 ns range before it sends the target
    // range.
    EXPECT_GE(device.ArrivalMs[2] - device.ArrivalMs[1], 500);
    // Range 4 with multiplier 2 gives 2000 ns, shown as "2us". The setting stores the range index
    // 4, not the multiplier.
    EXPECT_DOUBLE_EQ(hub->GetTACRange(), 2000.0);
    EXPECT_EQ(hub->GetTACRangeStr(), QStringLiteral("2us"));
    EXPECT_EQ(hub->TACMul(), 2);
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\TAC"), QStringLiteral("Range")), QStringLiteral("4"));
}

TEST_F(HubMembersTest, RangeTextsTakeTheirUnits) {
    // Below 1000 the value stays in ns, so 999 is "999ns". Each factor of 1000 moves to the next
    // unit: 2 000 000 ns is "2ms" and 1e9 ns is "1s".
    const std::pair<double, const char*> cases[] = {{50, "50ns"}, {999, "999ns"}, {1000, "1us"}, {2000, "2us"},
                                                    {500000, "500us"}, {2000000, "2ms"}, {1e9, "1s"}};
    for (const auto& [ns, text] : cases) EXPECT_EQ(CKVHub::TACRangeText(ns), QLatin1String(text)) << ns;
}

TEST_F(HubMembersTest, RatesAndMultipliersTheHardwareLacksAreRefusedBeforeAnythingIsSent) {
    // One OK is queued for each of the three refusals, since each one shows a box.
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    const auto frames = FramesAfter([&] {
        // 123456 matches no rate in the table, so it is refused and logged.
        EXPECT_FALSE(hub->SetBVRate(123456));
        // Multiplier 3 is out of range.
        hub->SetTACRange(4, 3);
        // 96 is refused as a delay, even though a delay of 64 goes out as 96 on the wire.
        hub->SetNsDelay(96);
    });
    // The refusals happen before any frame goes out.
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(prompt.Asks().size(), 3u);
    // The rate keeps its earlier value of 1000000.
    EXPECT_EQ(hub->BVRate(), 1000000);
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVRate: Case Else, lRate = 123456")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.SetTACRange: TAC range Mul out-of-range in SetTACRange: 3")));
}

TEST_F(HubMembersTest, AnUnansweredSwitchOnLeavesTheOutputOff) {
    // Opcode 45 is answered with 7 instead of its echo, so the hub sees its switch command
    // refused.
    device.Respond = [](const QByteArray& f) { return static_cast<quint8>(f.at(0)) == 45 ? B({7}) : HubEcho(f); };
    EXPECT_FALSE(hub->SwitchBVPower(true));
    // Because the reply does not match, the output stays off, and the log records it as off.
    EXPECT_FALSE(hub->BVPowerOn());
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVPowerOn: comms mismatch, fIsOn=True, 7")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVPowerOn: Brevita power is off")));
    // Without the LED boards nothing is sent at all.
    hub->SetBoards(false, true, true, true);
    // Without those boards, SwitchBVPower returns false before it sends anything.
    EXPECT_TRUE(FramesAfter([&] { EXPECT_FALSE(hub->SwitchBVPower(true)); }).empty());
}

// An unanswered switch leaves the output as the program knew it, and the hub's display and its
// status line show that state, whichever way the switch went.
TEST_F(HubMembersTest, AnUnansweredSwitchShowsTheStateTheProgramHolds) {
    // Unlike the other tests, display messages are on here, so the display frames can be checked.
    Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), false);
    hub->ReadLinkSettings();
    struct Case {
        bool WasOn;
        bool Asked;
    };
    // Covers all four pairs of state held and state asked for, including asking for the state
    // already held.
    const Case cases[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "was on " << c.WasOn << ", asked " << c.Asked);
        // Sets the starting state with plain echo answers, which the hub accepts.
        device.Respond = HubEcho;
        hub->SwitchBVPower(c.WasOn);
        ASSERT_EQ(hub->BVPowerOn(), c.WasOn);
        // Then the switch command gets 7 as its answer, which does not match.
        device.Respond = [](const QByteArray& f) { return static_cast<quint8>(f.at(0)) == 45 ? B({7}) : HubEcho(f); };
        // SwitchBVPower returns the state held. That stays the starting state, whichever way the
        // switch was asked to go.
        const auto frames = FramesAfter([&] { EXPECT_EQ(hub->SwitchBVPower(c.Asked), c.WasOn); });
        EXPECT_EQ(hub->BVPowerOn(), c.WasOn);
        const QByteArray shown = QByteArray("Brevita power is ") + (c.WasOn ? "on" : "off");
        const QByteArray status = QByteArray(" BVED=") + (c.WasOn ? "on " : "off");
        bool printed = false, statusShown = false;
        // Display frames have opcode 34. The text starts at the third byte, after the opcode and a
        // length byte, the same layout the start-up Release test builds.
        for (const QByteArray& f : frames) {
            if (static_cast<quint8>(f.at(0)) != 34) continue;
            const QByteArray text = f.mid(2);
            printed = printed || text == shown;
            // The status line starts with "Mode=TCSPC" and ends with the LED state padded to three
            // letters, " BVED=on " or " BVED=off".
            if (text.startsWith("Mode=TCSPC")) {
                statusShown = true;
                EXPECT_TRUE(text.endsWith(status)) << text.constData();
            }
        }
        EXPECT_TRUE(printed) << shown.constData();
        EXPECT_TRUE(statusShown);
        // The log names the state that was asked for, not the state held.
        EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVPowerOn: comms mismatch, fIsOn=%1, 7")
                               .arg(c.Asked ? QStringLiteral("True") : QStringLiteral("False"))));
        // The stored PowerOn follows the held state, written as "True" or "False".
        EXPECT_EQ(Setting(QStringLiteral("KVHub\\Brevita"), QStringLiteral("PowerOn")), c.WasOn ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

TEST_F(HubMembersTest, TheThermometerReadingDecodesQuarterDegrees) {
    // The second byte adds quarter degrees from its top two bits: 0xC0 adds 0.75, 0x40 adds 0.25
    // and 0x80 adds 0.5. A second byte of 0 adds nothing, so 255 with 0 is 255.0.
    EXPECT_FLOAT_EQ(CKVHub::DecodeTemperature(23, 0xC0), 23.75f);
    EXPECT_FLOAT_EQ(CKVHub::DecodeTemperature(23, 0x40), 23.25f);
    EXPECT_FLOAT_EQ(CKVHub::DecodeTemperature(255, 0), 255.0f);
    // The thermometer must be marked valid in the settings before GetSampleTemp asks the hub.
    Save(QStringLiteral("Settings"), QStringLiteral("SampleThermoValid"), true);
    // Opcode 62 answers 21 and 0x80, which is read as 21.5.
    device.Respond = [](const QByteArray& f) { return static_cast<quint8>(f.at(0)) == 62 ? B({21, 0x80}) : HubEcho(f); };
    EXPECT_FLOAT_EQ(hub->GetSampleTemp(), 21.5f);
}

TEST_F(HubMembersTest, AStirrerAskedTwiceIsLookedUpOnce) {
    device.Respond = [](const QByteArray& f) {
        const quint8 op = static_cast<quint8>(f.at(0));
        // The device answers 1 to opcode 59 and 0 to opcode 75; the 75 frames are counted below.
        if (op == 59) return B({1});
        if (op == 75) return B({0});
        return HubEcho(f);
    };
    EXPECT_TRUE(hub->Stir_IsPresent(1));
    EXPECT_TRUE(hub->Stir_IsPresent(1));
    size_t configs = 0;
    // The second Stir_IsPresent call must reuse what the first one found, so 75 is sent only once
    // across both calls.
    for (const QByteArray& f : device.Frames) configs += static_cast<quint8>(f.at(0)) == 75 ? 1 : 0;
    EXPECT_EQ(configs, 1u);
    // The result is also stored as StirrerPresent1.
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\Motor"), QStringLiteral("StirrerPresent1")), QStringLiteral("True"));
}

TEST_F(HubMembersTest, AGarbledDetectorModuleWriteIsLoggedForTheMRVAndFatalForTheMR03) {
    // Every frame is answered with "x", a reply that neither module's write accepts.
    device.Respond = [](const QByteArray&) { return QByteArray("x"); };
    // The MRV write returns false and only logs.
    EXPECT_FALSE(hub->MRV_SetWCR(1, 30));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.MRV_SetWCR: Case Else -- eh?")));
    // The MR03 write takes the fatal route, which shows a box before the end hook throws.
    prompt.QueueMsgBox(Ui::OK);   // the fatal box
    EXPECT_THROW(hub->MR03_SetWCR(1, 30), ProgramEnded);
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.MR03_SetWCR: Case Else, sRet = x")));
}

// The simulated detector counts under the module's settings as the program knows them: the
// wipers the module confirmed, written or read, with either model's commands; a refused write
// or a read that got no answer leaves what was known.
TEST_F(HubMembersTest, TheDetectorModulesWipersAreKnownOnlyOnceTheModuleConfirmedThem) {
    // No wiper is known before any exchange with the module.
    EXPECT_EQ(hub->DetectorModuleWiper(3), std::nullopt) << "nothing exchanged yet";
    // MRV_SETWCR is answered with "7", which is taken as success. Everything else gets the byte
    // 0x0B, which is read as 11.
    device.Respond = [](const QByteArray& frame) { return frame.at(0) == char(HubCommandSet::MRV_SETWCR) ? QByteArray("7") : QByteArray("\x0B"); };
    EXPECT_TRUE(hub->MRV_SetWCR(3, 50));
    // The confirmed write records 50 for wiper 3.
    EXPECT_EQ(hub->DetectorModuleWiper(3), 50);
    // A read records the value it read, 11 for wiper 1.
    EXPECT_EQ(hub->MRV_GetWCR(1), 11);
    EXPECT_EQ(hub->DetectorModuleWiper(1), 11);
    EXPECT_EQ(hub->DetectorModuleWiper(2), std::nullopt);
    // GetDefault also reads 11, but that value is the stored default, so wiper 2 stays unknown.
    EXPECT_EQ(hub->MRV_GetDefault(2), 11);
    EXPECT_EQ(hub->DetectorModuleWiper(2), std::nullopt) << "the stored default is not the wiper";
    // The MR03 commands take "O" as their confirmation.
    device.Respond = [](const QByteArray&) { return QByteArray("O"); };
    EXPECT_TRUE(hub->MR03_SetWCR(2, 5));
    EXPECT_EQ(hub->DetectorModuleWiper(2), 5);
    // The register holds six bits, as the module keeps them.
    EXPECT_TRUE(hub->MR03_SetWCR(2, 64 + 9));
    // 64 + 9 = 73, of which only the low six bits are kept, giving 9.
    EXPECT_EQ(hub->DetectorModuleWiper(2), 9);

    device.Respond = [](const QByteArray&) { return QByteArray("x"); };
    // A write answered "x" is refused, so wiper 3 keeps 50.
    EXPECT_FALSE(hub->MRV_SetWCR(3, 10));
    EXPECT_EQ(hub->DetectorModuleWiper(3), 50);
    device.Respond = [](const QByteArray&) { return QByteArray(); };
    // A read with no answer returns 0, and wiper 3 still keeps 50.
    EXPECT_EQ(hub->MRV_GetWCR(3), 0);
    EXPECT_EQ(hub->DetectorModuleWiper(3), 50);
    // Channels 0 and 4 report no wiper.
    EXPECT_EQ(hub->DetectorModuleWiper(0), std::nullopt);
    EXPECT_EQ(hub->DetectorModuleWiper(4), std::nullopt);
}

TEST_F(HubMembersTest, ThePasswordIsKeptAsAHashAndNeverWritten) {
    // A fresh setting store has no password set.
    EXPECT_FALSE(hub->HasBVPassword());
    hub->SetBVPassword(QStringLiteral("sunflower"));
    EXPECT_TRUE(hub->HasBVPassword());
    // Only the stored form is read here, and it must not contain the word in the clear.
    const QString stored = Setting(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Password"));
    EXPECT_FALSE(stored.contains(QStringLiteral("sunflower")));
    EXPECT_TRUE(hub->CheckBVPassword(QStringLiteral("sunflower")));
    // The check is case-sensitive.
    EXPECT_FALSE(hub->CheckBVPassword(QStringLiteral("Sunflower")));

    // A configuration file carries the installed word in the clear: it is hashed when read.
    Save(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Password"), QStringLiteral("gemstyle"));
    // The first check reads the word stored in the clear, matches it, and replaces the stored
    // value with its hashed form, as the next line checks.
    EXPECT_TRUE(hub->CheckBVPassword(QStringLiteral("gemstyle")));
    EXPECT_NE(Setting(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Password")), QStringLiteral("gemstyle"));
    // The rewritten value still matches the same word.
    EXPECT_TRUE(hub->CheckBVPassword(QStringLiteral("gemstyle")));
    // Neither word may appear in any log line.
    for (const QString& line : TestLogLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("gemstyle")));
        EXPECT_FALSE(line.contains(QStringLiteral("sunflower")));
    }
    // Nor in the settings as stored on disk.
    QDirIterator files(home.RegistryPath(), QDir::Files, QDirIterator::Subdirectories);
    // Counts the settings files, so the scan cannot pass by finding none.
    int hives = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        // Every file under the registry path must open for reading.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ++hives;
        EXPECT_FALSE(bytes.contains("gemstyle")) << f.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("sunflower")) << f.fileName().toStdString();
    }
    EXPECT_GT(hives, 0);
    // An empty password removes the stored one.
    hub->SetBVPassword(QString());
    EXPECT_FALSE(hub->HasBVPassword());
}

} // namespace
