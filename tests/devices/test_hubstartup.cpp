// The hub's start-up against a scripted hub on a pty: the port, INIT and its board check, the
// devices restored and registered, the turret, and the way out when the hub is silent.
#include "HubLinkFixture.h"
#include "ProgramEnded.h"
#include "CDevices.h"
#include "MGlobalsFatal.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include <algorithm>

using namespace HubTest;

namespace {

// COM5 exists and is free; claims are recorded.
class StartupPorts : public OpeningPorts {
public:
    // Only port 5 is valid; every other port reports PortNotImplemented.
    int ValidateCOMPort(int port, bool) override { return port == 5 ? 5 : PortNotImplemented; }
    int NumberOfUnassignedPorts() const override { return 1; }
    // Every claim succeeds and is recorded with its owner, so tests can check what was claimed and
    // what was released.
    bool AssignPort(int port, const QString& owner) override {
        Assigned.push_back({port, owner});
        return true;
    }
    void UnassignPort(int port) override { Unassigned.push_back(port); }
    std::vector<std::pair<int, QString>> Assigned;
    std::vector<int> Unassigned;
};

class HubStartupTest : public HubLinkTest {
protected:
    // Stores a present hub on port 5 with messages off before the hub is built; Initialise reads
    // these settings, as the absent-hub test shows.
    void SetUp() override {
        HubLinkTest::SetUp();
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        Save(QStringLiteral("KVHub"), QStringLiteral("Present"), true);
        Save(QStringLiteral("KVHub"), QStringLiteral("Port"), 5);
        Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), 99);
        Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
        // Replaces the fixture's hub with one wired to these ports and this device registry.
        hub = std::make_unique<CKVHub>(CKVHub::Surroundings{&com, &startupPorts, nullptr, &host, &devices});
        // Lets the registry reach the hub's devices; the registration test reads a position
        // through this link.
        devices.SetHub(&hub->DeviceOwner());
    }
    void TearDown() override {
        // Detaches the hub from the registry before either one is destroyed.
        devices.SetHub(nullptr);
        MGlobals::SetProcessEndHook(nullptr);
    }
    // INIT is answered with the given board status bytes and GETVER with "21", which is read as
    // firmware 2.1. Everything else is echoed.
    void InitAnswers(QByteArray status) {
        device.Respond = [status](const QByteArray& f) {
            const quint8 op = static_cast<quint8>(f.at(0));
            if (op == HubCommandSet::INIT) return status;
            if (op == HubCommandSet::GETVER) return QByteArray("21");
            return HubEcho(f);
        };
    }
    // True if any frame the device took in equals frame exactly.
    bool Sent(const QByteArray& frame) const {
        return std::find(device.Frames.begin(), device.Frames.end(), frame) != device.Frames.end();
    }
    static QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<none>"));
    }
    StartupPorts startupPorts;
    CDevices devices;
};

TEST_F(HubStartupTest, TheBoardCheckTakesOutWhatTheHubReportsMissing) {
    // Bits 0 and 2 of the first status byte are set, so the delay and LED boards are reported
    // missing while the TAC stays.
    InitAnswers(B({0x05, 0x00}));
    hub->Initialise();
    EXPECT_TRUE(hub->HubValid());
    EXPECT_FALSE(hub->DelaysPresent());    // bit 0
    EXPECT_FALSE(hub->BrevitaPresent());   // bit 2
    EXPECT_TRUE(hub->TACPresent());
    EXPECT_EQ(hub->FirmwareVersion(), QStringLiteral("2.1"));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.CheckBoards: Nanosecond delay board missing")));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.CheckBoards: Brevita delay board missing")));
    // Missing boards get no restore frames.
    EXPECT_FALSE(Sent(B({45, 0})));   // no LED board: its output is not touched
    EXPECT_FALSE(Sent(B({36, 0})));   // no delay board
    EXPECT_TRUE(Sent(B({47, 1})));    // the TAC is restored
    // The missing LED board is stored as absent, while the hub itself stays present.
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Present")), QStringLiteral("False"));
    EXPECT_EQ(Setting(QStringLiteral("KVHub"), QStringLiteral("Present")), QStringLiteral("True"));
    ASSERT_EQ(startupPorts.Assigned.size(), 1u);
    // Port 5 is claimed once, by the hub.
    EXPECT_EQ(startupPorts.Assigned[0], (std::pair<int, QString>{5, QStringLiteral("Kestrova Hub")}));
    EXPECT_EQ(com.Settings(), QStringLiteral("9600,n,8,1"));
    // The initialising flag is cleared once start-up ends.
    EXPECT_FALSE(hub->fInitialising);
}

