// The program's own motor box as the load makes it: the simulated box when the configuration
// asks for it, and the fatal close when the card's library is not there.
#include "AFMain_DeviceWindows.h"
#include "FMotorControl.h"
#include "Hive.h"
#include "KestrovaApplication.h"
#include "MainWindowFixture.h"
#include <QLabel>
#include <QPushButton>

namespace {

class MCBoxHost : public MainWindowTest {
protected:
    // The load with every object a fake except the motor box, which is the program's own.
    void LoadWithProgramsMCBox() {
        realDevices = true;
        window = std::make_unique<AFMain>();
        MainWindowObjects o = Objects();
        o.MCBox = MainWindowObjects::Defaults().MCBox;
        host = std::make_unique<MainWindowHost>(*window, o);
        host->EndProgram = [](int code) { throw ProgramEnd{code}; };
        FSplash::ShowSplash();
        prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });
        host->Load();
    }
    void Configure(bool simulated) {
        SimulatedInstrument();
        Save("MC", "Present", "True");
        Save("MC", "Simulated", simulated ? "True" : "False");
        Save("MC", "DeviceFor1", "True");
        Save("MC", "ChannelFor1", 1);
        Save("MC", "TypeFor1", 1);
        Save("MC", "PosFor1", 450);
        Save("MC", "NameFor1", "Box monochromator");
    }
};

TEST_F(MCBoxHost, SimulatedBoxRegistersItsDevices) {
    Configure(true);
    LoadWithProgramsMCBox();
    ASSERT_NE(host->MCBox(), nullptr);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->Connector(1), EConnector::ConnectorMCBox);
    EXPECT_EQ(registry->Name(1), QStringLiteral("Box monochromator"));
    EXPECT_EQ(registry->PosValue(1), DevicePos::Integer(450));
    // The simulated box answers the enable strobe of its fitted channel only.
    EXPECT_TRUE(registry->Enabled(1));
    EXPECT_FALSE(host->MCBox()->Enabled(9));
    EXPECT_TRUE(Logged(QStringLiteral("CMCBox.Class_Initialize: OK")));

    // The hardware tree's optics node opens System Optics Control on the box's monochromator.
    QString model;
    prompt.QueueModal([&](QDialog& d) {
        if (auto* f = qobject_cast<FMotorControl*>(&d)) model = f->Mono(0).Model->text();
        return int(QDialog::Rejected);
    });
    DeviceWindows::ShowMotorControl(*window, 0);
    EXPECT_EQ(model, QStringLiteral("Model: Box monochromator"));
}

// Find Home on the box's monochromator, as the window the hardware tree opens takes the click:
// the motor is homed, the user says where it stands, and its position and the reference of its
// opto switch reach the settings file together, in one write.
TEST_F(MCBoxHost, FindHomeInTheWindowTheTreeOpensWritesThePositionAndItsReferenceOnce) {
    Configure(true);
    // The opto switch a few nanometres away: the homing takes a moment.
    Save("MC", "OptoPosFor1", 445);
    LoadWithProgramsMCBox();
    ASSERT_NE(host->MCBox(), nullptr);
    int writes = -1;
    prompt.QueueModal([&](QDialog& d) {
        auto* f = qobject_cast<FMotorControl*>(&d);
        if (!f) return int(QDialog::Rejected);
        QPushButton* findHome = f->Mono(0).FindHome;
        prompt.QueueInput(QStringLiteral("500"));
        writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        KestrovaApplication::Deliver(findHome, [findHome] {
            findHome->click();
            return true;
        });
        Reg::Hive::SetBeforeReplace(nullptr);
        return int(QDialog::Rejected);
    });
    DeviceWindows::ShowMotorControl(*window, 0);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Get("MC", "PosFor1"), QStringLiteral("500"));
    EXPECT_EQ(Get("MC", "OptoPosFor1"), QStringLiteral("500"));
}

TEST_F(MCBoxHost, MissingCardLibraryEndsTheProgramThroughTheFatalClose) {
    Configure(false);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(LoadWithProgramsMCBox(), ProgramEnd);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("A required DLL file, 7200.DLL, was not found.\n\nKestrova will terminate"));
    EXPECT_TRUE(Logged(QStringLiteral("M7200Control.InitCard: 7200.DLL missing, ending")));
    // The devices were released and the log closed as the fatal close does.
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.KillKestrova: Aaarrrggghhh!!!")));
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Unload: unloaded OK")));
    EXPECT_TRUE(host->fKilling);
}

} // namespace
