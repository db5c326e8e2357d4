#include "QtPrinters.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CRegistry.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "TestHome.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>


namespace {

constexpr quint32 kRegHklm = Reg::HKEY_LOCAL_MACHINE;
const QString kKey = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
const QString kSource = QStringLiteral("Kestrova.cRegistry");

QByteArray RawBytes(const char* bytes, int size) { return QByteArray(bytes, size); }

class CRegistryTest : public ::testing::Test {
protected:
    Reg::Registry& Raw() { return AppPaths::Registry(); }
    CRegistry At(const QString& section, const QString& name = QString(), qint32 root = CRegistry::HKEY_LOCAL_MACHINE) {
        CRegistry r;
        r.SetClassKey(root);
        r.SetSectionKey(section);
        r.SetValueKey(name);
        return r;
    }
    void SetRaw(const QString& name, quint32 type, const QByteArray& data) {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kRegHklm, kKey), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(kRegHklm, kKey, name, type, data), Reg::ERROR_SUCCESS);
    }
    void MakeMachineHiveReadOnly() {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kRegHklm, kKey), Reg::ERROR_SUCCESS);
        ASSERT_EQ(::chmod(QFile::encodeName(Raw().HiveFilePath(kRegHklm)).constData(), 0444), 0);
    }
    // Runs f and returns the error it raised (number 0 when none).
    template <typename F> AppError Raised(F f) {
        try { f(); } catch (const AppError& e) { return e; }
        return AppError(0, QString(), QString());
    }
    TestHome home;
};

} // namespace

