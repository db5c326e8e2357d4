/*
 * Drives the hub link class CKVHub through a fixture that records the frames a simulated serial
 * device receives, scripted message boxes, log lines and host flags. The tests check exact bytes
 * on the wire, echo checks, timeouts, collisions and the display-clear timer. The table suites
 * HubWire and Validate take one case struct each through GetParam, and each case is named through
 * PrintTo and TestMain::CaseName. Most tests first set device.Respond or DelayMs, then call a hub
 * method, then inspect frames, logs, prompt.Asks and hub flags such as fAbortComms. HubUsbTest
 * rebuilds the hub with MakeHub(true), so its commands reach the pic fake instead of the serial
 * device; the clock tests install a FakeClock and remove it again before they return.
 */
#include "HubLinkFixture.h"
#include "CCOMPortManager.h"
#include "Clock.h"
#include "ReplyTimeout.h"
#include "ErrorBoundary.h"

using namespace HubTest;

namespace {

// ---- the bytes on the wire ------------------------------------------------------------------

struct WireCase {
    // Printed as the parameter, and turned into the generated test name by TestMain::CaseName.
    const char* Name;
    // Runs against the fixture's hub and may hold its own EXPECTs on what the call returns.
    std::function<void(CKVHub&)> Call;
    // Every frame the device must receive, in order; the comparison is exact, so an extra or
    // missing frame fails the case.
    std::vector<QByteArray> Frames;
};

// gtest finds this overload by argument-dependent lookup in the same anonymous namespace, so a
// failing case prints its name instead of the struct's raw bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.Name; }

class HubWire : public HubLinkTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(HubWire, SendsExactlyTheseFrames) {
    // FramesAfter keeps only the frames sent while the lambda runs, so frames from fixture setup
    // are not compared.
    const std::vector<QByteArray> frames = FramesAfter([&] { GetParam().Call(*hub); });
    EXPECT_EQ(frames, GetParam().Frames);
    EXPECT_FALSE(LogHas(QStringLiteral("comms mismatch")));
    // Equal open and close counts, with the port shut afterwards, show that the port was opened
    // and closed around each command, including in the multi-frame cases.
    EXPECT_EQ(ports.Opens, ports.Closes);
    EXPECT_FALSE(com.PortOpen());   // opened and closed around every command
}

// Exactly 45 characters; cut to 40 it becomes "Sample holder temperature is stable at 2", which is
// the text the 45-character case expects.
const QByteArray kFortyFive = QByteArray("Sample holder temperature is stable at 25 C..");

// Each MsgPrint case expects the clear byte first, then 34, a length byte and the text. The length
// byte counts the text actually sent: 5 for "Ready", 40 for the cut text, and 5 for the degree
// sign case, where the one non-ASCII character becomes '?'.
const WireCase kWire[] = {
    {"TestCommand", [](CKVHub& h) { EXPECT_EQ(h.TestCommand(), Cmd({255})); }, {B({255})}},
    {"ClearDisplay", [](CKVHub& h) { h.ClearDisplay(); }, {B({33})}},
    {"MsgPrint sends the clear then the text with its length",
     [](CKVHub& h) { h.MsgPrint(QStringLiteral("Ready"), false); },
     {B({33}), B({34, 5}) + "Ready"}},
    {"MsgPrint of 45 characters sends 40",
     [](CKVHub& h) { h.MsgPrint(QString::fromLatin1(kFortyFive.left(45)), false); },
     {B({33}), B({34, 40}) + kFortyFive.left(40)}},
    {"MsgPrint keeps the display to 7-bit characters",
     [](CKVHub& h) { h.MsgPrint(QStringLiteral("25 \u00B0C"), false); },
     {B({33}), B({34, 5}) + "25 ?C"}},
    {"DisplayStatusMessage sends CLEAR1 then the status line",
     [](CKVHub& h) {
         // StatusMessage("50ns", 64, true) pads each field to its column: "TAC=50ns" plus two
         // spaces, "Delay=64ns" plus one, "BVED=on" plus one, 40 characters in all, and the frame
         // carries 40 as its length byte.
         h.sStatusMsg = CKVHub::StatusMessage(QStringLiteral("50ns"), 64, true);
         h.DisplayStatusMessage();
     },
     {B({49}), B({34, 40}) + "Mode=TCSPC TAC=50ns  Delay=64ns BVED=on "}},
    {"DoCmd passes the diagnostics window's text unchanged",
     [](CKVHub& h) { EXPECT_EQ(h.DoCmd(Cmd({42, 75}), 1, 1500), Cmd({0})); },
     {B({42, 75})}},
    {"a 16-bit count goes high byte first",
     [](CKVHub& h) {
         // Count16(700) yields the bytes 2 and 188, because 700 = 2 × 256 + 188. The frame is 44,
         // 2, the count, then 1, and CheckEcho expects ",", which is byte 44 in Latin-1.
         h.sRet = h.SendString(Cmd({44, 2}) + QString::fromLatin1(HubCommandSet::Count16(700)) + Cmd({1}), 1, 1500);
         EXPECT_EQ(h.CheckEcho(QStringLiteral("[Let].MonoPos"), QStringLiteral(",")), CKVHub::Echo::Match);
     },
     {B({44, 2, 2, 188, 1})}},
    {"the delay code is echoed, not the opcode",
     [](CKVHub& h) {
         // The expected reply is 102, the data byte, so the NsDelay check is given 102 and not the
         // opcode 36.
         h.sRet = h.SendString(Cmd({36, 102}), 1, 1500);
         EXPECT_EQ(h.CheckEcho(QStringLiteral("[Let].NsDelay"), Cmd({102})), CKVHub::Echo::Match);
     },
     {B({36, 102})}},
};

// Each kWire entry becomes its own test, named from its Name and index through TestMain::CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, HubWire, ::testing::ValuesIn(kWire),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

TEST_F(HubLinkTest, WithHubMessagesOffNothingReachesTheDisplay) {
    // ReadLinkSettings follows the Save so the hub picks the setting up. With it set, no clear
    // timer is created, none of the three display calls sends a frame, and the Start tool stays
    // enabled.
    Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
    hub->ReadLinkSettings();
    EXPECT_EQ(hub->tmrClearLCD2, nullptr);
    const auto frames = FramesAfter([&] {
        hub->MsgPrint(QStringLiteral("Moving device..."), true);
        hub->ClearDisplay();
        hub->DisplayStatusMessage();
    });
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(host.Start);
}

TEST_F(HubLinkTest, StatusLineKeepsItsColumns) {
    // "2us" padded to five characters leaves three spaces before Delay, and "5ns" padded to four
    // leaves two before BVED, 40 characters in all. The second case checks a three-digit TAC with
    // a two-digit delay against DisplayChars.
    EXPECT_EQ(CKVHub::StatusMessage(QStringLiteral("2us"), 5, false), QStringLiteral("Mode=TCSPC TAC=2us   Delay=5ns  BVED=off"));
    EXPECT_EQ(CKVHub::StatusMessage(QStringLiteral("100ns"), 95, true).size(), CKVHub::DisplayChars);
}

// ---- waits, collisions and what is paused -----------------------------------------------------

TEST_F(HubLinkTest, ACommandFromATimerDuringAWaitGetsCollisionAndSendsNothing) {
    // The device answers 300 ms after each frame, so the timer set for 60 ms fires while
    // SendString is still waiting, and its TestCommand meets the busy link.
    device.DelayMs = 300;
    QString nested = QStringLiteral("<not run>");
    QTimer::singleShot(60, [&] { nested = hub->TestCommand(); });
    // The outer command still gets its echo, byte 39; the nested call got CKVHub::Collision and
    // wrote no frame.
    hub->sRet = hub->SendString(Cmd({39, 3}), 1, 1500);
    EXPECT_EQ(nested, CKVHub::Collision);
    EXPECT_EQ(hub->sRet, Cmd({39}));   // the first command completed normally
    // Lets any frame the nested call might have written reach the device before the single frame
    // is counted.
    QTest::qWait(20);
    ASSERT_EQ(device.Frames.size(), 1u);
    EXPECT_EQ(device.Frames[0], B({39, 3}));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.SendString: comms collision, command is 255, exiting")));
    EXPECT_FALSE(hub->fCommsBusy);
    // The nested member reports the collision with its box when boxes are on.
    Save(QStringLiteral("Settings"), QStringLiteral("MessageBoxesOff"), true);
    hub->sRet = nested;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(hub->CheckEcho(QStringLiteral("[Let].BVRate"), QStringLiteral("'")), CKVHub::Echo::Collision);
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("There was a communications collision during access to the Kestrova Hub, please try the command again."));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVRate: port collision handled, command not exectued")));
}

