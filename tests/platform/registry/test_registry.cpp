#include "QtPrinters.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <cstdio>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Reg;


namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Sz(const char* text) { return QByteArray(text) + '\0'; }

// The lock tests measure who gets the lock, not how fast: on a machine loaded by the other
// test programs (and under the sanitizers) a write of a large hive can take longer than the
// program's few seconds of patience, so these writers, parent and children, wait as long as
// it takes.
struct PatientLockWait {
    const std::chrono::milliseconds before = LockWait::Patience();
    PatientLockWait() { LockWait::SetPatience(std::chrono::minutes(2)); }
    ~PatientLockWait() { LockWait::SetPatience(before); }
};

class RegistryTest : public ::testing::Test {
protected:
    PatientLockWait patience;
    QTemporaryDir dir;
    Registry reg{dir.path()};
    QString Hklm() const { return dir.path() + QStringLiteral("/HKLM.hive"); }
};

} // namespace

TEST_F(RegistryTest, ValuesOfEveryTypePersistAcrossInstances) {
    const QString path = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Empty Key")), ERROR_SUCCESS);
    struct Case { QString name; quint32 type; QByteArray data; };
    const std::vector<Case> cases = {
        {QStringLiteral("Text"), REG_SZ, Sz("C:\\Data\\x.evq")},
        {QString(), REG_SZ, Sz("default value")},
        {QStringLiteral("Expand"), REG_EXPAND_SZ, Sz("%HOME%\\x")},
        {QStringLiteral("Bin"), REG_BINARY, QByteArray("\x00\xff\x10", 3)},
        {QStringLiteral("Dword"), REG_DWORD, QByteArray("\x78\x56\x34\x12", 4)},
        {QStringLiteral("Multi"), REG_MULTI_SZ, QByteArray("a\0bc\0\0", 6)},
        {QStringLiteral("Qword"), REG_QWORD, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {QStringLiteral("Empty"), REG_NONE, QByteArray()},
        {QStringLiteral("odd \"name\" 100% \xc3\xa9 = [x]"), REG_SZ, Sz("\xe9t\xe9")},
    };
    for (const Case& c : cases) ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, path, c.name, c.type, c.data), ERROR_SUCCESS) << c.name.toStdString();

    Registry fresh(dir.path());
    for (const Case& c : cases) {
        quint32 type = 99;
        QByteArray data;
        ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, path, c.name, &type, &data), ERROR_SUCCESS) << c.name.toStdString();
        EXPECT_EQ(type, c.type) << c.name.toStdString();
        EXPECT_EQ(data, c.data) << c.name.toStdString();
    }
    EXPECT_TRUE(fresh.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Empty Key")));
    QStringList names;
    ASSERT_EQ(fresh.ValueNames(HKEY_LOCAL_MACHINE, path, &names), ERROR_SUCCESS);
    EXPECT_EQ(names.size(), static_cast<qsizetype>(cases.size()));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\KVHub\\Motor")), ERROR_SUCCESS);
    bool created = true;
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\kvhub\\MOTOR"), &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
    QString name;
    ASSERT_EQ(reg.EnumKey(HKEY_LOCAL_MACHINE, QStringLiteral("software"), 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, QStringLiteral("KVHub"));
    ASSERT_EQ(reg.EnumKey(HKEY_LOCAL_MACHINE, QString(), 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, QStringLiteral("Software"));

    const QString key = QStringLiteral("Software\\KVHub\\Motor");
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("First"), REG_SZ, Sz("1")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Speed"), REG_SZ, Sz("2")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("FIRST"), REG_DWORD, QByteArray(4, '\x07')), ERROR_SUCCESS);
    QStringList names;
    ASSERT_EQ(reg.ValueNames(HKEY_LOCAL_MACHINE, key, &names), ERROR_SUCCESS);
    EXPECT_EQ(names, (QStringList{QStringLiteral("First"), QStringLiteral("Speed")}));  // place and case kept
    quint32 type = 0;
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("software\\KVHUB\\motor"), QStringLiteral("first"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, QByteArray(4, '\x07'));

    // Beyond ASCII: letters match their upper case one for one; "ß" is not "SS".
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QString::fromUtf8("Software\\\xc3\xa9mission")), ERROR_SUCCESS);
    EXPECT_TRUE(reg.KeyExists(HKEY_LOCAL_MACHINE, QString::fromUtf8("SOFTWARE\\\xc3\x89MISSION")));
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QString::fromUtf8("Software\\Stra\xc3\x9f" "e")), ERROR_SUCCESS);
    EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\STRASSE")));
}

TEST_F(RegistryTest, LeadingAndTrailingBackslashesNameTheSameKey) {
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CURRENT_USER, QStringLiteral("A\\B\\")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_CURRENT_USER, QStringLiteral("\\A\\B"), QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_SUCCESS);
    for (const char* form : {"A\\B", "A\\B\\", "\\A\\B", "\\A\\B\\", "a\\b"}) {
        QByteArray data;
        EXPECT_EQ(reg.QueryValue(HKEY_CURRENT_USER, QString::fromLatin1(form), QStringLiteral("V"), nullptr, &data), ERROR_SUCCESS) << form;
        EXPECT_EQ(data, Sz("x")) << form;
    }
    // The empty path and a lone backslash both name the root.
    for (const char* form : {"", "\\"}) {
        QString name;
        ASSERT_EQ(reg.EnumKey(HKEY_CURRENT_USER, QString::fromLatin1(form), 0, &name), ERROR_SUCCESS) << form;
        EXPECT_EQ(name, QStringLiteral("A"));
    }
    QStringList keys;
    ASSERT_EQ(reg.SubKeyNames(HKEY_CURRENT_USER, QString(), &keys), ERROR_SUCCESS);
    EXPECT_EQ(keys, QStringList{QStringLiteral("A")});  // "A\" created no second key
}