TEST_F(CRegistryTest, ReadsEachTypeAndRecordsIt) {
    qputenv("KV_CREG_VAR", "/data/kv");
    struct Case { const char* name; quint32 type; QByteArray data; QVariant expected; };
    const std::vector<Case> cases = {
        {"sz", 1, RawBytes("C:\\x.evq\0", 9), QStringLiteral("C:\\x.evq")},
        {"sz without terminator", 1, RawBytes("abc", 3), QStringLiteral("abc")},   // nothing lost
        {"sz code page", 1, RawBytes("\xe9t\xe9 \x80\0", 6), QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac")},
        {"empty sz", 1, RawBytes("\0", 1), QString()},
        {"multi sz", 7, RawBytes("a\0bc\0\0", 6), QString::fromLatin1("a\0bc\0", 5)},
        {"expand sz", 2, QByteArray("%KV_CREG_VAR%\\x;%KV_CREG_UNKNOWN%") + '\0', QStringLiteral("/data/kv\\x;%KV_CREG_UNKNOWN%")},
        {"dword", 4, RawBytes("\x78\x56\x34\x12", 4), QVariant(qint32(0x12345678))},
        {"negative dword", 4, RawBytes("\xfe\xff\xff\xff", 4), QVariant(qint32(-2))},
        {"big-endian dword", 5, RawBytes("\x12\x34\x56\x78", 4), QVariant(qint32(0x12345678))},
        {"binary", 3, RawBytes("\x01\x00\x02", 3), QVariant(RawBytes("\x01\x00\x02\x00", 4))},   // one zero byte more
        {"qword", 11, RawBytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8), QVariant(RawBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x00", 9))},
        {"none", 0, QByteArray(), QVariant(RawBytes("\x00", 1))},
    };
    for (const Case& c : cases) {
        SetRaw(QString::fromLatin1(c.name), c.type, c.data);
        CRegistry r = At(kKey, QString::fromLatin1(c.name));
        r.SetValueType(99);
        r.SetDefault(QStringLiteral("default"));
        const QVariant got = r.Value();
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(r.ValueType(), static_cast<qint32>(c.type)) << c.name;
    }
    qunsetenv("KV_CREG_VAR");
}

TEST_F(CRegistryTest, MissingValueOrKeyGivesDefaultAndKeepsValueType) {
    SetRaw(QStringLiteral("present"), 1, RawBytes("x\0", 2));
    for (const QString& section : {kKey, QStringLiteral("SOFTWARE\\Nowhere")}) {
        CRegistry r = At(section, QStringLiteral("absent"));
        r.SetValueType(CRegistry::REG_MULTI_SZ);
        r.SetDefault(42);
        EXPECT_EQ(r.Value(), QVariant(42));
        EXPECT_EQ(r.ValueType(), CRegistry::REG_MULTI_SZ);
    }
    CRegistry unknownRoot = At(kKey, QStringLiteral("present"), 7);
    unknownRoot.SetDefault(QStringLiteral("d"));
    EXPECT_EQ(unknownRoot.Value(), QVariant(QStringLiteral("d")));
}

TEST_F(CRegistryTest, WritesByValueType) {
    struct Case { const char* what; qint32 valueType; QVariant value; quint32 storedType; QByteArray stored; };
    const std::vector<Case> cases = {
        {"percent pair", 1, QStringLiteral("a%b%c"), 2, RawBytes("a%b%c\0", 6)},
        {"single percent", 1, QStringLiteral("50%"), 1, RawBytes("50%\0", 4)},
        {"adjacent percents", 1, QStringLiteral("%%"), 1, RawBytes("%%\0", 3)},
        {"percents one apart", 2, QStringLiteral("%%x"), 1, RawBytes("%%x\0", 4)},
        {"expand type, plain text", 2, QStringLiteral("plain"), 1, RawBytes("plain\0", 6)},
        {"empty text", 1, QString(), 1, RawBytes("\0", 1)},
        {"code page", 1, QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"), 1, RawBytes("\xe9t\xe9 \x80\0", 6)},
        {"boolean", 1, true, 1, RawBytes("True\0", 5)},
        {"integer as text", 1, 1234, 1, RawBytes("1234\0", 5)},
        {"binary", 3, RawBytes("\x01\x00\x02", 3), 3, RawBytes("\x01\x00\x02", 3)},
        {"16-bit dword", 4, QVariant::fromValue<qint16>(-2), 4, RawBytes("\xfe\xff\xff\xff", 4)},
        {"32-bit dword", 4, qint32(0x12345678), 4, RawBytes("\x78\x56\x34\x12", 4)},
        {"big-endian type stores little-endian", 5, QVariant::fromValue<qint16>(7), 4, RawBytes("\x07\x00\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.what);
        CRegistry r = At(kKey, name);
        r.SetValueType(c.valueType);
        r.SetValue(c.value);
        quint32 type = 99;
        QByteArray data;
        ASSERT_EQ(Raw().QueryValue(kRegHklm, kKey, name, &type, &data), Reg::ERROR_SUCCESS) << c.what;
        EXPECT_EQ(type, c.storedType) << c.what;
        EXPECT_EQ(data, c.stored) << c.what;
    }
    // A 16-bit number written with type 5 reads back as the same number with type 4.
    CRegistry r = At(kKey, QStringLiteral("big-endian type stores little-endian"));
    EXPECT_EQ(r.Value(), QVariant(qint32(7)));
    EXPECT_EQ(r.ValueType(), CRegistry::REG_DWORD);
}

TEST_F(CRegistryTest, TextRoundTripKeepsEveryCharacter) {
    CRegistry r = At(kKey, QStringLiteral("Path"));
    r.SetValueType(CRegistry::REG_SZ);
    r.SetValue(QStringLiteral("C:\\Data\\a.evq"));
    EXPECT_EQ(r.Value(), QVariant(QStringLiteral("C:\\Data\\a.evq")));
}

TEST_F(CRegistryTest, WritesThatStoreNothing) {
    for (const QVariant& v : {QVariant(QStringLiteral("12")), QVariant(qint64(5)), QVariant(true), QVariant(2.0)}) {
        CRegistry r = At(kKey, QStringLiteral("dw"));
        r.SetValueType(CRegistry::REG_DWORD);
        EXPECT_NO_THROW(r.SetValue(v));
        EXPECT_EQ(Raw().QueryValue(kRegHklm, kKey, QStringLiteral("dw"), nullptr, nullptr), Reg::ERROR_FILE_NOT_FOUND);
    }
    EXPECT_TRUE(Raw().KeyExists(kRegHklm, kKey));  // the key was still created
}

TEST_F(CRegistryTest, WriteErrorsCarryNumberSourceAndText) {
    const QString text = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") + kKey +
                         QStringLiteral("',Key: 'Name' to value: 'abc'");
    for (qint32 type : {0, 6, 7, 8, 11}) {
        CRegistry r = At(kKey, QStringLiteral("Name"));
        r.SetValueType(type);
        const AppError e = Raised([&] { r.SetValue(QStringLiteral("abc")); });
        EXPECT_EQ(e.Number, -2147194455) << type;
        EXPECT_EQ(e.Source, kSource);
        EXPECT_EQ(e.Description, text);
    }
    CRegistry bin = At(kKey, QStringLiteral("Name"));
    bin.SetValueType(CRegistry::REG_BINARY);
    const AppError e = Raised([&] { bin.SetValue(QStringLiteral("abc")); });
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Source, kSource);
    EXPECT_EQ(e.Description, QString());
    EXPECT_EQ(Raw().QueryValue(kRegHklm, kKey, QStringLiteral("Name"), nullptr, nullptr), Reg::ERROR_FILE_NOT_FOUND);
}

TEST_F(CRegistryTest, ReadOnlyHiveRaises26001WithTheAddress) {
    MakeMachineHiveReadOnly();
    CRegistry r = At(kKey, QStringLiteral("Name"));
    r.SetValueType(CRegistry::REG_SZ);
    AppError e = Raised([&] { r.SetValue(2.5); });
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Source, kSource);
    EXPECT_EQ(e.Description, QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") + kKey +
                                 QStringLiteral("',Key: 'Name' to value: '2.5'"));
    e = Raised([&] { r.CreateKey(); });
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Description, QStringLiteral("Failed to create registry Key: '") + kKey);
    e = Raised([&] { r.DeleteValue(); });
    EXPECT_EQ(e.Description, QStringLiteral("Failed to open key '-2147483646',Section: '") + kKey + QStringLiteral("' for delete access"));
    EXPECT_TRUE(r.KeyExists());  // reading still works
}

// A refused write's text goes into the log and into boxes: the value of one named like a
// password or its hash is left out of it, by its name; other values are written out as ever.
TEST_F(CRegistryTest, ARefusedSecretIsNamedWithoutItsValue) {
    MakeMachineHiveReadOnly();
    struct Case {
        const char* name;
        bool secret;
    };
    for (const Case& c : {Case{"Password", true}, Case{"password", true}, Case{"BVPasswordHash", true}, Case{"AdminPwd", true},
                          Case{"key_hash", true}, Case{"KeyHash", true}, Case{"Passwd", true}, Case{"HasHole", false},
                          Case{"RTPreset", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CRegistry::IsSecretName(QLatin1String(c.name)), c.secret);
        CRegistry r = At(kKey, QLatin1String(c.name));
        r.SetValueType(CRegistry::REG_SZ);
        const AppError e = Raised([&] { r.SetValue(QStringLiteral("pbkdf2-sha256$100000$c2FsdA==$a2V5")); });
        EXPECT_EQ(e.Number, 26001);
        const QString start = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") + kKey +
                              QStringLiteral("',Key: '") + QLatin1String(c.name) + QStringLiteral("' to value: ");
        EXPECT_EQ(e.Description, start + (c.secret ? QStringLiteral("(value not logged)")
                                                   : QStringLiteral("'pbkdf2-sha256$100000$c2FsdA==$a2V5'")));
    }
}

TEST_F(CRegistryTest, WritingWhatIsStoredWritesNothingAndNeedsNoWriteAccess) {
    // The values as a write of each type stores them, then the hive made read-only.
    struct Case { const char* name; qint32 type; QVariant value; QVariant other; };
    const std::vector<Case> cases = {
        {"text", CRegistry::REG_SZ, QStringLiteral("COM3"), QStringLiteral("COM4")},
        {"number as text", CRegistry::REG_SZ, 2.5, 3.5},
        {"expandable text", CRegistry::REG_SZ, QStringLiteral("%HOME%\\x"), QStringLiteral("%HOME%\\y")},
        {"dword", CRegistry::REG_DWORD, QVariant(qint32(7)), QVariant(qint32(8))},
        {"binary", CRegistry::REG_BINARY, QByteArray("\x01\x02", 2), QByteArray("\x01", 1)},
    };
    for (const Case& c : cases) {
        CRegistry r = At(kKey, QString::fromLatin1(c.name));
        r.SetValueType(c.type);
        r.SetValue(c.value);
    }
    MakeMachineHiveReadOnly();
    const QString hive = Raw().HiveFilePath(kRegHklm);
    const QByteArray before = [&] { QFile f(hive); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const QDateTime written = QFileInfo(hive).lastModified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistry r = At(kKey, QString::fromLatin1(c.name));
        r.SetValueType(c.type);
        EXPECT_EQ(Raised([&] { r.SetValue(c.value); }).Number, 0);
        // A changed value still needs the right to write.
        EXPECT_EQ(Raised([&] { r.SetValue(c.other); }).Number, 26001);
    }
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QFileInfo(hive).lastModified(), written);
}

// A start-up configuration stores its texts without the closing zero a save adds: the same
// text either way is the same value, so saving it again writes nothing and needs no right to.
// Other types are the same value only byte for byte.
TEST_F(CRegistryTest, ATextStoredWithoutItsClosingZeroIsTheValueASaveWouldStore) {
    struct Case {
        const char* name;
        quint32 storedType;
        QByteArray stored;
        qint32 type;
        QVariant same;
        QVariant other;
    };
    const std::vector<Case> cases = {
        {"text", Reg::REG_SZ, QByteArray("COM3"), CRegistry::REG_SZ, QStringLiteral("COM3"), QStringLiteral("COM3 ")},
        {"number", Reg::REG_SZ, QByteArray("1"), CRegistry::REG_SZ, 1, 10},
        {"expandable", Reg::REG_EXPAND_SZ, QByteArray("%HOME%\\x"), CRegistry::REG_SZ, QStringLiteral("%HOME%\\x"), QStringLiteral("%HOME%\\")},
        {"empty as one zero byte", Reg::REG_SZ, QByteArray(1, '\0'), CRegistry::REG_SZ, QString(), QStringLiteral("0")},
        {"empty as no bytes", Reg::REG_SZ, QByteArray(), CRegistry::REG_SZ, QString(), QStringLiteral("0")},
        // The type still counts: an environment reference saved stores an expandable text.
        {"plain text of an expandable one", Reg::REG_SZ, QByteArray("%HOME%x"), CRegistry::REG_SZ, QVariant(), QStringLiteral("%HOME%x")},
        {"binary", Reg::REG_BINARY, QByteArray("ab"), CRegistry::REG_BINARY, QByteArray("ab"), QByteArray("ab\0", 3)},
    };
    for (const Case& c : cases) SetRaw(QString::fromLatin1(c.name), c.storedType, c.stored);
    MakeMachineHiveReadOnly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistry r = At(kKey, QString::fromLatin1(c.name));
        r.SetValueType(c.type);
        if (c.same.isValid()) {
            EXPECT_TRUE(r.Holds(c.same));
            EXPECT_EQ(Raised([&] { r.SetValue(c.same); }).Number, 0);
        }
        EXPECT_FALSE(r.Holds(c.other));
        EXPECT_EQ(Raised([&] { r.SetValue(c.other); }).Number, 26001);
    }
}

// A refused write's text shows a long value by its first characters and its length: a value of
// a megabyte makes neither a box nor a log line of a megabyte.
TEST_F(CRegistryTest, ARefusedLongValueIsShownByItsStart) {
    const QString start = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") + kKey +
                          QStringLiteral("',Key: 'List' to value: ");
    const QString shortest(200, QLatin1Char('s'));
    const QString megabyte = QStringLiteral("b").repeated(Reg::MaxValueBytes);
    CRegistry r = At(kKey, QStringLiteral("List"));
    r.SetValueType(CRegistry::REG_SZ);
    // Past the bound with its closing zero: refused by the registry, on settings that may be written.
    AppError e = Raised([&] { r.SetValue(megabyte); });
    EXPECT_EQ(e.Number, -2147194455);
    EXPECT_EQ(e.Description, start + QLatin1Char('\'') + megabyte.left(200) + QStringLiteral("...' (1048576 characters)"));
    MakeMachineHiveReadOnly();
    e = Raised([&] { r.SetValue(shortest); });
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Description, start + QLatin1Char('\'') + shortest + QLatin1Char('\''));
}