TEST_F(HubLinkTest, TheThermometerTimerPausesForEachCommandAndTheStartToolForTheDisplay) {
    std::vector<bool> thermometer, start;
    // Records both host flags at the moment each frame reaches the device, one entry per frame.
    device.OnFrame = [&](const QByteArray&) {
        thermometer.push_back(host.Thermometer);
        start.push_back(host.Start);
    };
    hub->MsgPrint(QStringLiteral("Hi"), false);
    // MsgPrint sends two frames, the clear and the text, and both flags were off for each;
    // afterwards both are back on.
    EXPECT_EQ(thermometer, (std::vector<bool>{false, false}));
    EXPECT_EQ(start, (std::vector<bool>{false, false}));
    EXPECT_TRUE(host.Thermometer);
    EXPECT_TRUE(host.Start);
    // A Start that was greyed before stays greyed, and a stopped timer stays stopped.
    host.Start = false;
    host.Thermometer = false;
    // Only flags that were on are paused and restored, so this MsgPrint must leave both off.
    hub->MsgPrint(QStringLiteral("Hi"), false);
    EXPECT_FALSE(host.Start);
    EXPECT_FALSE(host.Thermometer);
}

TEST_F(HubLinkTest, ASilentHubTimesOutWithALogLineAndTheLinkStaysUsable) {
    // A device that never replies, with a 150 ms limit on the command.
    device.Respond = [](const QByteArray&) { return QByteArray(); };
    hub->sRet = hub->SendString(Cmd({39, 3}), 1, 150);
    EXPECT_TRUE(hub->sRet.isEmpty());
    EXPECT_TRUE(hub->fAbortComms);
    // After the timeout, ReturnBytes yields a single zero byte rather than an empty array, and the
    // echo check reports a mismatch.
    EXPECT_EQ(hub->ReturnBytes(), B({0}));
    EXPECT_EQ(hub->CheckEcho(QStringLiteral("[Let].BVRate"), QStringLiteral("'")), CKVHub::Echo::Mismatch);
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.tmrTimeOut_ThatTime: timeout timer fired")));
    // The line says what came back: nothing.
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].BVRate: comms mismatch, no reply")));
    EXPECT_TRUE(prompt.Asks().empty());   // MessageBoxesOff absent: no box

    // Saving this setting as true makes the same mismatch show one "Kestrova Hub" box with the
    // queued answer.
    Save(QStringLiteral("Settings"), QStringLiteral("MessageBoxesOff"), true);
    prompt.QueueMsgBox(Ui::OK);
    hub->CheckEcho(QStringLiteral("[Let].BVRate"), QStringLiteral("'"));
    EXPECT_EQ(Boxes(QStringLiteral("Kestrova Hub")), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Communications mismatch."));

    // Once the device echoes again, the next command succeeds and clears fAbortComms, so one
    // timeout does not leave the link unusable.
    device.Respond = HubEcho;
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
    EXPECT_FALSE(hub->fAbortComms);
}

