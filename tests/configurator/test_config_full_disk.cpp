// KVConfigurator's writes on a disk with no room for the settings file's new copy.
#include "QtPrinters.h"
#include "ConfiguratorFixture.h"
#include "SmallDisk.h"
#include <QDir>
#include <QFile>

namespace {

// The settings folder on a small file system of its own, unmounted when the test ends.
class ConfiguratorOnASmallDisk : public ConfiguratorTest {
protected:
    bool Mount() {
        if (!disk.Mount(home.Path() + QStringLiteral("/disk"), "256k")) return false;
        qputenv("KESTROVA_REGISTRY", QFile::encodeName(disk.Path()));
        AppPaths::Reset();
        return true;
    }
    void Fill() { ASSERT_TRUE(disk.Fill()); }
    SmallDisk disk;
};

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// OK on a full disk: the settings file stays byte for byte, the box says the disk is full (not
// that the settings are damaged), and the window stays open with what the user chose; with room
// again, OK writes.
TEST_F(ConfiguratorOnASmallDisk, OKOnAFullDiskKeepsTheSettingsAndSaysTheDiskIsFull) {
    if (!Mount()) GTEST_SKIP() << "a file system can be mounted by root only";
    {
        auto first = Open();   // every value stored once
        ASSERT_TRUE(first->btnOK_Click());
    }
    auto w = Open();
    w->show();
    Type(w->txtMonoName[0], QStringLiteral("Excitation"));
    const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    const QByteArray before = FileBytes(hive);
    ASSERT_FALSE(before.isEmpty());
    Fill();

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w->btnOK_Click());
    EXPECT_EQ(FileBytes(hive), before);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    const QString box = prompt.LastAsk().Text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("The settings could not be written: the disk that holds the settings file "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("the disk that holds the settings file ") + QDir::toNativeSeparators(hive) + QStringLiteral(" is full.")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("The settings there are as they were before."))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("corrupt"))) << box.toStdString();
    EXPECT_TRUE(w->isVisible());

    disk.Empty();
    EXPECT_TRUE(w->btnOK_Click());
    EXPECT_NE(FileBytes(hive), before);
}