// A write the disk refuses: into a key not made yet it is the key's refusal, as making the key
// first would have met it; into a key that is there, the value's. Neither leaves anything.
TEST_F(CRegistryTest, AFullDiskRefusesAMissingKeyAsTheKeyAndAnExistingOneAsTheValue) {
    struct Case {
        const char* name;
        int fault;
        bool keyThere;
        qint32 number;
    };
    const std::vector<Case> cases = {
        {"full disk, new key", ENOSPC, false, 26001},
        {"failing disk, new key", EIO, false, 26001},
        {"full disk, existing key", ENOSPC, true, -2147194455},
        {"failing disk, existing key", EIO, true, -2147194455},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString section = QStringLiteral("Software\\Disk\\") + QString::fromLatin1(c.name);
        if (c.keyThere) {
            ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kRegHklm, section), Reg::ERROR_SUCCESS);
        }
        CRegistry r = At(section, QStringLiteral("v"));
        r.SetValueType(CRegistry::REG_SZ);
        const int fault = c.fault;
        Reg::Hive::SetWriteFault([fault] { return fault; });
        const AppError e = Raised([&] { r.SetValue(QStringLiteral("x")); });
        Reg::Hive::SetWriteFault(nullptr);
        EXPECT_EQ(e.Number, c.number);
        EXPECT_EQ(e.Description, QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") + section +
                                     QStringLiteral("',Key: 'v' to value: 'x'"));
        EXPECT_EQ(r.KeyExists(), c.keyThere);
        EXPECT_EQ(Raw().QueryValue(kRegHklm, section, QStringLiteral("v"), nullptr, nullptr), Reg::ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(CRegistryTest, KeyAndValueLifecycleAndTheirErrors) {
    CRegistry parent = At(QStringLiteral("Software\\Parent"), QStringLiteral("v"), CRegistry::HKEY_CURRENT_USER);
    CRegistry child = At(QStringLiteral("Software\\Parent\\Child"), QString(), CRegistry::HKEY_CURRENT_USER);
    EXPECT_FALSE(child.KeyExists());
    EXPECT_TRUE(child.CreateKey());
    EXPECT_TRUE(child.KeyExists());
    EXPECT_TRUE(parent.KeyExists());

    AppError e = Raised([&] { parent.DeleteKey(); });  // it has a sub-key
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Source, kSource);
    EXPECT_EQ(e.Description, QStringLiteral("Failed to delete registry Key: '-2147483647',Section: 'Software\\Parent"));

    e = Raised([&] { parent.DeleteValue(); });   // no such value
    EXPECT_EQ(e.Number, 26001);
    EXPECT_EQ(e.Description, QStringLiteral("Failed to delete registry Key: '-2147483647',Section: 'Software\\Parent',Key: 'v"));

    parent.SetValueType(CRegistry::REG_SZ);
    parent.SetValue(QStringLiteral("x"));
    EXPECT_TRUE(parent.DeleteValue());
    EXPECT_EQ(parent.Value(), QVariant());  // the default (unset)

    CRegistry missing = At(QStringLiteral("Software\\Missing"), QStringLiteral("v"), CRegistry::HKEY_CURRENT_USER);
    e = Raised([&] { missing.DeleteValue(); });
    EXPECT_EQ(e.Description, QStringLiteral("Failed to open key '-2147483647',Section: 'Software\\Missing' for delete access"));

    EXPECT_TRUE(child.DeleteKey());
    EXPECT_TRUE(parent.DeleteKey());
    EXPECT_FALSE(parent.KeyExists());
}

