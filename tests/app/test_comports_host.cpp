// The serial-port registry the window's host makes at load: the real one, reading the
// computer's serial-port map, so that the hub and the serial controllers can claim ports.
#include "AppPaths.h"
#include "ComMap.h"
#include "ICOMPortManager.h"
#include "MainWindowHost.h"
#include "Registry.h"
#include "TestHome.h"
#include <gtest/gtest.h>

TEST(MainWindowObjectsTest, DefaultCOMPortManagerReadsTheSerialPortMap) {
    TestHome home;
    // A simulator's pty becomes COM2 through its alias; the factory writes the map first.
    qputenv("KESTROVA_COM2", "/dev/pts/77");
    const std::unique_ptr<ICOMPortManager> ports = MainWindowObjects::Defaults().COMPortManager();
    qunsetenv("KESTROVA_COM2");
    ASSERT_NE(ports, nullptr);
    EXPECT_GE(ports->NumberOfPorts(), 1);
    EXPECT_EQ(ports->ValidateCOMPort(2, false), 2);
    EXPECT_EQ(Serial::ResolveComPort(AppPaths::Registry(), 2), QStringLiteral("/dev/pts/77"));
}
