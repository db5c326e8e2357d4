// What the settings store says of a write it cannot make: a settings folder on a disk mounted to
// be read only is named as such (no permission of the user's would change it), and a settings
// file that would grow past its bound says so in the user's words.
#include "QtPrinters.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "SmallDisk.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace Reg;

namespace {

const QString kSettings = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");

} // namespace

// A settings folder on a disk mounted read-only: every write is refused, and the reason is the
// disk, in the words KVConfigurator's start uses too, not a permission the user lacks.
TEST(RegistryWords, ASettingsFolderOnAReadOnlyDiskSaysTheDiskMayOnlyBeRead) {
    QTemporaryDir dir;
    SmallDisk small;
    const QString disk = dir.path() + QStringLiteral("/disk");
    if (!small.Mount(disk, "256k")) GTEST_SKIP() << "a file system can be mounted by root only";
    {
        Registry reg(disk);
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("Kept"), REG_SZ, QByteArray("1", 2)), ERROR_SUCCESS);
    }
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Registry reg(disk);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, kSettings, QStringLiteral("Path"), REG_SZ, QByteArray("x", 2)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.WriteRefusal(HKEY_LOCAL_MACHINE),
              QStringLiteral("the settings folder ") + QDir::toNativeSeparators(disk) + QStringLiteral(" is on a disk that may only be read"));
    QByteArray kept;
    EXPECT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("Kept"), nullptr, &kept), ERROR_SUCCESS);
}

// A write that would take the settings file past the 64 MB it may hold is refused, the file left
// as it was, and the reason says so rather than the system's "Not enough quota".
TEST(RegistryWords, AFileThatWouldPassItsBoundSaysSo) {
    QTemporaryDir dir;
    Registry reg(dir.path());
    const QString hklm = reg.HiveFilePath(HKEY_LOCAL_MACHINE);
    // 31 values of 1 MB: 62 MB of the file's text, as each byte is written as two digits.
    std::vector<Registry::NamedValue> values;
    for (int i = 0; i < 31; ++i) values.push_back({QStringLiteral("Big%1").arg(i), REG_BINARY, QByteArray(MaxValueBytes, char(i))});
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, kSettings, values), ERROR_SUCCESS);
    values.clear();
    QFile file(hklm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_LT(before.size(), MaxHiveFileBytes);

    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, kSettings, QStringLiteral("More"), REG_BINARY, QByteArray(MaxValueBytes, 'm')),
              ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(reg.WriteRefusal(HKEY_LOCAL_MACHINE),
              QStringLiteral("the settings file ") + QDir::toNativeSeparators(hklm) + QStringLiteral(" would pass the 64 MB a settings file may hold"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