// The object's writes are made the one way settings are written (Reg::Registry::Store): a value
// in a key not there yet is one write of the settings file, key and value, and inside an action
// each waits for the action's one write.
TEST_F(CRegistryTest, ItsWritesAreOneWriteEachAndWaitForTheActionUnderWay) {
    const QString section = QStringLiteral("Software\\Kestrova Test\\New");
    struct Case {
        const char* Name;
        std::function<void()> Write;
        std::function<bool()> Done;   // the file has it
    };
    CRegistry value = At(section, QStringLiteral("v"));
    value.SetValueType(CRegistry::REG_SZ);
    CRegistry key = At(section + QStringLiteral("\\Key"));
    const auto inFile = [&](const QString& path, const QString& name) {
        Reg::Registry fresh(AppPaths::RegistryRoot());
        return name.isNull() ? fresh.KeyExists(kRegHklm, path) : fresh.QueryValue(kRegHklm, path, name, nullptr, nullptr) == Reg::ERROR_SUCCESS;
    };
    const Case cases[] = {
        {"a value in a new key", [&] { value.SetValue(QStringLiteral("x")); }, [&] { return inFile(section, QStringLiteral("v")); }},
        {"a key", [&] { key.CreateKey(); }, [&] { return inFile(key.SectionKey(), QString()); }},
        {"a value's deletion", [&] { value.DeleteValue(); }, [&] { return !inFile(section, QStringLiteral("v")); }},
        {"a key's deletion", [&] { key.DeleteKey(); }, [&] { return !inFile(key.SectionKey(), QString()); }},
    };
    for (const bool inAction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (inAction ? ", inside an action" : ""));
            int writes = 0;
            Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
            {
                std::optional<Reg::Registry::OneWrite> action;
                if (inAction) action.emplace(Raw());
                c.Write();
                if (action) {
                    EXPECT_EQ(writes, 0);
                    EXPECT_FALSE(c.Done());
                    EXPECT_TRUE(action->End().empty());
                }
            }
            Reg::Hive::SetBeforeReplace(nullptr);
            EXPECT_EQ(writes, 1);
            EXPECT_TRUE(c.Done());
        }
    }
}