TEST_F(HubLinkTest, ALateReplyDoesNotAnswerTheNextCommand) {
    // The echo comes 250 ms after the frame, well past the 80 ms limit, so the command times out
    // empty.
    device.DelayMs = 250;
    hub->sRet = hub->SendString(Cmd({39, 3}), 1, 80);
    EXPECT_TRUE(hub->sRet.isEmpty());
    QTest::qWait(300);   // the late echo of 39 lands while the port is closed
    device.DelayMs = 0;
    // If the late 39 were still buffered, TestCommand would return it instead of its own 255.
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
}

TEST_F(HubLinkTest, ATimeOutDuringShutdownDisablesFurtherComms) {
    device.Respond = [](const QByteArray&) { return QByteArray(); };
    // With fShuttingDown set, a timeout sets fCommsDisabled instead of only aborting the one
    // command.
    hub->fShuttingDown = true;
    hub->SendString(Cmd({45, 0}), 1, 50);
    EXPECT_TRUE(hub->fCommsDisabled);
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.SendString2: timeout during shutdown, further comms disabled")));
}

TEST_F(HubLinkTest, APortThatCannotOpenFailsTheCommandAtOnce) {
    // Port 6 has no entry in the fixture's port map, so the open fails: the command returns empty
    // at once, fAbortComms is set, one failure is counted and no frame is written.
    ASSERT_TRUE(com.SetCommPort(6));   // not in the map
    EXPECT_TRUE(hub->SendString(Cmd({33}), 1, 1500).isEmpty());
    EXPECT_TRUE(hub->fAbortComms);
    EXPECT_EQ(ports.Failures, 1);
    EXPECT_TRUE(device.Frames.empty());
}