TEST_F(RegistryTest, EnumerationOrderIsFixed) {
    const QString key = QStringLiteral("Software\\Order");
    for (const char* sub : {"beta", "Alpha", "A_B", "AB", "gamma", "Delta"})
        ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key + QLatin1Char('\\') + QLatin1String(sub)), ERROR_SUCCESS);
    for (const char* value : {"zeta", "Alpha", "mid", ""})
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QLatin1String(value), REG_SZ, Sz("x")), ERROR_SUCCESS);

    // Sub-keys sorted by their upper-case names ('_' after the letters, as the platform sorts).
    QStringList keys;
    for (qint32 i = 0;; ++i) {
        QString name;
        const long rc = reg.EnumKey(HKEY_LOCAL_MACHINE, key, i, &name);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys << name;
    }
    EXPECT_EQ(keys, (QStringList{"AB", "Alpha", "A_B", "beta", "Delta", "gamma"}));

    QStringList values;
    for (qint32 i = 0;; ++i) {
        QString name;
        const long rc = reg.EnumValue(HKEY_LOCAL_MACHINE, key, i, &name);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        values << name;
    }
    EXPECT_EQ(values, (QStringList{"zeta", "Alpha", "mid", ""}));  // creation order

    // Deleting and re-adding a value puts it last; the order survives a reload.
    ASSERT_EQ(Reg::RawWrites(reg).DeleteValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("ZETA")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("zeta"), REG_SZ, Sz("y")), ERROR_SUCCESS);
    Registry fresh(dir.path());
    ASSERT_EQ(fresh.ValueNames(HKEY_LOCAL_MACHINE, key, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, (QStringList{"Alpha", "mid", "", "zeta"}));
    qint32 longest = -1;
    ASSERT_EQ(fresh.MaxValueNameLength(HKEY_LOCAL_MACHINE, key, &longest), ERROR_SUCCESS);
    EXPECT_EQ(longest, 5);
}

TEST_F(RegistryTest, ResultCodesOfFailedOperations) {
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("P\\Child")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("P"), QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_SUCCESS);
    const QString longName(256, QLatin1Char('k'));
    struct Case { const char* what; long got; long expected; };
    QString name;
    quint32 type = 0;
    QByteArray data;
    const std::vector<Case> cases = {
        {"delete key with sub-keys", Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("P")), ERROR_ACCESS_DENIED},
        {"delete missing key", Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("P\\Nope")), ERROR_FILE_NOT_FOUND},
        {"delete a root key", Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, QString()), ERROR_ACCESS_DENIED},
        {"open missing key", reg.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Nope")), ERROR_FILE_NOT_FOUND},
        {"query missing key", reg.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("Nope"), QStringLiteral("v"), &type, &data), ERROR_FILE_NOT_FOUND},
        {"query missing value", reg.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("P"), QStringLiteral("w"), &type, &data), ERROR_FILE_NOT_FOUND},
        {"set value in missing key", Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("Nope"), QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_FILE_NOT_FOUND},
        {"delete missing value", Reg::RawWrites(reg).DeleteValue(HKEY_LOCAL_MACHINE, QStringLiteral("P"), QStringLiteral("w")), ERROR_FILE_NOT_FOUND},
        {"delete value of missing key", Reg::RawWrites(reg).DeleteValue(HKEY_LOCAL_MACHINE, QStringLiteral("Nope"), QStringLiteral("v")), ERROR_FILE_NOT_FOUND},
        {"enum keys past the end", reg.EnumKey(HKEY_LOCAL_MACHINE, QStringLiteral("P"), 1, &name), ERROR_NO_MORE_ITEMS},
        {"enum values past the end", reg.EnumValue(HKEY_LOCAL_MACHINE, QStringLiteral("P"), 1, &name), ERROR_NO_MORE_ITEMS},
        {"enum key into a short buffer", reg.EnumKey(HKEY_LOCAL_MACHINE, QStringLiteral("P"), 0, &name, 4), ERROR_MORE_DATA},
        {"enum value into a short buffer", reg.EnumValue(HKEY_LOCAL_MACHINE, QStringLiteral("P"), 0, &name, nullptr, nullptr, 0), ERROR_MORE_DATA},
        {"enum keys of missing key", reg.EnumKey(HKEY_LOCAL_MACHINE, QStringLiteral("Nope"), 0, &name), ERROR_FILE_NOT_FOUND},
        {"key name over 255 characters", Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, longName), ERROR_INVALID_PARAMETER},
        {"unknown root", Reg::RawWrites(reg).CreateKey(0x80000009u, QStringLiteral("X")), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(reg.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("P\\Child")));  // the refused delete kept it
    ASSERT_EQ(Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("p\\CHILD")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("P")), ERROR_SUCCESS);
    EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("P")));
}

TEST_F(RegistryTest, SeveralValuesGoInTogetherOrNotAtAll) {
    const QString path = QStringLiteral("SOFTWARE\\Lists");
    const std::vector<Registry::NamedValue> first = {
        {QStringLiteral("Names"), REG_SZ, Sz("a/b")}, {QStringLiteral("Steps"), REG_SZ, Sz("10")}, {QStringLiteral("Values"), REG_SZ, Sz("1/2")}};
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, path, first), ERROR_SUCCESS);   // the key is made too
    // A set whose last value cannot be stored changes none of them.
    const std::vector<Registry::NamedValue> refused = {{QStringLiteral("Names"), REG_SZ, Sz("x/y/z")},
                                                       {QStringLiteral("Steps"), REG_SZ, Sz("20")},
                                                       {QString(MaxValueNameChars + 1, QLatin1Char('v')), REG_SZ, Sz("3")}};
    EXPECT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, path, refused), ERROR_INVALID_PARAMETER);
    // Nor does a hive that refuses writes.
    ASSERT_TRUE(QFile::setPermissions(Hklm(), QFileDevice::ReadOwner));
    const std::vector<Registry::NamedValue> second = {{QStringLiteral("Names"), REG_SZ, Sz("x/y/z")}};
    EXPECT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, path, second), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(QFile::setPermissions(Hklm(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Registry fresh(dir.path());
    for (const auto& v : first) {
        QByteArray data;
        ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, path, v.Name, nullptr, &data), ERROR_SUCCESS);
        EXPECT_EQ(data, v.Data) << v.Name.toStdString();
    }
    // A value given again keeps its place; a new one goes last.
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, path, {{QStringLiteral("Steps"), REG_SZ, Sz("5")}, {QStringLiteral("More"), REG_SZ, Sz("m")}}),
              ERROR_SUCCESS);
    QStringList names;
    ASSERT_EQ(reg.ValueNames(HKEY_LOCAL_MACHINE, path, &names), ERROR_SUCCESS);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Names"), QStringLiteral("Steps"), QStringLiteral("Values"), QStringLiteral("More")}));
}

