// The 8100TW driver against the simulated controller on a pty: its start-up and release, the
// registers it reads and writes, and every fault of the line: each gives its box or log line,
// and none yields a reading.
#include "TempControlFixture.h"
#include "ReplyTimeout.h"

using namespace TempTest;
using ModbusRtu::ReadRegister;
using ModbusRtu::WriteRegister;

namespace {

const QString kTitle = QStringLiteral("Temperature Controller");

class Eurotherm : public TempLinkTest {
protected:
    // Builds the driver on the fixture's port control and port manager, then waits 10 ms so the
    // event loop can carry its start-up frame to the simulator before a test looks at the recorded
    // frames.
    std::unique_ptr<CEurotherm> Make() {
        auto e = std::make_unique<CEurotherm>(com, ports);
        QTest::qWait(10);
        return e;
    }
};

TEST_F(Eurotherm, StartsByClaimingItsPortAndSettingRegister279AndClearsItAtRelease) {
    auto e = Make();
    ASSERT_TRUE(e->InitOK());
    // Start-up sends exactly one frame, the write of 1 to register 279 at slave address 1, and
    // nothing else.
    EXPECT_EQ(sim.Frames, (std::vector<QByteArray>{WriteRegister(1, 279, 1)}));
    EXPECT_EQ(sim.Register279, 1);
    EXPECT_EQ(ports.Owners.value(5), QStringLiteral("Valdane Corvel Aslit 8100TW"));
    EXPECT_EQ(com.Settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_FALSE(com.PortOpen());   // opened and closed around the exchange
    // Every open of the port during start-up is matched by a close, so the driver holds no open
    // line between exchanges.
    EXPECT_EQ(ports.Opens, ports.Closes);
    // Destroying the driver sends the release frame without waiting for a reply, so the test waits
    // 20 ms for it to reach the simulator before checking that register 279 is back at 0.
    e.reset();
    QTest::qWait(20);
    EXPECT_EQ(sim.Frames.back(), WriteRegister(1, 279, 0));
    EXPECT_EQ(sim.Register279, 0);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Eurotherm, ReadsTheProcessValueAndTheSetPointAndWritesTheSetPoint) {
    auto e = Make();
    model.SetTemperature(-10);
    model.TimeConstantS = 1e9;   // holds still for the read
    // FramesAfter records only the frames sent while the lambda runs, so the one read of register
    // 1 is all a temperature reading costs.
    EXPECT_EQ(FramesAfter([&] { EXPECT_EQ(e->CurrentTemp(), std::optional<float>(-10.0f)); }),
              (std::vector<QByteArray>{ReadRegister(1, 1)}));
    EXPECT_EQ(FramesAfter([&] { EXPECT_TRUE(e->SetTargetTemp(-5.0f)); }),
              (std::vector<QByteArray>{QByteArray::fromHex("01060002FFFB2879")}));
    EXPECT_EQ(model.SetPoint(), -5.0);
    // The target is read back from register 2 on the controller, not from a value the driver kept
    // after the write.
    EXPECT_EQ(FramesAfter([&] { EXPECT_EQ(e->TargetTemp(), std::optional<float>(-5.0f)); }),
              (std::vector<QByteArray>{ReadRegister(1, 2)}));
    EXPECT_TRUE(prompt.Asks().empty());
}

// A process that allows its devices more than their own time-outs (a test program's simulated
// controller, on a loaded machine) waits that much longer: a reply the line brings after the
// controller's own time-out is still its reading, with no box.
TEST_F(Eurotherm, TheProcessReplyFactorStretchesTheReplyWait) {
    auto e = Make();
    ASSERT_TRUE(e->InitOK());
    model.SetTemperature(-10);
    model.TimeConstantS = 1e9;
    Clock::Install(nullptr);   // the line's delay and the wait on one clock, real time
    // Its destructor puts the factor back to 1 however the test leaves, including an ASSERT that
    // returns early, so later tests see the normal time-out.
    const struct Restore {
        ~Restore() { Serial::SetReplyTimeoutFactor(1); }
    } restore;
    // From here each request is answered 150 ms after it arrived.
    QObject::disconnect(&line, nullptr, &sim, nullptr);
    QObject relay;
    QByteArray pending;
    QObject::connect(&line, &Serial::ByteLink::ReadyRead, &relay, [&] {
        pending += line.Read();
        // Each read request is 8 bytes, so bytes are collected until whole frames are present and
        // each is answered separately; the frame is captured by value because pending is trimmed
        // before the timer fires.
        for (; pending.size() >= 8; pending.remove(0, 8)) {
            const QByteArray frame = pending.left(8);
            QTimer::singleShot(150, &relay, [&, frame] { line.Write(sim.Answer(frame)); });
        }
    });
    // On its own 50 ms the driver would give up before the 150 ms reply; with the factor of 60 it
    // waits 50 x 60 = 3000 ms and gets the reading.
    e->ReplyTimeoutMs = 50;
    Serial::SetReplyTimeoutFactor(60);
    EXPECT_EQ(e->CurrentTemp(), std::optional<float>(-10.0f));
    EXPECT_TRUE(prompt.Asks().empty());
}

// The range is -70 to +100 inclusive: 100.5 and -70.5 are refused before any frame is sent, while
// 100.0 sits on the edge and goes out as one frame.
TEST_F(Eurotherm, RefusesTargetsOutsideItsOwnRangeWithoutTraffic) {
    auto e = Make();
    EXPECT_TRUE(FramesAfter([&] { EXPECT_FALSE(e->SetTargetTemp(100.5f)); }).empty());
    EXPECT_TRUE(FramesAfter([&] { EXPECT_FALSE(e->SetTargetTemp(-70.5f)); }).empty());
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.[Let].TargetTemp: target temperature 100.5 is out of range (-70 to +100)")));
    EXPECT_EQ(FramesAfter([&] { EXPECT_TRUE(e->SetTargetTemp(100.0f)); }).size(), 1u);
}

// One line fault to inject, with the name gtest uses to label the case.
struct EurothermFault {
    const char* Name;
    SimTempPeer::Fault Fault;
};
// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const EurothermFault& c, std::ostream* os) { *os << c.Name; }

class EurothermLineFault : public Eurotherm, public ::testing::WithParamInterface<EurothermFault> {};

// The sample is at its target: a garbled reply read as a number could only look right.
TEST_P(EurothermLineFault, AsksRetryOrCancelAndAfterCancelNeverTalksAgain) {
    auto e = Make();
    model.SetSetPoint(20);
    model.SetTemperature(20);
    // No FaultReplies limit is set, so every reply stays spoilt and only the answers queued for
    // the boxes decide how the call ends.
    sim.CurrentFault = GetParam().Fault;
    // Cancel answers the retry-or-cancel box; the OK answers the second box, the one that points
    // to the settings page.
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(e->CurrentTemp(), std::nullopt);
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_TRUE(prompt.Asks()[0].Text.startsWith(QStringLiteral("Communications with the temperature controller have timed out.")));
    EXPECT_TRUE(prompt.Asks()[0].Text.endsWith(QStringLiteral("(on port 5) is switched on.")));
    EXPECT_EQ(prompt.Asks()[0].Style, Ui::RetryCancel + Ui::Exclamation);
    EXPECT_EQ(prompt.Asks()[0].Title, kTitle);
    EXPECT_TRUE(prompt.Asks()[1].Text.contains(QStringLiteral("Advanced Settings (F4)")));
    // After a cancel the driver stays aborted: the next reading sends no frame, logs the abort
    // flag and leaves the port closed.
    EXPECT_TRUE(e->AbortComms());
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.SendString: cancelled...")));
    EXPECT_TRUE(FramesAfter([&] { EXPECT_EQ(e->CurrentTemp(), std::nullopt); }).empty());
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.SendString: fAbortComms = True")));
    EXPECT_FALSE(com.PortOpen());
}

const EurothermFault kEurothermFaults[] = {
    {"silence", SimTempPeer::Fault::Silence},     {"wrong crc", SimTempPeer::Fault::WrongCrc},
    {"short reply", SimTempPeer::Fault::Short},   {"long reply", SimTempPeer::Fault::Long},
    {"other address", SimTempPeer::Fault::WrongAddress}, {"other function", SimTempPeer::Fault::WrongFunction},
};
INSTANTIATE_TEST_SUITE_P(TempDriver, EurothermLineFault, ::testing::ValuesIn(kEurothermFaults),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name); });

