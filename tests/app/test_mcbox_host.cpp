// The program's own motor box as the load makes it: the simulated box when the configuration
// asks for it, and the fatal close when the card's library is not there.
#include "AFMain_DeviceWindows.h"
#include "FMotorControl.h"
#include "MainWindowFixture.h"
#include <QLabel>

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
