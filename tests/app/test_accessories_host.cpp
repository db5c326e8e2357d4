// The hub's accessory windows as the loaded program opens them from the hardware tree: the
// program's own hub object on the simulated hub (reached as over USB), so a window's choices
// arrive at the simulated turret, stirrers and detector module.
#include "CKVHub.h"
#include "FMRV.h"
#include "FStirrers.h"
#include "FTurretControl.h"
#include "HardwareTreeModel.h"
#include "MainWindowFixture.h"
#include "SimHubModel.h"
#include "SimTDCPicChannel.h"
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Loads the program with the simulated card, the hub marked present, the program's own device
// registry and a real hub object whose commands reach `model` through `channel`, then builds the
// hardware tree. The load's new-measurement chooser is cancelled. Each test queues its answer to
// an accessory window in the scripted prompt, clicks that window's tree node and checks the
// simulated hub and the registry. `realHub` must be set before `Loaded()`, which is what calls it.
class AccessoriesHost : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SimulatedInstrument();
        Save("KVHub", "Present", "True");
        Save("Settings", "HubMessagesOff", "True");
        model.SetDelayScale(0);
        model.SetDetectorModulePresent(true, false);
        // The fixture's device factory then makes a `CDevices` and keeps it in `registry`, which
        // the tests read and `TearDown` detaches.
        realDevices = true;
        realHub = [this](MainWindowHost& h) -> std::unique_ptr<IKVHub> {
            // The hub uses the host's port manager, hub host and device registry, and talks to the
            // simulated hub only through `channel`.
            auto made = std::make_unique<CKVHub>(CKVHub::Surroundings{nullptr, h.COMPortManager(), &channel, &h.HubHost(), h.Devices()});
            made->SetHubIsUSB(true);
            made->ReadLinkSettings();
            made->SetHubPresent(true);
            made->SetHubValid(true);
            made->SetFirmwareVersion(QStringLiteral("2.1"));
            made->SetBoards(true, true, true, true);
            made->SetDeviceExistsAt(7, true);
            // Device 7 sits on the hub connector at channel 6, so the turret tests read its
            // position from `registry->Pos(7)` and its motor from `model.ChannelMotor(6)`.
            h.Devices()->SetHub(&made->DeviceOwner());
            h.Devices()->Add(7);
            h.Devices()->SetConnector(7, EConnector::ConnectorHub);
            h.Devices()->SetChannel(7, 6);
            // Not owning: the host keeps the hub object.
            kvhub = made.get();
            return made;
        };
        Loaded();
        window->InitHardwareTree(1);
    }
    void TearDown() override {
        // The registry points at the hub's device owner, so it is detached before the base
        // teardown releases the host's objects.
        if (registry) registry->SetHub(nullptr);
        MainWindowTest::TearDown();
    }
    void Click(const char* key) {
        window->fForceNodeClick = true;
        window->tvHardware_NodeClick(QString::fromLatin1(key));
    }

    // Declared before `channel`, which holds a reference to it, so it is constructed first.
    SimHubModel model{5};
    SimTDCPicChannel channel{model};
    CKVHub* kvhub = nullptr;
};

TEST_F(AccessoriesHost, TheTreeOffersTheHubsAccessories) {
    for (const char* key : {"TURRET", "STIRRERS", "MRV"}) EXPECT_TRUE(window->HardwareTree().Exists(QString::fromLatin1(key))) << key;
}

TEST_F(AccessoriesHost, TheTurretNodeMovesTheTurretToTheChosenPosition) {
    prompt.QueueModal([](QDialog& d) {
        auto& turret = dynamic_cast<FTurretControl&>(d);
        turret.SelectPosition(4);
        turret.OK();
        return turret.result();
    });
    Click("TURRET");
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(registry->Pos(7), 4);
    // Position 4 is three places past position 1: 3 * 2400 / 4 = 1800.
    EXPECT_EQ(model.ChannelMotor(6).Position, 3 * 2400 / 4);
    EXPECT_EQ(window->HardwareTree().Find(QStringLiteral("TURRET"))->Text, QStringLiteral("Sample Turret: Position 4"));
}

TEST_F(AccessoriesHost, ACancelledTurretWindowMovesNothing) {
    prompt.QueueModal([](QDialog& d) {
        auto& turret = dynamic_cast<FTurretControl&>(d);
        turret.SelectPosition(3);
        turret.reject();
        return turret.result();
    });
    Click("TURRET");
    // The registry still holds the starting position 1.
    EXPECT_EQ(registry->Pos(7), 1);
    EXPECT_EQ(model.ChannelMotor(6).Moves, 0);
}

TEST_F(AccessoriesHost, TheStirrerNodeStartsTheChosenStirrer) {
    prompt.QueueModal([](QDialog& d) {
        auto& stirrers = dynamic_cast<FStirrers&>(d);
        // A no-op wait, so the window never pauses while the stirrer starts.
        stirrers.Wait = [](int) {};
        stirrers.show();
        QTest::mouseClick(stirrers.Position(3), Qt::LeftButton);
        QTest::mouseClick(stirrers.OKButton(), Qt::LeftButton);
        return stirrers.result();
    });
    Click("STIRRERS");
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(model.StirrerRunning(3));
    EXPECT_EQ(model.Eeprom(1), 1);
}

TEST_F(AccessoriesHost, TheDetectorNodeSetsTheModulesPotentiometers) {
    prompt.QueueModal([](QDialog& d) {
        auto& mrv = dynamic_cast<FMRV&>(d);
        mrv.IndexEdit(FMRV::HV)->setValue(40);
        // The return value is the window's answer, so no OK button is clicked.
        return int(QDialog::Accepted);
    });
    Click("MRV");
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(model.Mrv().Wiper[1], 40);
}

} // namespace
