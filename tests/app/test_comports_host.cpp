// The serial-port registry the window's host makes at load: the real one, reading the
// computer's serial-port map, so that the hub and the serial controllers can claim ports.
#include "AppPaths.h"
#include "ComMap.h"
#include "FRegConfig.h"
#include "ICOMPortManager.h"
#include "MainWindowHost.h"
#include "Registry.h"
#include "TestHome.h"
#include <QDir>
#include <QFile>
#include <QListWidget>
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

// Configurations that share a port may each have their own simulator there (scripts/run.sh
// gives each its own alias): the map is made for the configuration chosen at start-up.
TEST(MainWindowObjectsTest, DefaultCOMPortManagerTakesTheChosenConfigurationsAlias) {
    TestHome home;
    const QString folder = FRegConfig::ConfigFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"First", "Chosen"}) {
        QFile f(folder + QString::fromLatin1(name) + QStringLiteral(".reg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("REGEDIT4\r\n#<signature>\r\n#KVCONFIGV1\r\n#</signature>\r\n#<description>\r\n#") + name +
                "\r\n#</description>\r\n");
    }
    FRegConfig chooser;
    chooser.Load();
    const QList<QListWidgetItem*> chosen = chooser.lstConfigs->findItems(QStringLiteral("Chosen"), Qt::MatchExactly);
    ASSERT_EQ(chosen.size(), 1);
    chooser.lstConfigs->setCurrentItem(chosen.front());
    chooser.cmdButton_Click(0);
    ASSERT_FALSE(chooser.Cancel());

    qputenv("KESTROVA_COM3", "/dev/pts/70");
    qputenv("KESTROVA_COM3_First", "/dev/pts/70");
    qputenv("KESTROVA_COM3_Chosen", "/dev/pts/71");
    const std::unique_ptr<ICOMPortManager> ports = MainWindowObjects::Defaults().COMPortManager();
    for (const char* name : {"KESTROVA_COM3", "KESTROVA_COM3_First", "KESTROVA_COM3_Chosen"}) qunsetenv(name);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(Serial::ResolveComPort(AppPaths::Registry(), 3), QStringLiteral("/dev/pts/71"));
}