TEST(RegistryErrorMessage, GivesTheSystemTexts) {
    EXPECT_EQ(ErrorMessage(0), QStringLiteral("The operation completed successfully."));
    EXPECT_EQ(ErrorMessage(2), QStringLiteral("The system cannot find the file specified."));
    EXPECT_EQ(ErrorMessage(5), QStringLiteral("Access is denied."));
    EXPECT_EQ(ErrorMessage(13), QStringLiteral("The data is invalid."));
    EXPECT_EQ(ErrorMessage(234), QStringLiteral("More data is available."));
    EXPECT_EQ(ErrorMessage(259), QStringLiteral("No more data is available."));
    EXPECT_EQ(ErrorMessage(1009), QStringLiteral("The configuration registry database is corrupt."));
}

TEST_F(RegistryTest, ClassesRootIsAViewOfMachineClasses) {
    EXPECT_TRUE(reg.KeyExists(HKEY_CLASSES_ROOT, QString()));  // opens before anything is registered
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CLASSES_ROOT, QStringLiteral(".evq")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_CLASSES_ROOT, QStringLiteral(".evq"), QString(), REG_SZ, Sz("Kestrova.Data")), ERROR_SUCCESS);
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.EVQ"), QString(), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("Kestrova.Data"));
    EXPECT_EQ(Reg::RawWrites(reg).DeleteKey(HKEY_CLASSES_ROOT, QString()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.HiveFilePath(HKEY_CLASSES_ROOT), Hklm());
}

TEST_F(RegistryTest, EachHiveHasItsOwnFile) {
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\U")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_USERS, QStringLiteral("S-1-5-18")), ERROR_SUCCESS);
    EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\U")));
    EXPECT_FALSE(QFile::exists(Hklm()));  // nothing written to the machine hive
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/HKCU.hive")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/HKU.hive")));
    EXPECT_TRUE(ReadFile(dir.path() + QStringLiteral("/HKCU.hive")).startsWith("KestrovaRegistryHive 1\n"));
}

TEST_F(RegistryTest, SeesChangesWrittenByAnotherInstance) {
    Registry other(dir.path());
    const QString key = QStringLiteral("Software\\Shared");
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("a")), ERROR_SUCCESS);
    QByteArray data;
    ASSERT_EQ(other.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("a"));
    // Same size, same second: still seen, because every write replaces the file.
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("b")), ERROR_SUCCESS);
    ASSERT_EQ(other.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("b"));
    // A write through the other instance keeps what this one wrote.
    ASSERT_EQ(Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("w"), REG_SZ, Sz("c")), ERROR_SUCCESS);
    QStringList names;
    ASSERT_EQ(reg.ValueNames(HKEY_LOCAL_MACHINE, key, &names), ERROR_SUCCESS);
    EXPECT_EQ(names, (QStringList{"v", "w"}));
    // The file removed by hand: the hive reads empty again.
    ASSERT_TRUE(QFile::remove(Hklm()));
    EXPECT_FALSE(other.KeyExists(HKEY_LOCAL_MACHINE, key));
}

TEST_F(RegistryTest, ABatchOfReadsLooksAtTheFileOnce) {
    Registry other(dir.path());   // the configurator, as another process would be
    const QString key = QStringLiteral("Software\\Shared");
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("a")), ERROR_SUCCESS);
    const auto read = [&](Registry& r, const char* name) {
        QByteArray data;
        r.QueryValue(HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name), nullptr, &data);
        return data;
    };
    {
        const ReadBatch batch;
        EXPECT_EQ(read(reg, "v"), Sz("a"));
        ASSERT_EQ(Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("b")), ERROR_SUCCESS);
        {
            const ReadBatch inner;   // nested: still the outer batch's view
            EXPECT_EQ(read(reg, "v"), Sz("a"));
        }
        EXPECT_EQ(read(reg, "v"), Sz("a"));
        // A write in the batch goes to the file as it is now and is read back at once.
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("w"), REG_SZ, Sz("c")), ERROR_SUCCESS);
        EXPECT_EQ(read(reg, "w"), Sz("c"));
        EXPECT_EQ(read(reg, "v"), Sz("b"));
        EXPECT_EQ(read(other, "w"), Sz("c"));
        ASSERT_EQ(Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("d")), ERROR_SUCCESS);
        // Another thread is not in this batch.
        QByteArray elsewhere;
        std::thread([&] { elsewhere = read(reg, "v"); }).join();
        EXPECT_EQ(elsewhere, Sz("d"));
    }
    // Outside a batch every read sees the file as it is.
    ASSERT_EQ(Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("e")), ERROR_SUCCESS);
    EXPECT_EQ(read(reg, "v"), Sz("e"));
    EXPECT_EQ(ReadBatch::Current(), 0u);
    // What is counted: three reads look at the file three times, in a batch once.
    quint64 checks = ReadBatch::FileChecks();
    for (const char* name : {"v", "w", "v"}) read(reg, name);
    EXPECT_EQ(ReadBatch::FileChecks() - checks, 3u);
    {
        const ReadBatch batch;
        checks = ReadBatch::FileChecks();
        for (const char* name : {"v", "w", "v"}) read(reg, name);
        EXPECT_EQ(ReadBatch::FileChecks() - checks, 1u);
    }
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesEveryWriteAndStillReads) {
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Sub")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_SUCCESS);
    ASSERT_EQ(::chmod(QFile::encodeName(Hklm()).constData(), 0444), 0);
    const QByteArray before = ReadFile(Hklm());

    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("y")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("new"), REG_SZ, Sz("y")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);  // even when it exists
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("New")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.OpenKey(HKEY_LOCAL_MACHINE, key, Registry::Access::Write), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).DeleteValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).DeleteKey(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Sub")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CLASSES_ROOT, QStringLiteral(".evq")), ERROR_ACCESS_DENIED);

    EXPECT_EQ(ReadFile(Hklm()), before);
    EXPECT_EQ(reg.OpenKey(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("x"));
    // Another hive stays writable.
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software")), ERROR_SUCCESS);
    // Write access given back: writes work again.
    ASSERT_EQ(::chmod(QFile::encodeName(Hklm()).constData(), 0644), 0);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("y")), ERROR_SUCCESS);
}