// The hub's line goes during the run (its adapter unplugged: the peer closes and its device
// path is gone). One click then sends several commands (the switch, the display message and
// the status line), every one of which finds the port unopenable: the user is told once for
// that click, and told again at the next one.
TEST_F(HubLinkTest, ALostHubIsReportedOnceForEachActionOfTheUser) {
    // A registry of its own in which port 5 belongs to the hub, and a hub built on it, so opens go
    // through this registry and not through the fixture's ports fake.
    CCOMPortManager registry;
    ASSERT_TRUE(registry.AssignPort(5, QStringLiteral("Kestrova Hub")));
    CKVHub lost(CKVHub::Surroundings{&com, &registry, &pic, &host});
    lost.ReadLinkSettings();
    lost.SetHubValid(true);
    lost.SetBoards(true, true, true, true);
    // The hub answers while the line is still up, so the later failures come only from the lost
    // line.
    EXPECT_EQ(lost.TestCommand(), Cmd({255}));   // reached before the line goes
    peer.Close();
    // A path of its own, so that a pty another process opens meanwhile cannot take its place.
    ASSERT_TRUE(Serial::WriteSerialComm(AppPaths::Registry(), {{5, home.Path() + QStringLiteral("/unplugged-tty")}}));

    // One user action: it clears the prompts, queues ten OK answers so up to ten boxes can be
    // answered, and runs SetBVPowerOn inside ErrorBoundary under the tree click's action name. It
    // returns how many "COM Port Error" boxes appeared.
    const auto click = [&](bool on) {
        prompt.Clear();
        for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
        // Failure lines are counted before and after, so the check of at least three covers this
        // click alone.
        const qsizetype failedBefore = TestLogLines().filter(QStringLiteral("does not answer, the port cannot be opened")).size();
        EXPECT_EQ(ErrorBoundary::Run(QStringLiteral("AFMain.tvwHardware_NodeClick"), [&] { lost.SetBVPowerOn(on); }),
                  ErrorBoundary::Outcome::Done);
        EXPECT_GE(TestLogLines().filter(QStringLiteral("does not answer, the port cannot be opened")).size() - failedBefore, 3)
            << "each command of the click met the closed port";
        return Boxes(QStringLiteral("COM Port Error"));
    };
    // At least three failed opens in the click, yet only one box, with this text, and no other
    // prompt.
    EXPECT_EQ(click(true), 1u);
    EXPECT_EQ(prompt.Asks().front().Text, QStringLiteral("The device on COM5 does not answer: its port cannot be opened. "
                                                          "Check that it is switched on and connected."));
    EXPECT_EQ(prompt.Asks().size(), 1u);
    // Nothing the user did not start asks the gone hub again: no clear of a display line that
    // never reached it waits to run (its tick was a second box, eight seconds later).
    ASSERT_NE(lost.tmrClearLCD2, nullptr);
    EXPECT_FALSE(lost.tmrClearLCD2->isActive());
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.MsgPrint: Hub message changed to [Brevita power is")));
    // The next click is a new action, so it shows one box again, while the repeated failures
    // inside it only log that COM5 was already reported.
    EXPECT_EQ(click(false), 1u);
    EXPECT_TRUE(LogHas(QStringLiteral("CCOMPortManager.OpenPort: port 5 was reported in this action already, no box")));
    EXPECT_FALSE(lost.tmrClearLCD2->isActive());

    // A setting the gone hub did not take is neither logged as set nor kept.
    const qint32 delayBefore = lost.NsDelay();
    prompt.Clear();
    for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
    ErrorBoundary::Run(QStringLiteral("AFMain.tvwHardware_NodeClick"), [&] { lost.SetNsDelay(delayBefore == 0 ? 5 : 0); });
    EXPECT_EQ(Boxes(QStringLiteral("COM Port Error")), 1u);
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.[Let].NsDelay: delays set to")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].NsDelay: the hub did not answer, delays not set to")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.[Let].NsDelay: comms mismatch, no reply")));
    // The delay is unchanged because the hub never answered, and no clear timer was started for
    // the failed message.
    EXPECT_EQ(lost.NsDelay(), delayBefore);
    EXPECT_FALSE(lost.tmrClearLCD2->isActive());
}

// ---- replies ----------------------------------------------------------------------------------

TEST_F(HubLinkTest, OnlyTheLastOfSeveralBytesIsKeptForAOneByteCommand) {
    // Three bytes answer a one-byte command; only the last, "!", is kept, both in the returned
    // string and in ReturnBytes.
    device.Respond = [](const QByteArray&) { return QByteArray("xy!"); };
    EXPECT_EQ(hub->SendString(Cmd({33}), 1, 1500), QStringLiteral("!"));
    EXPECT_EQ(hub->ReturnBytes(), QByteArray("!"));
}

TEST_F(HubLinkTest, AResetHubIsAnnouncedOnceThenEveryStateChangeNags) {
    // Sets bit 7 on the first byte of the normal echo, so 39 comes back as 39 | 0x80 = 167.
    device.Respond = [](const QByteArray& f) { return QByteArray(1, static_cast<char>(HubEcho(f).at(0) | 0x80)); };
    prompt.QueueMsgBox(Ui::OK);
    // SendString strips bit 7 and returns 39, sets fHubWasReset, shows one reset box and logs the
    // reset.
    EXPECT_EQ(hub->SendString(Cmd({39, 3}), 1, 1500), Cmd({39}));   // bit 7 taken off
    EXPECT_TRUE(hub->fHubWasReset);
    EXPECT_EQ(Boxes(QStringLiteral("Kestrova Hub Reset")), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Kestrova Hub has been reset!\n\nHub settings will now be updated."));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.SendString2: return bit 7 set, hub has been reset")));

    // A second reply with bit 7 set shows no new reset box.
    EXPECT_EQ(hub->SendString(Cmd({40, 9}), 1, 1500), Cmd({40}));
    EXPECT_EQ(Boxes(QStringLiteral("Kestrova Hub Reset")), 1u);   // once only

    // Two answers are queued for the two MsgPrint calls, and the hub shows two "Hub Reset" boxes
    // for them, with no mismatch logged.
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    hub->MsgPrint(QStringLiteral("One"), false);
    hub->MsgPrint(QStringLiteral("Two"), false);
    EXPECT_EQ(Boxes(QStringLiteral("Hub Reset")), 2u);
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.MsgPrint: comms mismatch")));
}