TEST_F(Eurotherm, RetrySendsTheSameRequestAgain) {
    auto e = Make();
    model.SetTemperature(37);
    model.TimeConstantS = 1e9;
    sim.CurrentFault = SimTempPeer::Fault::WrongCrc;
    // Only the first reply is spoilt, so after Retry the same read goes out again and its reply
    // gives 37, with the driver not left aborted.
    sim.FaultReplies = 1;
    prompt.QueueMsgBox(Ui::Retry);
    const auto frames = FramesAfter([&] { EXPECT_EQ(e->CurrentTemp(), std::optional<float>(37.0f)); });
    EXPECT_EQ(frames, (std::vector<QByteArray>{ReadRegister(1, 1), ReadRegister(1, 1)}));
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.SendString: retry...")));
    EXPECT_FALSE(e->AbortComms());
}

TEST_F(Eurotherm, AnExceptionReplyShowsItsCodeAndFailsWithoutRetry) {
    auto e = Make();
    // An exception reply shows one box with the controller's code and is not retried, so only one
    // box is asked and the driver is not aborted.
    sim.CurrentFault = SimTempPeer::Fault::Exception;
    sim.ExceptionCode = 2;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(e->CurrentTemp(), std::nullopt);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("Communications with the temperature controller timed out, error condition 2"));
    EXPECT_EQ(prompt.Asks()[0].Title, kTitle);
    EXPECT_FALSE(e->AbortComms());
    // A set-point write that meets an exception reports failure up, with the time-out box.
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(e->SetTargetTemp(30.0f));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("A timeout error occurred while accessing the temperature controller.\r\n\r\n"
                                                    "Please check that the unit is on."));
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.[Let].TargetTemp: timeout")));
}