// A hive is replaced through a new file in its folder: a folder the user may not write refuses
// every write as a read-only hive file does, however writable the file itself is.
TEST_F(RegistryTest, ReadOnlyFolderRefusesEveryWriteAndStillReads) {
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard");
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, {{QStringLiteral("RTPreset"), REG_SZ, Sz("0")}}), ERROR_SUCCESS);
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const QByteArray before = ReadFile(Hklm());

    EXPECT_EQ(reg.OpenKey(HKEY_LOCAL_MACHINE, key, Registry::Access::Write), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), REG_SZ, Sz("5")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software")), ERROR_ACCESS_DENIED);   // a hive not made yet
    EXPECT_EQ(ReadFile(Hklm()), before);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/HKCU.hive")));
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("0"));

    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), REG_SZ, Sz("5")), ERROR_SUCCESS);
}

// Why writes are refused, in words a user can act on: which file or folder, and what is wrong
// with it. Nothing while writes go through.
TEST_F(RegistryTest, WriteRefusalNamesTheFileOrFolderAndWhatIsWrong) {
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray file = QFile::encodeName(Hklm());
    EXPECT_EQ(reg.WriteRefusal(HKEY_LOCAL_MACHINE), QString());   // no hive yet: the first write makes it
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    struct Case {
        const char* what;
        std::function<void()> make, undo;
        QString said;
    };
    const std::vector<Case> cases = {
        {"writable", [] {}, [] {}, QString()},
        {"read-only file", [&] { ::chmod(file.constData(), 0444); }, [&] { ::chmod(file.constData(), 0644); },
         QStringLiteral("the settings file ") + Hklm() + QStringLiteral(" is read-only")},
        {"read-only folder", [&] { ::chmod(folder.constData(), 0555); }, [&] { ::chmod(folder.constData(), 0755); },
         QStringLiteral("you may not write in the settings folder ") + dir.path()},
        {"damaged file", [&] { WriteFile(Hklm(), "garbage\n"); }, [&] { QFile::remove(Hklm()); },
         QStringLiteral("the settings file ") + Hklm() + QStringLiteral(" is damaged")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(reg.WriteRefusal(HKEY_LOCAL_MACHINE), c.said);
        EXPECT_EQ(reg.WriteRefusal(HKEY_CLASSES_ROOT), c.said);   // the same file
        EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("New")) == ERROR_SUCCESS, c.said.isEmpty());
        c.undo();
    }
    EXPECT_EQ(reg.WriteRefusal(0x12345678u), QString());
}

// Values a read-only hive refuses are held, as a setting is, for the rest of the process: its reads see them
// (and what the file held), the file stays as it was, further writes are refused, and the next
// process, a new registry on the folder, finds only the file.
TEST_F(RegistryTest, HeldValuesAreReadThisRunAndNeverWritten) {
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard");
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, {{QStringLiteral("RTPreset"), REG_SZ, Sz("0")}}), ERROR_SUCCESS);
    ASSERT_EQ(::chmod(QFile::encodeName(Hklm()).constData(), 0444), 0);
    const QByteArray before = ReadFile(Hklm());
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, {{QStringLiteral("Type"), REG_SZ, Sz("99")}}), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(reg.Held(HKEY_LOCAL_MACHINE));

    using Edit = Registry::Edit;
    bool held = false;
    ASSERT_EQ(reg.Store({{Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key, QStringLiteral("Type"), REG_SZ, Sz("99")},
                         {Edit::Kind::CreateKey, HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\New\\Key"), QString(), 0, {}}},
                        Registry::Keep::Setting, &held),
              ERROR_SUCCESS);
    EXPECT_TRUE(held);
    EXPECT_TRUE(reg.Held(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(reg.Held(HKEY_CURRENT_USER));
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Type"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("99"));
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("0"));
    EXPECT_TRUE(reg.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\New\\Key")));
    EXPECT_EQ(ReadFile(Hklm()), before);
    // A deletion is held the same way: this run no longer finds the value, the file still has it.
    const std::vector<Edit> deletion{{Edit::Kind::DeleteValue, HKEY_LOCAL_MACHINE, key, QStringLiteral("rtpreset"), 0, {}}};
    EXPECT_EQ(reg.Store(deletion, Registry::Keep::Setting), ERROR_SUCCESS);
    EXPECT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), nullptr, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.Store(deletion, Registry::Keep::Setting), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(Hklm()), before);

    // Write access given back in the middle of the run: the hive stays held, so a write cannot
    // replace the file with a tree that mixes this run's held values into it.
    ASSERT_EQ(::chmod(QFile::encodeName(Hklm()).constData(), 0644), 0);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("RTPreset"), REG_SZ, Sz("5")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.OpenKey(HKEY_LOCAL_MACHINE, key, Registry::Access::Write), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(reg.WriteRefusal(HKEY_LOCAL_MACHINE).isEmpty());
    EXPECT_EQ(ReadFile(Hklm()), before);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software")), ERROR_SUCCESS);   // another hive is not held

    Registry next(dir.path());
    EXPECT_EQ(next.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Type"), nullptr, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(next.Held(HKEY_LOCAL_MACHINE));
}

// The hive's folder belongs to another user; the hive file and its lock may be written by all.
KV_TEST_HELPER(registry_folder_of_another_user) {
    if (!TestMain::LeaveRoot()) return 9;
    Registry other(args.value(0));
    const QString key = QStringLiteral("SOFTWARE\\Shared");
    if (other.OpenKey(HKEY_LOCAL_MACHINE, key, Registry::Access::Write) != ERROR_ACCESS_DENIED) return 10;
    if (Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), REG_SZ, Sz("b")) != ERROR_ACCESS_DENIED) return 11;
    QByteArray data;
    if (other.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), nullptr, &data) != ERROR_SUCCESS || data != Sz("a")) return 12;
    return 0;
}