TEST_F(CRegistryTest, EnumeratesNamesFromIndexOne) {
    for (const char* sub : {"Motor", "bus", "Detector"})
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kRegHklm, kKey + QLatin1Char('\\') + QLatin1String(sub)), Reg::ERROR_SUCCESS);
    for (const char* name : {"Zeta", "alpha", ""}) SetRaw(QLatin1String(name), 1, RawBytes("x\0", 2));

    CRegistry r = At(kKey);
    VbArray<QString> names;
    qint32 count = -1;
    EXPECT_TRUE(r.EnumerateSections(names, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(names.LBound(), 1);
    EXPECT_EQ(names.UBound(), 3);
    EXPECT_EQ(names.Values(), (std::vector<QString>{"bus", "Detector", "Motor"}));

    EXPECT_TRUE(r.EnumerateValues(names, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(names.LBound(), 1);
    EXPECT_EQ(names.Values(), (std::vector<QString>{"Zeta", "alpha", ""}));

    // A key without values or sub-keys, and a key that does not exist: 0 and True, array cleared.
    for (const QString& section : {kKey + QStringLiteral("\\Motor"), QStringLiteral("SOFTWARE\\Nowhere")}) {
        CRegistry empty = At(section);
        EXPECT_TRUE(empty.EnumerateValues(names, count));
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(names.IsDimensioned());
        names = VbArray<QString>(1, 1);
        EXPECT_TRUE(empty.EnumerateSections(names, count));
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(names.IsDimensioned());
    }
}

TEST_F(CRegistryTest, EnumerationFailureRaisesWithThePlatformText) {
    // A hive written by another tool with a key name longer than the 255-character buffer.
    QFile hive(Raw().HiveFilePath(kRegHklm));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("KestrovaRegistryHive 1\nK \"\"\nK \"Top\"\nK \"Top\\" + QByteArray(300, 'k') + "\"\nEnd\n");
    hive.close();
    CRegistry r = At(QStringLiteral("Top"));
    VbArray<QString> names;
    qint32 count = 0;
    const AppError e = Raised([&] { r.EnumerateSections(names, count); });
    EXPECT_EQ(e.Number, -2147194454);
    EXPECT_EQ(e.Source, kSource);
    EXPECT_EQ(e.Description, QStringLiteral("More data is available."));
}

TEST_F(CRegistryTest, NamesOfRootsAndTypes) {
    CRegistry r;
    const std::vector<std::pair<qint32, const char*>> roots = {
        {CRegistry::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"}, {CRegistry::HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
        {CRegistry::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {CRegistry::HKEY_USERS, "HKEY_USERS"}};
    for (const auto& [key, name] : roots) {
        r.SetClassKey(key);
        EXPECT_EQ(r.ClassKeyString(), QLatin1String(name));
    }
    r.SetClassKey(static_cast<qint32>(0x80000005u));
    const AppError e = Raised([&] { (void)r.ClassKeyString(); });
    EXPECT_EQ(e.Number, 48576);
    EXPECT_EQ(e.Source, QStringLiteral("CRegistry.ClassKeyString"));
    EXPECT_EQ(e.Description, QStringLiteral("Case Else, m_hClassKey = -2147483643"));

    const char* types[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN",
                           "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
                           "REG_RESOURCE_REQUIREMENTS_LIST"};
    for (qint32 t = 0; t <= 10; ++t) {
        r.SetValueType(t);
        EXPECT_EQ(r.ValueTypeString(), QLatin1String(types[t]));
    }
    for (qint32 t : {-1, 11, 4096}) {
        r.SetValueType(t);
        EXPECT_EQ(r.ValueTypeString(), QString()) << t;
    }
}

TEST(CRegistryExpand, KnownVariablesExpandUnknownStay) {
    qputenv("KV_EXP_A", "alpha");
    qunsetenv("KV_EXP_NONE");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"%KV_EXP_A%", "alpha"},
        {"x%KV_EXP_A%y%KV_EXP_A%", "xalphayalpha"},
        {"%kv_exp_a%", "alpha"},                           // names ignore case, as on the original platform
        {"%KV_EXP_NONE%", "%KV_EXP_NONE%"},
        {"%KV_EXP_NONE%KV_EXP_A%", "%KV_EXP_NONEalpha"},  // the unmatched '%' is kept, the next one opens
        {"50%", "50%"},
        {"%%", "%%"},
        {"a%b", "a%b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CRegistry::ExpandEnvironmentStrings(QLatin1String(in)), QLatin1String(out)) << in;
    qunsetenv("KV_EXP_A");
}

TEST_F(CRegistryTest, ExeAssociationWritesClassesKeys) {
    CRegistry r;
    r.CreateEXEAssociation(QStringLiteral("  /opt/kestrova/Kestrova "), QStringLiteral("Kestrova.Data"),
                           QStringLiteral("Kestrova data set"), QStringLiteral("evq"), QString(), true, QString(), true,
                           QString(), true, QString(), 0, QString());
    auto text = [&](const QString& key) {
        CRegistry k = At(key, QString(), CRegistry::HKEY_CLASSES_ROOT);
        k.SetDefault(QStringLiteral("<missing>"));
        return k.Value().toString();
    };
    const QString cmd = QStringLiteral("\"/opt/kestrova/Kestrova\"");
    EXPECT_EQ(text(QStringLiteral(".evq")), QStringLiteral("Kestrova.Data"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data")), QStringLiteral("Kestrova data set"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\&Open")), QStringLiteral("Open"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\&Open\\command")), cmd + QStringLiteral(" \"%1\""));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\print")), QStringLiteral("&Print"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\print\\command")), cmd + QStringLiteral(" /p \"%1\""));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\add")), QStringLiteral("&Install .evq"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\add\\command")), cmd + QStringLiteral(" /a \"%1\""));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\new")), QStringLiteral("&New"));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\shell\\new\\command")), cmd + QStringLiteral(" /n \"%1\""));
    EXPECT_EQ(text(QStringLiteral("Kestrova.Data\\DefaultIcon")), cmd + QStringLiteral(",0"));
    // Stored in the machine hive below SOFTWARE\Classes.
    EXPECT_TRUE(Raw().KeyExists(kRegHklm, QStringLiteral("SOFTWARE\\Classes\\Kestrova.Data\\shell\\print\\command")));

    // Own texts, a quoted path, no optional verbs, no icon.
    r.CreateEXEAssociation(QStringLiteral("\"/opt/k v/K\""), QStringLiteral("K.Scan"), QStringLiteral("Scan"),
                           QStringLiteral(".evs"), QStringLiteral("&Show"), false, QStringLiteral("x"), false,
                           QStringLiteral("x"), false, QStringLiteral("x"), -1, QString());
    EXPECT_EQ(text(QStringLiteral(".evs")), QStringLiteral("K.Scan"));
    EXPECT_EQ(text(QStringLiteral("K.Scan\\shell\\&Open")), QStringLiteral("&Show"));
    EXPECT_EQ(text(QStringLiteral("K.Scan\\shell\\&Open\\command")), QStringLiteral("\"/opt/k v/K\" \"%1\""));
    VbArray<QString> verbs;
    qint32 count = 0;
    At(QStringLiteral("K.Scan\\shell"), QString(), CRegistry::HKEY_CLASSES_ROOT).EnumerateSections(verbs, count);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(Raw().KeyExists(Reg::HKEY_CLASSES_ROOT, QStringLiteral("K.Scan\\DefaultIcon")));

    // An icon file of its own.
    r.CreateEXEAssociation(QStringLiteral("/k"), QStringLiteral("K.Icon"), QString(), QStringLiteral("evi"), QString(),
                           false, QString(), false, QString(), false, QString(), 3, QStringLiteral("/usr/share/k.ico"));
    EXPECT_EQ(text(QStringLiteral("K.Icon\\DefaultIcon")), QStringLiteral("/usr/share/k.ico,3"));
}