TEST_F(Eurotherm, ASilentControllerAtStartUpGivesItsPortBack) {
    // The fault is set before the driver is built, so the start-up write itself goes unanswered.
    sim.CurrentFault = SimTempPeer::Fault::Silence;
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    auto e = Make();
    EXPECT_FALSE(e->InitOK());
    EXPECT_TRUE(ports.Owners.isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.Class_Initialize: init failed, freeing port")));
    EXPECT_EQ(e->CurrentTemp(), std::nullopt);
    e.reset();
    QTest::qWait(10);
    // The only recorded frame is the unanswered start-up write, so a driver whose start-up failed
    // sends no release when destroyed.
    EXPECT_EQ(sim.Frames.size(), 1u);   // no release frame from a controller that never started
}

TEST_F(Eurotherm, InDebugModeNothingIsSentAndReadingsComeFromTheSettings) {
    // The switch is global, and only EXPECT checks come before it is turned off again, so it is
    // always reset for the next test.
    TempControllers::DebugSwitch() = true;
    Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("DebugCurrentTemp"), QStringLiteral("12.5"));
    auto e = Make();
    EXPECT_TRUE(e->InitOK());
    EXPECT_EQ(e->CurrentTemp(), std::optional<float>(12.5f));
    EXPECT_TRUE(e->SetTargetTemp(40.0f));
    EXPECT_TRUE(sim.Frames.empty());
    TempControllers::DebugSwitch() = false;
}

TEST_F(Eurotherm, APortThatIsTakenAndNoOtherFreeLeavesItUnavailableWithoutABox) {
    // With port 5 held by another owner the driver fails quietly: it logs the reason, shows no box
    // and sends no frame.
    ports.Owners.insert(5, QStringLiteral("hub"));
    auto e = Make();
    EXPECT_FALSE(e->InitOK());
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.Class_Initialize: could not resolve COM port, cannot continue.")));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(sim.Frames.empty());
}

} // namespace

namespace {

class EurothermPorts : public Eurotherm {};

TEST_F(EurothermPorts, AUserWhoCancelsTheChooserLeavesItUnavailableAndThePortSettingAlone) {
    ports.Valid = {5, 6};
    ports.Owners.insert(5, QStringLiteral("hub"));
    // The port manager reports that the user closed the chooser; one OK answers the request to
    // choose and one answers the notice that the device is unavailable.
    ports.Chosen = ICOMPortManager::UserCancelled;
    prompt.QueueMsgBox(Ui::OK);   // "Please choose which COM port..."
    prompt.QueueMsgBox(Ui::OK);   // "... will not be available"
    CEurotherm e(com, ports);
    EXPECT_FALSE(e.InitOK());
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_TRUE(prompt.Asks()[0].Text.startsWith(QStringLiteral("Please choose which COM port")));
    EXPECT_EQ(prompt.Asks()[1].Text,
              QStringLiteral("Kestrova could not resolve the COM port to use with this device, this device will not be available"));
    EXPECT_EQ(prompt.Asks()[1].Title, CEurotherm::Name);
    EXPECT_EQ(ports.Owners.size(), 1);   // only the hub's
    // A cancelled choice leaves the stored port at 5 and claims nothing, so only the other owner's
    // entry remains.
    EXPECT_EQ(Get(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port")), QStringLiteral("5"));
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.Class_Initialize: user did not choose a valid COM port, cannot continue")));
}

TEST_F(EurothermPorts, APortThePickedIsClaimedAndSaved) {
    ports.Valid = {5, 6};
    ports.Owners.insert(6, QStringLiteral("hub"));
    // The stored port 3 is not among the valid ports, so the driver asks the user; 5 is chosen
    // because 6 is already held.
    Save(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port"), 3);   // not fitted
    ports.Chosen = 5;
    prompt.QueueMsgBox(Ui::OK);
    CEurotherm e(com, ports);
    EXPECT_TRUE(e.InitOK());
    EXPECT_EQ(ports.Owners.value(5), CEurotherm::Name);
    EXPECT_EQ(Get(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port")), QStringLiteral("5"));
    EXPECT_EQ(com.CommPort(), 5);
}

TEST_F(Eurotherm, AnExchangeStartedInsideAnotherOnesWaitIsRefusedWithoutTraffic) {
    auto e = Make();
    model.SetTemperature(30);
    model.TimeConstantS = 1e9;
    // Starts at 99 so the check below shows that the nested call really ran and returned nothing.
    std::optional<float> nested = 99.0f;
    const size_t before = sim.Frames.size();
    // The timer fires inside the first call's wait for its reply.
    QTimer::singleShot(0, [&] { nested = e->CurrentTemp(); });
    EXPECT_EQ(e->CurrentTemp(), std::optional<float>(30.0f));
    EXPECT_EQ(nested, std::nullopt);
    EXPECT_TRUE(LogHas(QStringLiteral("CEurotherm.SendString: fHere = True")));
    QTest::qWait(10);
    // Only the outer call's read reached the line; the refused nested call sent nothing.
    EXPECT_EQ(sim.Frames.size(), before + 1);   // the refused call sent nothing
}

} // namespace