TEST_F(HubStartupTest, TheLEDSourceIsSwitchedOffThenRestoredInOrder) {
    // Status 0, 0: all boards present.
    InitAnswers(B({0, 0}));
    Save(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Rate"), 50000);
    Save(QStringLiteral("KVHub\\Brevita"), QStringLiteral("Delay"), 7);
    hub->Initialise();
    std::vector<QByteArray> led;
    for (const QByteArray& f : device.Frames) {
        const quint8 op = static_cast<quint8>(f.at(0));
        // Collects only the LED frames (opcodes 45, 46, 40 and 39), in the order they were sent.
        if (op == 45 || op == 46 || op == 40 || op == 39) led.push_back(f);
    }
    // The output goes off first, then come the sync, delay 7, and rate 50000 as code 34, the same
    // code the member table gives.
    EXPECT_EQ(led, (std::vector<QByteArray>{B({45, 0}), B({46, 1}), B({40, 7}), B({39, 34})}));
}

TEST_F(HubStartupTest, DevicesAreRegisteredAndAStoredOpenShutterComesBackAsAuto) {
    InitAnswers(B({0, 0}));
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt1"), true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("ChannelFor1"), 2);
    // Stores a shutter value of 2 for the device on channel 2.
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("MonoShutter1"), 2);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("MonoPos1"), 420);
    hub->Initialise();
    EXPECT_TRUE(hub->DeviceExistsAt(1));
    EXPECT_EQ(hub->MonoPos(1), 420);
    // The stored 2 is sent as 1, auto, rather than restored as it was.
    EXPECT_TRUE(Sent(B({38, 2, 1})));   // channel 2, auto
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.Class_Initialize: Device List: Ex Mono added for channel 2")));
    EXPECT_TRUE(devices.Valid(1));
    EXPECT_EQ(devices.Connector(1), EConnectorValues::ConnectorHub);
    EXPECT_EQ(devices.Channel(1), 2);
    // The registry's position comes from the hub through DeviceOwner.
    EXPECT_EQ(devices.PosValue(1).ToInteger(), 420);   // the registry reads the hub's position
    // The setting-up flag is cleared once the devices are registered.
    EXPECT_FALSE(hub->fSettingUpDevices);
}

TEST_F(HubStartupTest, ADeviceAnotherOwnerHasEndsTheProgram) {
    InitAnswers(B({0, 0}));
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt2"), true);
    // Device 2 is already in the registry under the QV connector before the hub starts.
    devices.Add(2);   // another owner (the spectrometer optics) has it
    devices.SetConnector(2, EConnectorValues::ConnectorQV);
    // This OK answers the clash box, after which the program ends through the hook.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(hub->Initialise(), ProgramEnded);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Device List Clash"));
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.Class_Initialize: DEVICE CLASH in device list at 2")));
}

TEST_F(HubStartupTest, TheTurretIsHomedAndTurnedToItsStoredPosition) {
    InitAnswers(B({0, 0}));
    // Device 7 is the turret. With automatic calibration on, it is homed and then turned to stored
    // position 3.
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt7"), true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("SampleTurretPos"), 3);
    Save(QStringLiteral("Settings"), QStringLiteral("AutoCalibTurret"), true);
    hub->Initialise();
    // Its channel is stored as 6.
    EXPECT_EQ(Setting(QStringLiteral("KVHub\\Motor"), QStringLiteral("SampleTurretChannel")), QStringLiteral("6"));
    EXPECT_TRUE(Sent(B({60})));
    EXPECT_TRUE(Sent(B({35, 6})));
    // 4 × 256 + 176 = 1200 steps.
    EXPECT_TRUE(Sent(B({44, 6, 4, 176, 1})));   // two quarter turns: 1200 steps forward
    EXPECT_EQ(hub->SampleTurretPos(), 3);
}