TEST_F(RegistryTest, AFolderTheUserMayNotWriteRefusesWritesAsAccessDenied) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave the folder to a user who may not write it";
    const QString key = QStringLiteral("SOFTWARE\\Shared");
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, {{QStringLiteral("v"), REG_SZ, Sz("a")}}), ERROR_SUCCESS);
    for (const QString& file : {Hklm(), Hklm() + QStringLiteral(".lock")})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0) << file.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("registry_folder_of_another_user"), {dir.path()}), 0);
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("a"));
}

TEST_F(RegistryTest, DamagedHiveReadsEmptyAndIsNeverOverwritten) {
    const std::vector<QByteArray> damaged = {
        QByteArrayLiteral("garbage\n"),
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\"\nV \"v\" 1 :6100\n"),             // no trailer
        QByteArrayLiteral("KestrovaRegistryHive 2\nK \"\"\nEnd\n"),                          // newer format
        QByteArrayLiteral("KestrovaRegistryHive 1\nV \"v\" 1 :6100\nEnd\n"),                 // value before any key
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\"\nV \"v\" 1 :6G00\nEnd\n"),        // bad hex
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\"\nV \"v\" 1 :610\nEnd\n"),         // odd hex
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\"\nV \"v\" x :6100\nEnd\n"),        // bad type
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\"\nV \"v\" 1 :61\nV \"V\" 1 :62\nEnd\n"),  // a name twice
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A\\\\B\"\nEnd\n"),                     // empty key name
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"A%2\"\nEnd\n"),                        // broken escape
        QByteArrayLiteral("KestrovaRegistryHive 1\nX\nEnd\n"),
    };
    for (const QByteArray& bytes : damaged) {
        Registry fresh(dir.path());
        WriteFile(Hklm(), bytes);
        EXPECT_FALSE(fresh.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("A"))) << bytes.constData();
        QStringList keys{QStringLiteral("stale")};
        EXPECT_EQ(fresh.SubKeyNames(HKEY_LOCAL_MACHINE, QString(), &keys), ERROR_SUCCESS);
        EXPECT_TRUE(keys.isEmpty());
        EXPECT_EQ(Reg::RawWrites(fresh).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("B")), ERROR_BADDB) << bytes.constData();
        EXPECT_EQ(Reg::RawWrites(fresh).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_BADDB);
        EXPECT_EQ(ReadFile(Hklm()), bytes);
    }
    // Removing the damaged file lets the registry start afresh.
    ASSERT_TRUE(QFile::remove(Hklm()));
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("B")), ERROR_SUCCESS);
}

TEST(HiveFormat, AcceptsCarriageReturnsAndRoundTrips) {
    HiveKey root;
    ASSERT_TRUE(Hive::Parse("KestrovaRegistryHive 1\r\nK \"\"\r\nV \"\" 1 :00\r\nK \"A%20B\\c%5C\"\r\nEnd\r\n", root));
    ASSERT_NE(root.SubKey(QStringLiteral("a b")), nullptr);
    ASSERT_NE(root.SubKey(QStringLiteral("A B"))->SubKey(QStringLiteral("C\\")), nullptr);  // '\' inside a name is kept escaped
    HiveKey again;
    ASSERT_TRUE(Hive::Parse(Hive::Serialize(root), again));
    EXPECT_EQ(Hive::Serialize(again), Hive::Serialize(root));
}

// A chain of keys is written once, not once per level: a deep chain's file grows with its
// length, and neither its writing nor its taking apart recurses (both run here on a stack far
// smaller than one frame a level would need).
TEST(HiveFormat, AChainOfKeysIsWrittenOnceWithoutRecursion) {
    constexpr int kDepth = 100000;
    QByteArray text;
    bool done = false;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    struct Job { QByteArray* text; bool* done; } job{&text, &done};
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        auto root = std::make_unique<HiveKey>();
        HiveKey* key = root.get();
        for (int i = 0; i < kDepth; ++i) {
            auto sub = std::make_unique<HiveKey>();
            sub->Name = QStringLiteral("a");
            HiveKey* next = sub.get();
            key->SubKeys.emplace(QStringLiteral("A"), std::move(sub));
            key = next;
        }
        key->AddValue(HiveValue{QStringLiteral("v"), REG_SZ, QByteArray("x")});
        *j->text = Hive::Serialize(*root);
        root.reset();
        *j->done = true;
        return nullptr;
    }, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(done);
    // Header, the root, the chain's one key line, its value, the trailer.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_LT(text.size(), 3 * kDepth);
    // A key that deep is past what a hive holds: the reader refuses it without building it.
    HiveKey read;
    QString error;
    EXPECT_FALSE(Hive::Parse(text, read, &error));
    EXPECT_EQ(error, QStringLiteral("line 3 names a key 100000 levels deep; a key lies at most 512 levels deep"));
    EXPECT_TRUE(read.SubKeys.empty());
}

