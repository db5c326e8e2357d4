// The program's own device registry in the main window: an instrument without registered
// devices loads, builds its trees and shuts down without a question; the registry routes to
// the motor box, optics and Raman link the load made, and lets go of each as it is released.
#include "MainWindowFixture.h"
#include "HardwareTreeModel.h"

TEST_F(MainWindowTest, ARealRegistryWithNoDeviceLoadsAndShutsDownQuietly) {
    SimulatedInstrument();
    realDevices = true;
    MainWindowHost& h = Loaded();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(h.Devices(), registry);
    EXPECT_FALSE(registry->AnyDevices());
    // No device node, and only the new-measurement chooser was shown.
    EXPECT_FALSE(h.Window().HardwareTree().Exists(QStringLiteral("TURRET")));
    EXPECT_EQ(prompt.Asks().size(), 1u);
    h.Window().UpdateHardwareTree();
    h.Unload();
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Unload: unloaded OK")));
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(MainWindowTest, TheRegistryRoutesToTheOwnersTheLoadMadeUntilTheyAreReleased) {
    SimulatedInstrument();
    Save("MC", "Present", "True");
    qvPresent = true;
    celvistaPresent = true;
    realDevices = true;
    MainWindowHost& h = Loaded();
    ASSERT_NE(registry, nullptr);
    // As the owners register: the box's motor, the optics' polariser, the Raman monochromator.
    for (auto [df, connector] : {std::pair{1, 2}, std::pair{4, 5}, std::pair{2, 6}}) {
        registry->Add(df);
        registry->SetConnector(df, connector);
    }
    EXPECT_EQ(registry->Name(1), QStringLiteral("MC"));
    EXPECT_EQ(registry->Name(4), QStringLiteral("QV"));
    EXPECT_EQ(registry->Name(2), QStringLiteral("Raman"));

    h.Unload();
    // Released owners answer as absent ones: no name, and nothing reaches freed objects.
    EXPECT_EQ(registry->Name(1), QString());
    EXPECT_EQ(registry->Name(4), QString());
    EXPECT_EQ(registry->Name(2), QString());
}