TEST_F(HubLinkTest, WithHubMessagesOffAResetHubStillSaysToRestart) {
    device.Respond = [](const QByteArray& f) { return QByteArray(1, static_cast<char>(HubEcho(f).at(0) | 0x80)); };
    prompt.QueueMsgBox(Ui::OK);
    hub->SendString(Cmd({39, 3}), 1, 1500);
    ASSERT_TRUE(hub->fHubWasReset);
    // HubMessagesOff is turned on after the reset.
    Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
    hub->ReadLinkSettings();
    prompt.QueueMsgBox(Ui::OK);
    const auto frames = FramesAfter([&] { hub->MsgPrint(QStringLiteral("Moving device..."), true); });
    EXPECT_TRUE(frames.empty());   // the display stays dark
    EXPECT_EQ(Boxes(QStringLiteral("Hub Reset")), 1u);
    // MsgPrint sends nothing, yet it shows one box and uses up the one queued answer.
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(HubLinkTest, ValueRepliesKeepBit7AndNeverMeanAReset) {
    // Commands whose replies carry values. The reply 0xC5 has bit 7 set, yet each call must return
    // it unchanged, with no reset flag and no box.
    const std::vector<QByteArray> valueCommands = {B({42, 75}), B({54}), B({56, 1}), B({58, 2}), B({59, 70}),
                                                   B({70, 16}), B({72, 1}), B({73}), B({74}), B({75}),
                                                   B({78}), B({80, 1}), B({82, 3})};
    device.Respond = [](const QByteArray&) { return B({0xC5}); };
    for (const QByteArray& command : valueCommands) {
        // Streaming the opcode names the command whose reply was altered.
        EXPECT_EQ(hub->SendString(QString::fromLatin1(command), 1, 1500), Cmd({0xC5})) << int(command.at(0));
    }
    EXPECT_FALSE(hub->fHubWasReset);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(HubLinkTest, ATestCommandAnsweredWithAnythingButItselfIsLogged) {
    // The test command expects its own echo; the reply 7 is still returned, and its value is
    // logged.
    device.Respond = [](const QByteArray&) { return B({7}); };
    EXPECT_EQ(hub->TestCommand(), Cmd({7}));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.SendString2: TESTCMD error, return value is 7")));
}

// Reply goes into sRet, Aborted into fAbortComms, Pass is the expected result, and Log is a line
// the log must contain.
struct ValidateCase {
    const char* Name;
    QString Reply;
    bool Aborted;
    bool Pass;
    const char* Log;
};

void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.Name; }

class Validate : public HubLinkTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(Validate, ReturnAgainstTheCommandByte) {
    Save(QStringLiteral("Settings"), QStringLiteral("MessageBoxesOff"), true);
    const ValidateCase& c = GetParam();
    hub->sRet = c.Reply;
    hub->fAbortComms = c.Aborted;
    const bool oneByte = c.Reply.size() == 1;
    // A box is expected only when validation fails and the reply is not exactly one character.
    // "another byte" therefore fails with a log line alone, while the empty and collision replies
    // each show one box.
    if (!c.Pass && !oneByte) prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(hub->ValidateReturn(64), c.Pass);
    if (*c.Log) {
        EXPECT_TRUE(LogHas(QString::fromLatin1(c.Log)));
    }
    EXPECT_EQ(prompt.Asks().size(), (!c.Pass && !oneByte) ? 1u : 0u);
}

const ValidateCase kValidate[] = {
    {"the echo", Cmd({64}), false, true, ""},
    {"another byte", Cmd({65}), false, false,
     "CKVHub.ValidateReturn: single char return is NOT command byte, CMD = 64, sRet = 65"},
    {"nothing", QString(), true, false, "CKVHub.ValidateReturn: comms mismatch, []"},
    {"a collision", QStringLiteral("COLLISION"), false, false, "CKVHub.ValidateReturn: port collision handled, command not exectued"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Validate, ::testing::ValuesIn(kValidate),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

// ValidateReturn2(1) passes a one-character reply. It fails an empty reply with fAbortComms set,
// logged as that case, and fails three characters without an abort, logged as an unknown error.
// None of the three shows a box.
TEST_F(HubLinkTest, Validate2TellsATimeOutFromAnUnknownFault) {
    hub->sRet = Cmd({7});
    EXPECT_TRUE(hub->ValidateReturn2(1));
    hub->sRet = QString();
    hub->fAbortComms = true;
    EXPECT_FALSE(hub->ValidateReturn2(1));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.ValidateReturn2: Len(sRet) = 0, expected = 1, fAbortComms = True")));
    hub->sRet = Cmd({1, 2, 3});
    hub->fAbortComms = false;
    EXPECT_FALSE(hub->ValidateReturn2(1));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.ValidateReturn2: Len(sRet) = 3, expected = 1, BUT fAbortComms = False, UNKNOWN ERROR")));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(HubLinkTest, TheNoHubModeSendsNothingAndPassesEchoes) {
    // The KVHub Debug setting, read through ReadLinkSettings, puts the hub in a mode where nothing
    // reaches the device.
    Save(QStringLiteral("KVHub"), QStringLiteral("Debug"), true);
    hub->ReadLinkSettings();
    const auto frames = FramesAfter([&] {
        hub->sRet = hub->SendString(Cmd({39, 3}), 1, 1500);
        hub->MsgPrint(QStringLiteral("Hi"), true);
        hub->DisplayStatusMessage();
    });
    EXPECT_TRUE(frames.empty());
    // The port was never opened, and ReturnBytes still gives one zero byte.
    EXPECT_EQ(ports.Opens, 0);
    EXPECT_EQ(hub->ReturnBytes(), B({0}));
    hub->sRet = QString();
    // The echo check matches even with an empty reply, and ValidateReturn2 fails without logging,
    // while MsgPrint still logs the new message.
    EXPECT_EQ(hub->CheckEcho(QStringLiteral("[Let].BVRate"), QStringLiteral("'")), CKVHub::Echo::Match);
    EXPECT_FALSE(hub->ValidateReturn2(1));
    EXPECT_FALSE(LogHas(QStringLiteral("ValidateReturn2")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.MsgPrint: Hub message changed to [Hi]")));
}

// ---- the display-clear timer ------------------------------------------------------------------

TEST_F(HubLinkTest, TheClearTimerClearsTheDisplayAndTriesAgainAfterACollision) {
    // MsgPrint with true arms tmrClearLCD2 at ClearDelayMs.
    hub->MsgPrint(QStringLiteral("Moving device..."), true);
    ASSERT_NE(hub->tmrClearLCD2, nullptr);
    EXPECT_TRUE(hub->tmrClearLCD2->isActive());
    EXPECT_EQ(hub->tmrClearLCD2->interval(), CKVHub::ClearDelayMs);

    // Calling the slot directly sends one clear frame and stops the timer.
    const auto frames = FramesAfter([&] { hub->tmrClearLCD2_ThatTime(); });
    EXPECT_EQ(frames, (std::vector<QByteArray>{B({33})}));
    EXPECT_FALSE(hub->tmrClearLCD2->isActive());

    // The timer fires while another command waits: the clear collides and comes back in 2 s.
    device.DelayMs = 200;
    // The slot runs 40 ms into a 200 ms wait, so its clear collides and the timer is re-armed at
    // ClearRetryMs.
    QTimer::singleShot(40, [&] { hub->tmrClearLCD2_ThatTime(); });
    hub->SendString(Cmd({39, 3}), 1, 1500);
    EXPECT_TRUE(hub->tmrClearLCD2->isActive());
    EXPECT_EQ(hub->tmrClearLCD2->interval(), CKVHub::ClearRetryMs);
}

// A file dialog or a box the user has yet to answer (the window says so): the clear would wait
// for the hub's reply beneath it, and the window's answer could not reach its caller meanwhile.
TEST_F(HubLinkTest, TheClearTimerSendsNothingWhileAWindowWaitsForTheUser) {
    hub->MsgPrint(QStringLiteral("Moving device..."), true);
    ASSERT_TRUE(hub->tmrClearLCD2->isActive());
    host.WindowWaits = true;
    // Two ticks while a window waits send nothing and leave the timer at the retry interval, but
    // the waiting line is logged only once.
    for (int due = 1; due <= 2; ++due) {
        EXPECT_TRUE(FramesAfter([&] { hub->tmrClearLCD2_ThatTime(); }).empty());
        EXPECT_TRUE(hub->tmrClearLCD2->isActive());
        EXPECT_EQ(hub->tmrClearLCD2->interval(), CKVHub::ClearRetryMs);
    }
    EXPECT_EQ(TestLogText().count(QStringLiteral("CKVHub.tmrClearLCD2_ThatTime: a window waits for the user")), 1);
    host.WindowWaits = false;
    // Once no window waits, the next tick sends the clear and stops the timer.
    EXPECT_EQ(FramesAfter([&] { hub->tmrClearLCD2_ThatTime(); }), (std::vector<QByteArray>{B({33})}));
    EXPECT_FALSE(hub->tmrClearLCD2->isActive());
}

// A box that stays up long enough for the display-clear timer to come due under it.
class BoxUpWhile : public Ui::ScriptedPrompt {
public:
    // Runs WhileUp before returning the scripted answer, so its work happens while the caller is
    // still inside the box.
    int MsgBox(const QString& text, int style, const QString& title) override {
        if (WhileUp) WhileUp();
        return ScriptedPrompt::MsgBox(text, style, title);
    }
    std::function<void()> WhileUp;
};

TEST_F(HubLinkTest, TheClearTimerWaitsForTheFourTACCommandsToEnd) {
    BoxUpWhile box;   // in place of the fixture's prompt
    hub->MsgPrint(QStringLiteral("Moving device..."), true);
    ASSERT_TRUE(hub->tmrClearLCD2->isActive());
    // The timer slot runs from inside the mismatch box shown during SetTACRange.
    box.WhileUp = [&] { hub->tmrClearLCD2_ThatTime(); };
    box.QueueMsgBox(Ui::OK);
    // Only the first frame, 47 with 1, gets a wrong reply (7), which causes the single mismatch
    // box; every other frame is echoed.
    device.Respond = [](const QByteArray& f) { return f == B({47, 1}) ? B({7}) : HubEcho(f); };
    const auto frames = FramesAfter([&] { hub->SetTACRange(4, 2); });
    ASSERT_EQ(box.Asks().size(), 1u);
    EXPECT_EQ(box.Asks()[0].Text, QStringLiteral("Communications mismatch."));
    ASSERT_GE(frames.size(), 5u);
    // All four range commands go out before the deferred clear, and the timer is then re-armed at
    // the full ClearDelayMs, not the retry interval.
    EXPECT_EQ(std::vector<QByteArray>(frames.begin(), frames.begin() + 4),
              (std::vector<QByteArray>{B({47, 1}), B({48, 1}), B({47, 4}), B({48, 2})}));
    // The clear it owed comes with the range's message, and the timer runs again after it.
    EXPECT_EQ(frames[4], B({33}));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.tmrClearLCD2_ThatTime: clearing hub display line 2")));
    EXPECT_TRUE(hub->tmrClearLCD2->isActive());
    EXPECT_EQ(hub->tmrClearLCD2->interval(), CKVHub::ClearDelayMs);
}

// ---- USB: the hub TDC card's command channel --------------------------------------------------

class HubUsbTest : public HubLinkTest {
protected:
    void SetUp() override {
        HubLinkTest::SetUp();
        // The hub is rebuilt after base setup, so commands in the tests below appear in pic.Sent
        // and not in device.Frames.
        MakeHub(true);
    }
};

TEST_F(HubUsbTest, CommandsGoToTheCardWithTheirDataAndComeBackWhenReady) {
    // The whole frame 47, 4 goes to the card, its echo 47 comes back, and the link is marked
    // synced.
    EXPECT_EQ(hub->SendString(Cmd({47, 4}), 1, 1500), Cmd({47}));
    ASSERT_EQ(pic.Sent.size(), 1u);
    EXPECT_EQ(pic.Sent[0], B({47, 4}));
    EXPECT_TRUE(device.Frames.empty());   // nothing on the serial port
    EXPECT_TRUE(hub->fUsbReplySynced);
    // With a reply length of 2, the two zero bytes come back together.
    EXPECT_EQ(hub->SendString(Cmd({62}), 2, 3000), Cmd({0, 0}));
}

TEST_F(HubUsbTest, APrintOfAnUnknownTextIsAnsweredHereAndAKnownOneIsSentAsItsNumber) {
    hub->fUsbReplySynced = true;
    // The card does not know this text, so only the clear 33 is sent, and the print is answered
    // here.
    hub->MsgPrint(QStringLiteral("Moving device..."), false);
    // The display clear goes to the card; the text is looped back without reaching it.
    EXPECT_EQ(pic.Sent, (std::vector<QByteArray>{B({33})}));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.UsbSendString: loopback LCD command")));
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.MsgPrint: comms mismatch")));

    // The card answers PRINT with "n". The known text goes out as 49, 0 and then 34, 2, 0 after
    // the clear, and no mismatch is logged despite the "n".
    pic.Respond = [](const QByteArray& f) {
        return static_cast<quint8>(f.at(0)) == HubCommandSet::PRINT ? QByteArray("n") : HubEcho(f);
    };
    pic.Sent.clear();
    hub->MsgPrint(QStringLiteral("Brevita power is on"), false);
    EXPECT_EQ(pic.Sent, (std::vector<QByteArray>{B({33}), B({49, 0}), B({34, 2, 0})}));
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.MsgPrint: comms mismatch")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.UsbSendString: remapping LCD command")));
}

TEST_F(HubUsbTest, AMotorMoveIsStartedByTheCardFromTheCommandsOwnBytes) {
    hub->fUsbReplySynced = true;
    pic.StaleReplies = 2;   // left over: drained first, so the move's echo is the one awaited
    // The four bytes after the opcode reach the card as a move rather than through Sent, and the
    // reply "," is byte 44 in Latin-1.
    EXPECT_EQ(hub->SendString(Cmd({44, 1, 2, 188, 1}), 1, 1500), QStringLiteral(","));
    EXPECT_TRUE(pic.Sent.empty());   // opcode 44 never goes over the channel
    EXPECT_EQ(pic.Moves, (std::vector<QByteArray>{B({1, 2, 188, 1})}));
}

TEST_F(HubUsbTest, TheHubsCommandsAfterTheCardIsGoneCountAsALostLinkAtShutdown) {
    // A USB hub with no card, shutting down: the command returns empty and further comms are
    // disabled.
    hub = std::make_unique<CKVHub>(CKVHub::Surroundings{&com, &ports, nullptr, &host});
    hub->SetHubIsUSB(true);
    hub->fShuttingDown = true;
    EXPECT_TRUE(hub->SendString(Cmd({45, 0}), 1, 1500).isEmpty());
    EXPECT_TRUE(hub->fCommsDisabled);
}

TEST_F(HubUsbTest, StaleRepliesAreDrainedAtMostThirtyReadsBeforeAnUnsyncedCommand) {
    pic.StaleReplies = 3;
    hub->TestCommand();
    EXPECT_TRUE(LogHas(QStringLiteral("UsbSendString: checking for buffered replies...")));
    const int drained = pic.Reads;   // counted up to the command's own first read
    // Three stale replies plus at least the command's own first read make four or more reads.
    EXPECT_GE(drained, 4);

    pic.Reads = 0;
    // A channel that never runs dry caps the drain at MaxUsbDrainReads, then one read takes the
    // reply.
    pic.StaleReplies = 1000;   // a channel that never runs dry
    hub->fUsbReplySynced = false;
    hub->TestCommand();
    EXPECT_EQ(pic.Reads, CKVHub::MaxUsbDrainReads + 1);   // 30 drain reads, then the reply's

    // Synced: no draining.
    pic.StaleReplies = 0;
    pic.Reads = 0;
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
    // When synced there is no drain, so the count is only the reads the card needs before its
    // reply, plus one.
    EXPECT_EQ(pic.Reads, pic.ReadsBeforeReply + 1);
}

TEST_F(HubUsbTest, AReplyThatNeverComesTimesOutAndTheNextCommandDrainsAgain) {
    hub->fUsbReplySynced = true;
    pic.Respond = [](const QByteArray&) { return QByteArray(); };
    EXPECT_TRUE(hub->SendString(Cmd({39, 3}), 1, 100).isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.UsbSendString: reply timeout")));
    // A reply timeout clears fUsbReplySynced and leaves a zero byte in ReturnBytes.
    EXPECT_FALSE(hub->fUsbReplySynced);
    EXPECT_EQ(hub->ReturnBytes(), B({0}));
    pic.Respond = HubEcho;
    // The next command drains again, gets 255 and marks the link synced once more.
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
    EXPECT_TRUE(hub->fUsbReplySynced);
}

TEST_F(HubUsbTest, TheReplyWaitEndsAtTheCommandsTimeOutWithoutTheTimer) {
    // A channel that never answers, and a time-out timer that is not running: the wait's own
    // limit, on the program's clock, ends it.
    FakeClock clock;
    // FakeClock drives the wait's limit; it is uninstalled before the assertions so later tests
    // use the real clock.
    Clock::Install(&clock);
    hub->fUsbReplySynced = true;
    pic.Respond = [](const QByteArray&) { return QByteArray(); };
    // Each read stops the timer and moves the clock on 400 ms, so after four reads it stands 1600
    // ms on, past the 1500 ms limit, and the wait ends well under ten reads.
    pic.OnRead = [&] {
        hub->tmrTimeOut->stop();
        clock.AdvanceMs(400);
        if (pic.Reads > 200) hub->fAbortComms = true;   // a wait without a limit ends here
    };
    EXPECT_TRUE(hub->SendString(Cmd({39, 3}), 1, 1500).isEmpty());
    Clock::Install(nullptr);
    EXPECT_LT(pic.Reads, 10);
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.WaitForUsbReply: no reply within 1500 ms")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.UsbSendString: reply timeout")));
    EXPECT_FALSE(hub->tmrTimeOut->isActive());
    EXPECT_FALSE(hub->fUsbReplySynced);
}