// The text of a write is made in one buffer of its own size, not grown value by value: names
// that go in as they are and names percent-encoded (spaces, quotes, backslashes, accents,
// characters beyond Latin), empty names and values, chains and keys without values.
TEST(HiveFormat, TheTextIsMadeInOneBufferOfItsOwnSize) {
    const QByteArray texts[] = {
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"\"\nEnd\n"),
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"\"\nV \"\" 1 :\nV \"Type\" 4 :01000000\nEnd\n"),
        QByteArrayLiteral("KestrovaRegistryHive 1\nK \"\"\nK \"k%25\"\nV \"v\" 4294967295 :0102\n"
                          "K \"Soft%20ware\\Valdane%20Corvel\\%C3%A9t%C3%A9\"\n"
                          "V \"a%22b%5Cc\" 1 :6100\nV \"%E6%B8%A9%E5%BA%A6\" 3 :00ff10\nV \"!$&'()*+,;=:@[]{}#/<>^`|\" 11 :\n"
                          "K \"Soft%20ware\\x\\y\\z\"\nEnd\n"),
    };
    for (const QByteArray& text : texts) {
        HiveKey root;
        ASSERT_TRUE(Hive::Parse(text, root)) << text.constData();
        const QByteArray written = Hive::Serialize(root);
        EXPECT_EQ(written, text);
        EXPECT_EQ(written.capacity(), written.size()) << text.constData();
    }
    // A large file's values.
    HiveKey root;
    for (int k = 0; k < 50; ++k) {
        auto key = std::make_unique<HiveKey>();
        key->Name = QStringLiteral("Section %1").arg(k);
        for (int v = 0; v < 200; ++v)
            key->AddValue(HiveValue{QStringLiteral("Value%1").arg(v), REG_SZ, QByteArray(v % 37, 'x')});
        root.SubKeys.emplace(HiveKey::Fold(key->Name), std::move(key));
    }
    const QByteArray written = Hive::Serialize(root);
    EXPECT_EQ(written.capacity(), written.size());
}

// Keys with values and keys that end a chain have their lines; the keys on the way are made by
// the reader, empty ones included, and the order of values is kept.
TEST(HiveFormat, KeysOnTheWayAreMadeByTheReader) {
    HiveKey root;
    ASSERT_TRUE(Hive::Parse("KestrovaRegistryHive 1\nK \"\"\nK \"A\\B\"\nV \"x\" 1 :31\nK \"A\\B\\C\\D\"\nK \"A\\E\"\nEnd\n", root));
    const QByteArray written = Hive::Serialize(root);
    EXPECT_EQ(written, QByteArray("KestrovaRegistryHive 1\nK \"\"\nK \"A\\B\"\nV \"x\" 1 :31\nK \"A\\B\\C\\D\"\nK \"A\\E\"\nEnd\n"));
    ASSERT_NE(root.SubKey(QStringLiteral("A")), nullptr);
    EXPECT_NE(root.SubKey(QStringLiteral("A"))->SubKey(QStringLiteral("B"))->SubKey(QStringLiteral("C")), nullptr);
}

// What a hive file may hold is what the registry stores: a file past a bound is damaged, and
// says which line and why; the bound itself reads.
TEST(HiveFormat, ABoundPassedIsDamageThatNamesItsLine) {
    auto chain = [](int depth) {
        QStringList parts;
        for (int i = 0; i < depth; ++i) parts << QStringLiteral("k");
        return parts.join(QLatin1Char('\\')).toUtf8();
    };
    const QByteArray head("KestrovaRegistryHive 1\nK \"\"\n");
    struct Case {
        const char* what;
        QByteArray text;
        QString error;   // empty: read
    };
    const std::vector<Case> cases = {
        {"512 levels", head + "K \"" + chain(512) + "\"\nEnd\n", QString()},
        {"513 levels", head + "K \"" + chain(513) + "\"\nEnd\n",
         QStringLiteral("line 3 names a key 513 levels deep; a key lies at most 512 levels deep")},
        {"value of 1 MB", head + "V \"v\" 3 :" + QByteArray(MaxValueBytes, 'a').toHex() + "\nEnd\n", QString()},
        {"value past 1 MB", head + "V \"v\" 3 :" + QByteArray(MaxValueBytes + 1, 'a').toHex() + "\nEnd\n",
         QStringLiteral("line 3 holds a value of 1048577 bytes, more than the 1048576 a value may hold")},
        {"value name past its bound", head + "V \"" + QByteArray(MaxValueNameChars + 1, 'n') + "\" 1 :00\nEnd\n",
         QStringLiteral("line 3 names a value longer than 16383 characters")},
        {"cut short", head + "K \"A\"\nV \"v\" 1 :61", QStringLiteral("it ends before its last line \"End\" (it is cut short)")},
        {"random bytes", QByteArray("\x8f\x01zq\xff\n\x02", 7),
         QStringLiteral("it is not a settings file (its first line is not \"KestrovaRegistryHive 1\")")},
        {"a bad line", head + "K \"A\"\nQ\nEnd\n", QStringLiteral("line 4 is neither a key nor a value line")},
        {"no bytes at all", QByteArray(), QStringLiteral("it is empty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HiveKey root;
        QString error = QStringLiteral("stale");
        EXPECT_EQ(Hive::Parse(c.text, root, &error), c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        }
    }
    HiveKey root;
    QString error;
    EXPECT_FALSE(Hive::Parse(QByteArray(MaxHiveFileBytes + 1, '\n'), root, &error));
    EXPECT_EQ(error, QStringLiteral("it holds 67108865 bytes, more than the 67108864 a settings file may hold"));
}

// The registry makes nothing its reader would refuse: a key too deep or a value too large is
// refused, and the file stays as it was.
TEST_F(RegistryTest, KeysAndValuesPastTheBoundsAreRefused) {
    QStringList parts;
    for (int i = 0; i < MaxKeyDepth; ++i) parts << QStringLiteral("k");
    const QString deepest = parts.join(QLatin1Char('\\'));
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, deepest), ERROR_SUCCESS);
    const QByteArray before = ReadFile(Hklm());
    const QString tooDeep = deepest + QStringLiteral("\\k");
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, tooDeep), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, tooDeep, {{QStringLiteral("v"), REG_SZ, Sz("x")}}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, deepest, QStringLiteral("v"), REG_BINARY, QByteArray(MaxValueBytes + 1, 'a')),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, deepest, {{QStringLiteral("v"), REG_BINARY, QByteArray(MaxValueBytes + 1, 'a')}}),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadFile(Hklm()), before);
    // The classes view lies two levels down in its hive.
    parts.resize(MaxKeyDepth - 1);
    EXPECT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_CLASSES_ROOT, parts.join(QLatin1Char('\\'))), ERROR_INVALID_PARAMETER);
    // The bounds themselves are stored and read back.
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, deepest, QStringLiteral("v"), REG_BINARY, QByteArray(MaxValueBytes, 'a')), ERROR_SUCCESS);
    Registry fresh(dir.path());
    QByteArray data;
    ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, deepest, QStringLiteral("v"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data.size(), MaxValueBytes);
}