TEST_F(HubStartupTest, ASilentHubAsksAndIgnoreGoesOnWithoutIt) {
    // No frame gets any answer.
    device.Respond = [](const QByteArray&) { return QByteArray(); };
    // Retry comes first, then Ignore. The OK answers the box that follows, titled "Ignore Hub".
    prompt.QueueMsgBox(Ui::Retry);
    prompt.QueueMsgBox(Ui::Ignore);
    prompt.QueueMsgBox(Ui::OK);
    hub->Initialise();
    EXPECT_FALSE(hub->HubValid());
    ASSERT_GE(prompt.Asks().size(), 3u);
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Connecting to Hub"));
    EXPECT_EQ(prompt.Asks()[2].Title, QStringLiteral("Ignore Hub"));
    // The frame 43 goes out twice, once before the Retry and once after it.
    EXPECT_EQ(std::count(device.Frames.begin(), device.Frames.end(), B({43})), 2);
    // Ignoring the hub releases port 5.
    EXPECT_EQ(startupPorts.Unassigned, std::vector<int>{5});
}

TEST_F(HubStartupTest, AbortEndsTheProgramThroughTheFatalRoute) {
    device.Respond = [](const QByteArray&) { return QByteArray(); };
    prompt.QueueMsgBox(Ui::Abort);
    EXPECT_THROW(hub->Initialise(), ProgramEnded);
    // Abort is logged before the program ends.
    EXPECT_TRUE(LogHas(QStringLiteral("CKVHub.Class_Initialize: user chose Abort")));
}

TEST_F(HubStartupTest, TheSimulatedHubStartsWithItsBoardsAndDevices) {
    // Stops the scripted responder, so SimHubPeer answers on the peer end instead.
    device.Stop();
    SimHubModel model(3);
    model.SetDelayScale(0);
    // Uses the same board status as the board-check test, now produced by the model.
    model.SetBoardStatus(0x05, 0x00);
    SimHubPeer simulator(model, peer);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt1"), true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("MonoShutter1"), 2);
    hub->Initialise();
    EXPECT_TRUE(hub->HubValid());
    EXPECT_FALSE(hub->DelaysPresent());
    EXPECT_FALSE(hub->BrevitaPresent());
    EXPECT_EQ(hub->FirmwareVersion(), QStringLiteral("2.1"));
    // The model's shutter 1 holds 1 after start-up, because the stored 2 was sent as 1.
    EXPECT_EQ(model.Shutter(1), 1);   // the stored open shutter arrived as auto
    // The model knew every opcode that start-up sent.
    EXPECT_TRUE(model.UnknownOpcodes().empty());
    EXPECT_FALSE(LogHas(QStringLiteral("comms mismatch")));
}

TEST_F(HubStartupTest, WithoutAHubNothingIsTried) {
    // With the hub stored as absent, Initialise sends nothing and claims no port.
    Save(QStringLiteral("KVHub"), QStringLiteral("Present"), false);
    hub->Initialise();
    EXPECT_FALSE(hub->HubPresent());
    EXPECT_FALSE(hub->HubValid());
    EXPECT_TRUE(device.Frames.empty());
    EXPECT_TRUE(startupPorts.Assigned.empty());
}

TEST_F(HubStartupTest, TheReleaseSwitchesTheLEDOffAndLeavesTheWaitingText) {
    InitAnswers(B({0, 0}));
    // Messages are on, so Release sends its display text.
    Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), false);
    hub->Initialise();
    // Clears the start-up frames, so only the frames Release sends are checked.
    device.Frames.clear();
    hub->Release();
    // Gives the sends 20 ms to reach the device.
    QTest::qWait(20);
    EXPECT_TRUE(Sent(B({45, 0})));
    const QByteArray waiting = QByteArray("Waiting for PC communication");
    // The display frame is opcode 34, then the text length, then the text.
    EXPECT_TRUE(Sent(B({34, static_cast<int>(waiting.size())}) + waiting));
    // Release sets the shutting-down flag.
    EXPECT_TRUE(hub->fShuttingDown);
}

} // namespace