TEST_F(CRegistryTest, AdditionalAssociationsOnlyForWholeTriplesOfARegisteredClass) {
    CRegistry r;
    const VbArray<QString> items = VbArray<QString>::FromVector(
        {QStringLiteral("Export"), QStringLiteral("&Export"), QStringLiteral("k /e \"%1\""),
         QStringLiteral("View"), QStringLiteral("&View"), QStringLiteral("k /v \"%1\"")}, 0);
    r.CreateAdditionalEXEAssociations(QStringLiteral("Kestrova.Data"), items);   // class not registered
    EXPECT_FALSE(Raw().KeyExists(Reg::HKEY_CLASSES_ROOT, QStringLiteral("Kestrova.Data")));

    ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(Reg::HKEY_CLASSES_ROOT, QStringLiteral("Kestrova.Data")), Reg::ERROR_SUCCESS);
    r.CreateAdditionalEXEAssociations(QStringLiteral("Kestrova.Data"), VbArray<QString>());   // not an array
    r.CreateAdditionalEXEAssociations(QStringLiteral("Kestrova.Data"),
                                      VbArray<QString>::FromVector({QStringLiteral("A"), QStringLiteral("B")}, 0));
    EXPECT_FALSE(Raw().KeyExists(Reg::HKEY_CLASSES_ROOT, QStringLiteral("Kestrova.Data\\shell")));

    r.CreateAdditionalEXEAssociations(QStringLiteral("Kestrova.Data"), items);
    QByteArray data;
    ASSERT_EQ(Raw().QueryValue(Reg::HKEY_CLASSES_ROOT, QStringLiteral("Kestrova.Data\\shell\\View"), QString(), nullptr, &data),
              Reg::ERROR_SUCCESS);
    EXPECT_EQ(data, RawBytes("&View\0", 6));
    ASSERT_EQ(Raw().QueryValue(Reg::HKEY_CLASSES_ROOT, QStringLiteral("Kestrova.Data\\shell\\Export\\command"), QString(),
                               nullptr, &data), Reg::ERROR_SUCCESS);
    EXPECT_EQ(data, QByteArray("k /e \"%1\"") + '\0');

    // A machine tree without write access: nothing reaches the caller.
    ASSERT_EQ(::chmod(QFile::encodeName(Raw().HiveFilePath(kRegHklm)).constData(), 0444), 0);
    EXPECT_NO_THROW(r.CreateAdditionalEXEAssociations(QStringLiteral("Kestrova.Data"), items));
}