// A damaged hive is moved aside, never over another file, under a name that says it is
// damaged; the registry then starts afresh. A sound hive stays where it is.
TEST_F(RegistryTest, ADamagedHiveIsKeptAsideForAFreshOne) {
    QString kept, why;
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("A")), ERROR_SUCCESS);
    EXPECT_EQ(reg.DamageReason(HKEY_LOCAL_MACHINE), QString());
    EXPECT_EQ(reg.SetAsideDamaged(HKEY_LOCAL_MACHINE, &kept, &why), ERROR_SUCCESS);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Hklm()));

    const QByteArray damaged("KestrovaRegistryHive 1\nK \"A\"\n");
    WriteFile(Hklm(), damaged);
    const QString first = dir.path() + QStringLiteral("/HKLM (damaged 1).hive");
    WriteFile(first, "someone else's");
    EXPECT_EQ(reg.DamageReason(HKEY_LOCAL_MACHINE), QStringLiteral("it ends before its last line \"End\" (it is cut short)"));
    EXPECT_EQ(reg.SetAsideDamaged(HKEY_LOCAL_MACHINE, &kept, &why), ERROR_SUCCESS) << why.toStdString();
    EXPECT_EQ(kept, dir.path() + QStringLiteral("/HKLM (damaged 2).hive"));
    EXPECT_EQ(ReadFile(kept), damaged);
    EXPECT_EQ(ReadFile(first), QByteArray("someone else's"));
    EXPECT_FALSE(QFileInfo::exists(Hklm()));
    EXPECT_EQ(reg.DamageReason(HKEY_LOCAL_MACHINE), QString());
    EXPECT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("v"), REG_SZ, Sz("x")), ERROR_SUCCESS);

    // In a folder the user may not write, it stays, and the reason says so.
    WriteFile(Hklm(), damaged);
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    EXPECT_EQ(reg.SetAsideDamaged(HKEY_LOCAL_MACHINE, &kept, &why), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(why, QStringLiteral("you may not write in the settings folder ") + dir.path());
    EXPECT_EQ(ReadFile(Hklm()), damaged);
}

// Child process: writes into the hive again and again, taking its lock as often as it can,
// until the stop file appears (the bound only ends it should the parent never stop it).
KV_TEST_HELPER(registry_hog) {
    const PatientLockWait patience;
    Registry reg(args.value(0));
    const QString stop = args.value(1);
    for (int i = 0; i < 1000000 && !QFileInfo::exists(stop); ++i) {
        if (Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("hog"), REG_DWORD,
                         QByteArray(reinterpret_cast<const char*>(&i), 4)) != ERROR_SUCCESS)
            return 2;
        if (i == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
    return 0;
}

// The configuration program saving setting after setting while the program saves one of its
// own: each write of the program waits for at most the other's write in progress, never for
// the other to stop writing.
TEST_F(RegistryTest, AWriterTakingTheLockAgainAndAgainCannotKeepAnotherOut) {
    // A large hive: each write holds the lock while it reads and writes the whole file, and
    // gives it up only for the moment between two writes.
    std::vector<Registry::NamedValue> bulk;
    for (int i = 0; i < 1000; ++i)
        bulk.push_back({QStringLiteral("bulk%1").arg(i), REG_BINARY, QByteArray(256, char(i))});
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Bulk"), bulk), ERROR_SUCCESS);
    const QString stop = dir.path() + QStringLiteral("/stop");
    QProcess hog;
    hog.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hog.start(TestMain::SelfPath(), {QStringLiteral("--kv-helper=registry_hog"), dir.path(), stop});
    ASSERT_TRUE(hog.waitForStarted(TestMain::kOutsideProgramMs));
    ASSERT_TRUE(hog.waitForReadyRead(TestMain::kOutsideProgramMs));
    constexpr int kCount = 5;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("mine%1").arg(i), REG_DWORD,
                               QByteArray(reinterpret_cast<const char*>(&i), 4)), ERROR_SUCCESS) << i;
    }
    WriteFile(stop, QByteArray());
    ASSERT_TRUE(hog.waitForFinished(TestMain::kOutsideProgramMs));
    ASSERT_EQ(hog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hog.exitCode(), 0);   // the other writer lost nothing either

    Registry fresh(dir.path());
    for (int i = 0; i < kCount; ++i) {
        QByteArray data;
        ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("mine%1").arg(i), nullptr, &data), ERROR_SUCCESS) << i;
        EXPECT_EQ(data, QByteArray(reinterpret_cast<const char*>(&i), 4));
    }
    EXPECT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("hog"), nullptr, nullptr), ERROR_SUCCESS);
}

