// The serial-port registry the window's host makes at load: the real one, reading the
// computer's serial-port map, so that the hub and the serial controllers can claim ports.
#include "AppPaths.h"
#include "ICOMPortManager.h"
#include "MainWindowHost.h"
#include "Registry.h"
#include "TestHome.h"
#include <gtest/gtest.h>

TEST(MainWindowObjectsTest, DefaultCOMPortManagerReadsTheSerialPortMap) {
    TestHome home;
    const QString key = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");
    auto& reg = AppPaths::Registry();
    ASSERT_EQ(reg.CreateKey(Reg::HKEY_LOCAL_MACHINE, key), Reg::ERROR_SUCCESS);
    ASSERT_EQ(reg.SetValue(Reg::HKEY_LOCAL_MACHINE, key, QStringLiteral("/dev/pts/7"), 1, QByteArray("COM2") + '\0'),
              Reg::ERROR_SUCCESS);
    const std::unique_ptr<ICOMPortManager> ports = MainWindowObjects::Defaults().COMPortManager();
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->NumberOfPorts(), 1);
    EXPECT_EQ(ports->GetFirstPort(), 2);
    EXPECT_EQ(ports->ValidateCOMPort(2, false), 2);
}