// A process that allows its devices more than their own time-outs (a test program's simulated
// hub, on a loaded machine) stretches both the time-out timer and the wait's own limit: a reply
// that comes after the command's 1500 ms on the program's clock is still the hub's reply.
TEST_F(HubUsbTest, TheProcessReplyFactorStretchesTheCommandsTimeOut) {
    FakeClock clock;
    Clock::Install(&clock);
    // The destructor resets the factor and the clock even when an ASSERT leaves the test early.
    const struct Restore {
        ~Restore() {
            Serial::SetReplyTimeoutFactor(1);
            Clock::Install(nullptr);
        }
    } restore;
    // A factor of 2 stretches the 1500 ms command to 3000 ms, which is the interval the first read
    // records.
    Serial::SetReplyTimeoutFactor(2);
    hub->fUsbReplySynced = true;
    pic.ReadsBeforeReply = 6;   // the reply is there at the seventh read, 2800 ms on
    std::vector<int> timerMs;
    pic.OnRead = [&] {
        timerMs.push_back(hub->tmrTimeOut->interval());
        hub->tmrTimeOut->stop();   // only the program's clock decides here
        clock.AdvanceMs(400);
    };
    // The reply at 2800 ms is past 1500 but within 3000, so it is accepted without a timeout and
    // the link stays synced.
    EXPECT_EQ(hub->SendString(Cmd({39, 3}), 1, 1500), Cmd({39}));
    EXPECT_EQ(pic.Reads, 7);
    ASSERT_FALSE(timerMs.empty());
    EXPECT_EQ(timerMs.front(), 3000);
    EXPECT_FALSE(LogHas(QStringLiteral("CKVHub.UsbSendString: reply timeout")));
    EXPECT_TRUE(hub->fUsbReplySynced);
}

TEST_F(HubUsbTest, AResetIsReportedFromTheUsbLegToo) {
    hub->fUsbReplySynced = true;
    // The card's echo has bit 7 set, so 45 comes back as 45 | 0x80; the USB path strips the bit
    // and logs the reset itself.
    pic.Respond = [](const QByteArray& f) { return QByteArray(1, static_cast<char>(HubEcho(f).at(0) | 0x80)); };
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(hub->SendString(Cmd({45, 1}), 1, 1500), Cmd({45}));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.UsbSendString: return bit 7 set, hub has been reset")));
}

} // namespace