// Child process: writes its own values into the same hive as the parent.
KV_TEST_HELPER(registry_writer) {
    const PatientLockWait patience;
    Registry reg(args.value(0));
    const int count = args.value(1).toInt();
    // Tell the parent to start its own writes now, so both write at the same time.
    fputs("ready\n", stdout);
    fflush(stdout);
    for (int i = 0; i < count; ++i) {
        if (Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared")) != ERROR_SUCCESS) return 2;
        if (Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared"), QStringLiteral("child%1").arg(i), REG_DWORD,
                         QByteArray(reinterpret_cast<const char*>(&i), 4)) != ERROR_SUCCESS)
            return 3;
    }
    return 0;
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameHiveLoseNothing) {
    constexpr int kCount = 150;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(TestMain::SelfPath(), {QStringLiteral("--kv-helper=registry_writer"), dir.path(), QString::number(kCount)});
    ASSERT_TRUE(child.waitForStarted(TestMain::kOutsideProgramMs));
    ASSERT_TRUE(child.waitForReadyRead(TestMain::kOutsideProgramMs));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared")), ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared"), QStringLiteral("parent%1").arg(i), REG_DWORD,
                               QByteArray(reinterpret_cast<const char*>(&i), 4)), ERROR_SUCCESS);
    }
    ASSERT_TRUE(child.waitForFinished(TestMain::kOutsideProgramMs));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);

    Registry fresh(dir.path());
    for (const char* who : {"parent", "child"}) {
        for (int i = 0; i < kCount; ++i) {
            QByteArray data;
            ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared"),
                                       QLatin1String(who) + QString::number(i), nullptr, &data), ERROR_SUCCESS) << who << i;
            EXPECT_EQ(data, QByteArray(reinterpret_cast<const char*>(&i), 4));
        }
    }
    // The parent's own instance sees the child's values too.
    QStringList names;
    ASSERT_EQ(reg.ValueNames(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Shared"), &names), ERROR_SUCCESS);
    EXPECT_EQ(names.size(), 2 * kCount);
}

// An action whose code never reached its end (an exception left it) writes nothing of it: what it
// put off is dropped, this run reads the file again, and a later action writes as any other.
TEST_F(RegistryTest, AOneWriteNeverEndedWritesNothing) {
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, {{QStringLiteral("Name"), REG_SZ, Sz("before")}}), ERROR_SUCCESS);
    const QByteArray before = ReadFile(Hklm());
    try {
        Registry::OneWrite ok(reg, Registry::Keep::Nothing);
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Name"), REG_SZ, Sz("half")), ERROR_SUCCESS);
        ASSERT_EQ(reg.Store({{Registry::Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key, QStringLiteral("Other"), REG_SZ, Sz("o")}},
                            Registry::Keep::Nothing),
                  ERROR_SUCCESS);
        throw std::runtime_error("cut short");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFile(Hklm()), before);
    EXPECT_FALSE(reg.WritesPutOff());
    QByteArray data;
    ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Name"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("before"));
    EXPECT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Other"), nullptr, &data), ERROR_FILE_NOT_FOUND);

    Registry::OneWrite next(reg);
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Name"), REG_SZ, Sz("after")), ERROR_SUCCESS);
    EXPECT_TRUE(next.End().empty());
    Registry fresh(dir.path());
    ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Name"), nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("after"));
}

// A key's deletion through the store: checked against the tree before the call, refused before
// any file is touched (the edits before it in the call are not written either), and made with the
// others in one write.
TEST_F(RegistryTest, AKeysDeletionInTheStoreIsCheckedBeforeTheFileIsTouched) {
    using Edit = Registry::Edit;
    const QString base = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");
    const auto key = [&](const char* path) { return base + QLatin1Char('\\') + QLatin1String(path); };
    const auto set = [&](const char* path) { return Edit{Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key(path), QStringLiteral("v"), REG_SZ, Sz("1")}; };
    const auto drop = [&](const QString& path) { return Edit{Edit::Kind::DeleteKey, HKEY_LOCAL_MACHINE, path, {}, 0, {}}; };
    struct Case {
        const char* Name;
        std::vector<Edit> Edits;
        long Result;
    };
    const Case cases[] = {
        {"a key without sub-keys, with a value set before it", {set("Other"), drop(key("Leaf"))}, ERROR_SUCCESS},
        {"named in another case", {drop(key("LEAF"))}, ERROR_SUCCESS},
        {"a key with a sub-key", {set("Other"), drop(key("Parent"))}, ERROR_ACCESS_DENIED},
        {"a key that is not there", {set("Other"), drop(key("Missing"))}, ERROR_FILE_NOT_FOUND},
        {"a root key", {set("Other"), drop(QString())}, ERROR_ACCESS_DENIED},
        {"a key given a sub-key by an edit before it", {set("Leaf\\New"), drop(key("Leaf"))}, ERROR_ACCESS_DENIED},
        {"a key deleted twice", {drop(key("Leaf")), drop(key("leaf"))}, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QTemporaryDir folder;
        Registry r(folder.path());
        ASSERT_EQ(r.Store({set("Leaf"), set("Parent\\Child")}, Registry::Keep::Nothing), ERROR_SUCCESS);
        const QByteArray before = ReadFile(folder.path() + QStringLiteral("/HKLM.hive"));
        int writes = 0;
        Hive::SetBeforeReplace([&writes] { ++writes; });
        const long rc = r.Store(c.Edits, Registry::Keep::Nothing);
        Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(rc, c.Result);
        const QByteArray after = ReadFile(folder.path() + QStringLiteral("/HKLM.hive"));
        if (c.Result != ERROR_SUCCESS) {
            EXPECT_EQ(writes, 0);
            EXPECT_EQ(after, before);
            EXPECT_TRUE(r.KeyExists(HKEY_LOCAL_MACHINE, key("Leaf")));
            EXPECT_FALSE(r.KeyExists(HKEY_LOCAL_MACHINE, key("Other")));
            continue;
        }
        EXPECT_EQ(writes, 1);
        Registry fresh(folder.path());
        EXPECT_FALSE(fresh.KeyExists(HKEY_LOCAL_MACHINE, key("Leaf")));
        EXPECT_TRUE(fresh.KeyExists(HKEY_LOCAL_MACHINE, key("Parent\\Child")));
    }

    // With an action under way it waits for the action's one write.
    ASSERT_EQ(reg.Store({set("Leaf"), set("Parent\\Child")}, Registry::Keep::Nothing), ERROR_SUCCESS);
    int writes = 0;
    Hive::SetBeforeReplace([&writes] { ++writes; });
    {
        Registry::OneWrite action(reg);
        ASSERT_EQ(reg.Store({drop(key("Leaf")), drop(key("Parent\\Child")), set("Other")}, Registry::Keep::Nothing), ERROR_SUCCESS);
        EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, key("Leaf")));
        EXPECT_EQ(writes, 0);
        EXPECT_TRUE(action.End().empty());
    }
    Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 1);
    Registry fresh(dir.path());
    EXPECT_FALSE(fresh.KeyExists(HKEY_LOCAL_MACHINE, key("Parent\\Child")));
    EXPECT_TRUE(fresh.KeyExists(HKEY_LOCAL_MACHINE, key("Parent")));
    EXPECT_TRUE(fresh.KeyExists(HKEY_LOCAL_MACHINE, key("Other")));
}
