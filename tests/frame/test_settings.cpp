/*
 * Checks how the program reads, migrates, saves and deletes its settings against an on-disk
 * registry, and how it behaves when the machine settings file cannot be written or is locked by
 * another process. GetSetting looks in the machine tree first and, failing that, copies a value
 * from the per-user legacy tree into the machine tree. Put and Get write and read raw values
 * through the same registry object that MGlobals uses, so each test can seed values and then
 * inspect what the program stored. The refusal tests make the hive read-only or lock it, turn on
 * SetReportUnsavedSettings, and check that the refused values are held in memory for the run, that
 * message boxes and log lines appear, and that the hive file bytes stay unchanged. The fixture
 * installs a fake clock for log timestamps and a process-end hook that throws ProgramEnded.
 */
#include "QtPrinters.h"
#include "ProgramEnded.h"
#include "AppError.h"
#include "AppPaths.h"
#include "Clock.h"
#include "Cp1252.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>
#include "Hive.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>


namespace {

// Root of the machine tree, where MGlobals keeps its settings; HKCU is the root of the per-user
// legacy tree it migrates from.
constexpr quint32 kSettingsHklm = Reg::HKEY_LOCAL_MACHINE;
constexpr quint32 HKCU = Reg::HKEY_CURRENT_USER;
// Application name passed to every MGlobals call. MachinePath and LegacyPath build the expected
// paths on their own, so the tests check where MGlobals actually puts values.
const QString kApp = QStringLiteral("Kestrova");

// A nested section keeps its backslashes, so "KVHub\\Motor" is appended as two more key levels
// under the application's machine key.
QString MachinePath(const QString& section) {
    return QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\") + section;
}
// The per-user tree that GetSetting reads only when the machine tree lacks the value; no test
// expects it to be written.
QString LegacyPath(const QString& section) {
    return QStringLiteral("Software\\VB and VBA Program Settings\\Kestrova\\") + section;
}

// Each test gets a fresh TestHome and a fake clock, so registry contents, log lines and timestamps
// do not depend on earlier tests.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Log lines take their time from this clock, which is why expected lines begin "09:08:07".
        Clock::Install(&clock);
        // A fatal error would normally end the process. Throwing ProgramEnded instead lets a test
        // catch the end and inspect the log and prompts afterwards.
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
    }
    void TearDown() override {
        // Removed here so a test that does not expect a fatal end cannot inherit the throwing
        // hook.
        MGlobals::SetProcessEndHook(nullptr);
        Clock::Install(nullptr);
    }
    // This is the registry object MGlobals reads and writes, so values written through it are seen
    // by the code under test, and values held for the run show up in it.
    Reg::Registry& Raw() { return AppPaths::Registry(); }
    // Creates the key path first, then stores the text encoded as Cp1252 with a closing zero,
    // which matches the form the program's own saves are expected to leave.
    void Put(quint32 root, const QString& path, const QString& name, const QString& text, quint32 type = Reg::REG_SZ) {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(root, path), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(root, path, name, type, Cp1252::Encode(text) + '\0'), Reg::ERROR_SUCCESS);
    }
    // The stored text and type, or nullopt when the value is missing.
    std::optional<std::pair<QString, quint32>> Get(quint32 root, const QString& path, const QString& name) {
        // A missing value or key returns nullopt rather than an empty pair, so tests can tell an
        // absent value apart from an empty text.
        quint32 type = 0;
        QByteArray data;
        if (Raw().QueryValue(root, path, name, &type, &data) != Reg::ERROR_SUCCESS) return std::nullopt;
        // Only one closing zero is removed. A value stored without it, as a start-up configuration
        // does, comes back unchanged.
        if (data.endsWith('\0')) data.chop(1);
        return std::make_pair(Cp1252::Decode(data), type);
    }
    // The log is Cp1252 text with CRLF line ends. A missing file yields an empty list, which tests
    // compare against to mean that nothing was logged.
    QStringList LogLines() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = Cp1252::Decode(f.readAll()).split(QStringLiteral("\r\n"));
        // The final CRLF leaves an empty last piece after the split, and removing it keeps the
        // line count equal to the number of log entries.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // Writes one key first so there is a hive file to chmod. Mode 0444 then makes later writes to
    // the machine tree fail while reads still work.
    void MakeMachineHiveReadOnly() {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kSettingsHklm, QStringLiteral("SOFTWARE")), Reg::ERROR_SUCCESS);
        ASSERT_EQ(::chmod(QFile::encodeName(Raw().HiveFilePath(kSettingsHklm)).constData(), 0444), 0);
    }

    TestHome home;
    // Fixed time of day that every expected log line begins with.
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7))};
};

} // namespace

// Each row seeds the machine and/or legacy value and the default, then checks the text GetSetting
// returns, what the machine tree holds afterwards, and that the legacy value is still present and
// unchanged.
TEST_F(SettingsTest, MigrationCases) {
    struct Case {
        const char* what;
        const char* section;
        std::optional<QString> machine, legacy;
        QVariant def;
        QString expected;
        // When this holds a value, the machine tree must hold exactly that text, as REG_SZ, after
        // the read.
        std::optional<QString> machineAfter;   // nullopt: no machine value afterwards
    };
    const std::vector<Case> cases = {
        {"only legacy: copied over", "Settings", std::nullopt, QStringLiteral("COM3"), QStringLiteral("x"),
         QStringLiteral("COM3"), QStringLiteral("COM3")},
        {"only legacy, nested section", "KVHub\\Motor", std::nullopt, QStringLiteral("12.5"), 0,
         QStringLiteral("12.5"), QStringLiteral("12.5")},
        {"both: machine wins", "Settings", QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("x"),
         QStringLiteral("A"), QStringLiteral("A")},
        {"neither: number default", "Settings", std::nullopt, std::nullopt, 2, QStringLiteral("2"), std::nullopt},
        {"neither: Boolean default", "Settings", std::nullopt, std::nullopt, false, QStringLiteral("False"), std::nullopt},
        {"neither: text default", "Settings", std::nullopt, std::nullopt, QStringLiteral("d"), QStringLiteral("d"), std::nullopt},
        {"machine empty text counts", "Settings", QString(), QStringLiteral("B"), QStringLiteral("x"), QString(), QString()},
        {"legacy empty text is copied", "Settings", std::nullopt, QString(), QStringLiteral("x"), QString(), QString()},
    };
    // Gives each row its own key (Key0, Key1, ...), so rows sharing the "Settings" section cannot
    // see one another's values.
    int n = 0;
    for (const Case& c : cases) {
        const QString section = QString::fromLatin1(c.section);
        const QString key = QStringLiteral("Key%1").arg(n++);
        // nullopt means the value is absent, while QString() means it is present with empty text.
        // The "machine empty text counts" row relies on this: an empty machine value still beats
        // legacy "B".
        if (c.machine) Put(kSettingsHklm, MachinePath(section), key, *c.machine);
        if (c.legacy) Put(HKCU, LegacyPath(section), key, *c.legacy);

        // Defaults come back as text. For example, 2 gives "2" and false gives "False", and
        // neither is written to the machine tree.
        EXPECT_EQ(MGlobals::GetSetting(kApp, section, key, c.def), c.expected) << c.what;
        const auto machine = Get(kSettingsHklm, MachinePath(section), key);
        // ASSERT rather than EXPECT, so the dereference of machineAfter below never runs when only
        // one side holds a value.
        ASSERT_EQ(machine.has_value(), c.machineAfter.has_value()) << c.what;
        if (machine) {
            EXPECT_EQ(machine->first, *c.machineAfter) << c.what;
            EXPECT_EQ(machine->second, Reg::REG_SZ) << c.what;
        }
        const auto legacy = Get(HKCU, LegacyPath(section), key);
        EXPECT_EQ(legacy.has_value(), c.legacy.has_value()) << c.what;   // the legacy tree is never changed
        if (legacy) {
            EXPECT_EQ(legacy->first, *c.legacy) << c.what;
        }
    }
    // A default is never written: not even the section's keys are created.
    EXPECT_FALSE(Raw().KeyExists(kSettingsHklm, MachinePath(QStringLiteral("Unused"))));
    // Reading a missing value with default 1 returns "1" and still creates no key, which the check
    // before and after the read confirms.
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Unused"), QStringLiteral("k"), 1), QStringLiteral("1"));
    EXPECT_FALSE(Raw().KeyExists(kSettingsHklm, MachinePath(QStringLiteral("Unused"))));
}

// The first read copies COM3 into the machine tree. After the legacy value becomes COM9, the
// second read still returns COM3 because the machine value now exists and wins.
TEST_F(SettingsTest, SecondReadOfAMigratedValueComesFromTheMachineTree) {
    Put(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Port"), QStringLiteral("COM3"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Port"), QString()), QStringLiteral("COM3"));
    Put(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Port"), QStringLiteral("COM9"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Port"), QString()), QStringLiteral("COM3"));
}

// Non-string machine values are converted to text when read. The four DWORD bytes are
// little-endian 0x2a, which reads as "42", and REG_EXPAND_SZ text has %KV_SETTINGS_DIR% replaced
// from the environment.
TEST_F(SettingsTest, MachineValuesOfOtherTypesReadAsText) {
    qputenv("KV_SETTINGS_DIR", "/srv/kv");
    const QString path = MachinePath(QStringLiteral("Settings"));
    ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kSettingsHklm, path), Reg::ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(kSettingsHklm, path, QStringLiteral("Dword"), Reg::REG_DWORD, QByteArray("\x2a\0\0\0", 4)), Reg::ERROR_SUCCESS);
    Put(kSettingsHklm, path, QStringLiteral("Expand"), QStringLiteral("%KV_SETTINGS_DIR%/cal"), Reg::REG_EXPAND_SZ);
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Dword"), 0), QStringLiteral("42"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Expand"), 0), QStringLiteral("/srv/kv/cal"));
    // Unset at the end so later tests expand this variable differently.
    qunsetenv("KV_SETTINGS_DIR");
}

// Each value is saved as text, and the type depends on the text. Text with a name between two
// percent signs is stored as REG_EXPAND_SZ and expanded on read. An unset name stays unexpanded,
// and a lone "%" or an adjacent "%%" stays REG_SZ.
TEST_F(SettingsTest, SaveSettingStoresTheTextForm) {
    qputenv("KV_SETTINGS_DIR", "/srv/kv");
    // stored is the raw text in the hive, while readBack is what GetSetting returns after any
    // expansion.
    struct Case { const char* key; QVariant value; QString stored; quint32 type; QString readBack; };
    const std::vector<Case> cases = {
        {"Double", 3.5, QStringLiteral("3.5"), Reg::REG_SZ, QStringLiteral("3.5")},
        {"Single", QVariant::fromValue(0.1f), QStringLiteral("0.1"), Reg::REG_SZ, QStringLiteral("0.1")},
        {"Bool", true, QStringLiteral("True"), Reg::REG_SZ, QStringLiteral("True")},
        {"Int16", QVariant::fromValue<qint16>(-7), QStringLiteral("-7"), Reg::REG_SZ, QStringLiteral("-7")},
        {"Path", QStringLiteral("C:\\Data\\a.evq"), QStringLiteral("C:\\Data\\a.evq"), Reg::REG_SZ, QStringLiteral("C:\\Data\\a.evq")},
        {"Expand", QStringLiteral("%KV_SETTINGS_DIR%/cal"), QStringLiteral("%KV_SETTINGS_DIR%/cal"), Reg::REG_EXPAND_SZ, QStringLiteral("/srv/kv/cal")},
        {"Unknown", QStringLiteral("%KV_NOT_SET_ANYWHERE%"), QStringLiteral("%KV_NOT_SET_ANYWHERE%"), Reg::REG_EXPAND_SZ, QStringLiteral("%KV_NOT_SET_ANYWHERE%")},
        {"OnePercent", QStringLiteral("50%"), QStringLiteral("50%"), Reg::REG_SZ, QStringLiteral("50%")},
        {"Adjacent", QStringLiteral("%%"), QStringLiteral("%%"), Reg::REG_SZ, QStringLiteral("%%")},
    };
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.key);
        // All rows share one nested section and differ only by key, so a wrong section would show
        // up in the raw Get.
        MGlobals::SaveSetting(kApp, QStringLiteral("Dialogs\\FTACRange"), key, c.value);
        const auto stored = Get(kSettingsHklm, MachinePath(QStringLiteral("Dialogs\\FTACRange")), key);
        ASSERT_TRUE(stored.has_value()) << c.key;
        EXPECT_EQ(stored->first, c.stored) << c.key;
        EXPECT_EQ(stored->second, c.type) << c.key;
        // 0.1f is written as "0.1", the shortest form that reads back as the same float, and not
        // as the widened double's many digits.
        EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Dialogs\\FTACRange"), key, QString()), c.readBack) << c.key;
    }
    qunsetenv("KV_SETTINGS_DIR");
}

// With reporting off, a refused write raises AppError 26001. This applies to a direct save and
// equally to the copy that GetSetting makes when migrating a legacy value.
TEST_F(SettingsTest, WithoutWriteAccessSaveAndMigrationRaise26001) {
    Put(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Port"), QStringLiteral("COM3"));
    MakeMachineHiveReadOnly();
    // Shared start of both descriptions. The quoted number is copied as the code reports it.
    const QString base = QStringLiteral("Failed to set registry value Key: '-2147483646',Section: '") +
                         MachinePath(QStringLiteral("Settings")) + QStringLiteral("',Key: '");
    try {
        MGlobals::SaveSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Gain"), 2.5);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 26001);
        EXPECT_EQ(e.Source, QStringLiteral("Kestrova.cRegistry"));
        EXPECT_EQ(e.Description, base + QStringLiteral("Gain' to value: '2.5'"));
    }
    try {
        // This is only a read, but the value exists only in the legacy tree, so migrating it
        // requires a write to the read-only machine tree, which fails.
        MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Port"), QString());
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 26001);
        EXPECT_EQ(e.Description, base + QStringLiteral("Port' to value: 'COM3'"));
    }
    // Reading what is there, and defaults, still work.
    EXPECT_EQ(MGlobals::GetSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Missing"), 5), QStringLiteral("5"));
}

// DeleteSetting removes only machine-tree values. The lower-case "gone" removes "Gone", so the
// name match ignores case, and the legacy "Gone" stays "old".
TEST_F(SettingsTest, DeleteSettingTouchesOnlyTheMachineTree) {
    Put(kSettingsHklm, MachinePath(QStringLiteral("Settings")), QStringLiteral("Gone"), QStringLiteral("1"));
    Put(kSettingsHklm, MachinePath(QStringLiteral("Settings")), QStringLiteral("Kept"), QStringLiteral("2"));
    Put(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Gone"), QStringLiteral("old"));
    MGlobals::DeleteSetting(kApp, QStringLiteral("Settings"), QStringLiteral("gone"));
    EXPECT_FALSE(Get(kSettingsHklm, MachinePath(QStringLiteral("Settings")), QStringLiteral("Gone")).has_value());
    EXPECT_TRUE(Get(kSettingsHklm, MachinePath(QStringLiteral("Settings")), QStringLiteral("Kept")).has_value());
    EXPECT_EQ(Get(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Gone"))->first, QStringLiteral("old"));

    // Missing value, missing section: nothing happens, nothing raised, no keys made.
    EXPECT_NO_THROW(MGlobals::DeleteSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Never")));
    // Deleting from a section that does not exist raises nothing, and the check after it confirms
    // the section key is not created along the way.
    EXPECT_NO_THROW(MGlobals::DeleteSetting(kApp, QStringLiteral("NoSuchSection"), QStringLiteral("Never")));
    EXPECT_FALSE(Raw().KeyExists(kSettingsHklm, MachinePath(QStringLiteral("NoSuchSection"))));

    // The last value gone, its key stays.
    MGlobals::DeleteSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Kept"));
    // Deleting the last value leaves the section key in place.
    EXPECT_TRUE(Raw().KeyExists(kSettingsHklm, MachinePath(QStringLiteral("Settings"))));

    // A value that cannot be deleted raises from the registry object.
    Put(kSettingsHklm, MachinePath(QStringLiteral("Settings")), QStringLiteral("Locked"), QStringLiteral("1"));
    // Uses chmod directly rather than MakeMachineHiveReadOnly, because the section key already
    // exists and the hive file is already on disk.
    ASSERT_EQ(::chmod(QFile::encodeName(Raw().HiveFilePath(kSettingsHklm)).constData(), 0444), 0);
    try {
        MGlobals::DeleteSetting(kApp, QStringLiteral("Settings"), QStringLiteral("Locked"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 26001);
        // The failure is reported while opening the key for delete access, before any attempt to
        // delete the value.
        EXPECT_EQ(e.Description, QStringLiteral("Failed to open key '-2147483646',Section: '") +
                                     MachinePath(QStringLiteral("Settings")) + QStringLiteral("' for delete access"));
    }
}

// The program's way on settings the user may not write: what it saves and deletes lasts for
// the run, every later read gets it, and the settings file stays byte for byte.
TEST_F(SettingsTest, WithRefusalsReportedWhatCannotBeWrittenLastsForTheRun) {
    // Stop and Flag are seeded while the hive is still writable, and its bytes are captured after
    // it is made read-only so the final comparison can prove nothing reached the file.
    Put(kSettingsHklm, MachinePath(QStringLiteral("Settings\\SS\\1")), QStringLiteral("Stop"), QStringLiteral("520"));
    Put(kSettingsHklm, MachinePath(QStringLiteral("Settings\\SS\\1")), QStringLiteral("Flag"), QStringLiteral("1"));
    MakeMachineHiveReadOnly();
    QFile hive(Raw().HiveFilePath(kSettingsHklm));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray before = hive.readAll();
    hive.close();
    Ui::ScriptedPrompt prompt;
    // Exactly one box is queued, and Pending() being 0 at the end shows that the three refusals
    // outside any named change consumed exactly that one box.
    prompt.QueueMsgBox(Ui::OK);   // the one box of a change that names nothing
    // With reporting on, a refused save or delete no longer raises. The value is held in memory
    // for the run instead.
    MGlobals::SetReportUnsavedSettings(true);

    const QString section = QStringLiteral("Settings\\SS\\1");
    MGlobals::SaveSetting(kApp, section, QStringLiteral("Stop"), 400);
    MGlobals::SaveSetting(kApp, QStringLiteral("New\\Section"), QStringLiteral("Path"), QStringLiteral("%TEMP%\\x"));
    MGlobals::DeleteSetting(kApp, section, QStringLiteral("Flag"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Stop"), 0), QStringLiteral("400"));
    // The raw registry object returns the held text unexpanded, so held values live in the
    // registry object itself and not only in MGlobals.
    EXPECT_EQ(Get(kSettingsHklm, MachinePath(QStringLiteral("New\\Section")), QStringLiteral("Path"))->first,
              QStringLiteral("%TEMP%\\x"));
    // The refused delete is held as well: Flag now reads as the default "none", although the file
    // still contains it.
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Flag"), QStringLiteral("none")), QStringLiteral("none"));
    // Saved again as it now stands: nothing more is refused or told.
    MGlobals::SaveSetting(kApp, section, QStringLiteral("Stop"), 400);
    // Turned off again because the flag is global, and later tests expect refusals to raise.
    MGlobals::SetReportUnsavedSettings(false);

    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_EQ(prompt.Pending(), 0u);
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), before);
    // One "held" line for each refused operation (save Stop, save Path, delete Flag). The repeated
    // save of 400 matches what the run holds and adds no line.
    const QStringList held = LogLines().filter(QStringLiteral("; it is held for this run"));
    EXPECT_EQ(held.size(), 3) << LogLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsTest, SettingExistsForAnyTypeAndSetsAGuidDefault) {
    // The key object carries a class key and a section path, and its value key stays empty until
    // SetValueKey is called.
    CRegistry reg = MGlobals::MachineSettingsKey(kApp, QStringLiteral("DAQCard\\PCA3"));
    EXPECT_EQ(reg.ClassKey(), CRegistry::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.SectionKey(), MachinePath(QStringLiteral("DAQCard\\PCA3")));
    EXPECT_EQ(reg.ValueKey(), QString());
    CRegistry legacy = MGlobals::LegacySettingsKey(kApp, QStringLiteral("Settings"));
    EXPECT_EQ(legacy.ClassKey(), CRegistry::HKEY_CURRENT_USER);
    EXPECT_EQ(legacy.SectionKey(), LegacyPath(QStringLiteral("Settings")));

    reg.SetValueKey(QStringLiteral("Base"));
    // SettingExists returns false for a missing value, and afterwards Default() holds a braced
    // upper-case GUID, which the pattern checks as groups of 8-4-4-4-12 hex digits.
    EXPECT_FALSE(MGlobals::SettingExists(reg));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(reg.Default().toString()).hasMatch());
    ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kSettingsHklm, reg.SectionKey()), Reg::ERROR_SUCCESS);
    // A REG_BINARY value with empty data is enough for SettingExists to report true, so the type
    // and the content do not matter.
    ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(kSettingsHklm, reg.SectionKey(), QStringLiteral("Base"), Reg::REG_BINARY, QByteArray()), Reg::ERROR_SUCCESS);
    EXPECT_TRUE(MGlobals::SettingExists(reg));
}

TEST_F(SettingsTest, DAQCardType) {
    // With no DAQCard\Type value the result is 2. Storing "1" changes the result to 1.
    EXPECT_EQ(MGlobals::GetDAQCardType(), 2);
    Put(kSettingsHklm, MachinePath(QStringLiteral("DAQCard")), QStringLiteral("Type"), QStringLiteral("1"));
    EXPECT_EQ(MGlobals::GetDAQCardType(), 1);
}

// "1", "-1" and any-case "True" read as true, while "0" and "FALSE" read as false. A missing value
// gives the default. Any other text, including an empty one, gives false whatever the default is,
// and logs one warning line.
TEST_F(SettingsTest, GetSettingBoolInputsAndTheirLogLines) {
    struct Case { std::optional<QString> stored; bool def; bool expected; bool warns; };
    const std::vector<Case> cases = {
        {QStringLiteral("1"), false, true, false},
        {QStringLiteral("0"), true, false, false},
        {QStringLiteral("-1"), false, true, false},
        {QStringLiteral("True"), false, true, false},
        {QStringLiteral("tRUE"), false, true, false},
        {QStringLiteral("FALSE"), true, false, false},
        {std::nullopt, true, true, false},
        {std::nullopt, false, false, false},
        {QStringLiteral("yes"), true, false, true},
        {QString(), true, false, true},
        {QStringLiteral("Tru"), true, false, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString key = QStringLiteral("Flag%1").arg(i);
        if (c.stored) Put(kSettingsHklm, MachinePath(QStringLiteral("Settings")), key, *c.stored);
        // The log is removed before each row, so LogLines holds only that row's output, and an
        // empty list means the row logged nothing.
        QFile::remove(AppPaths::LogFilePath());
        EXPECT_EQ(MGlobals::GetSettingBool(QStringLiteral("Settings"), key, c.def), c.expected) << key.toStdString();
        QStringList expectedLog;
        // Line format: the fake clock's time, the level, the function name, error 13, the section
        // and key with a leading backslash, and the stored text in brackets.
        if (c.warns)
            expectedLog << QStringLiteral("09:08:07 :Warning - MGlobals.GetSettingBool: Type Mismatch (13) error raised for \\Settings\\") +
                               key + QStringLiteral(" = [") + c.stored.value_or(QString()) + QStringLiteral("], returning False.");
        EXPECT_EQ(LogLines(), expectedLog) << key.toStdString();
    }
    // The exact line for the word yes, spelled out once.
    QFile::remove(AppPaths::LogFilePath());
    Put(kSettingsHklm, MachinePath(QStringLiteral("KVHub\\Motor")), QStringLiteral("Enabled"), QStringLiteral("yes"));
    EXPECT_FALSE(MGlobals::GetSettingBool(QStringLiteral("KVHub\\Motor"), QStringLiteral("Enabled"), true));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("09:08:07 :Warning - MGlobals.GetSettingBool: Type Mismatch (13) error "
                                                     "raised for \\KVHub\\Motor\\Enabled = [yes], returning False.")});
}

// The number is parsed with a dot as the decimal point. Surrounding spaces and an exponent are
// accepted, so " -3 " gives -3 and "1e2" gives 100. "1,5", words and empty text give the default
// -25.
TEST_F(SettingsTest, GetSettingNumberReadsDotDecimalsOrGivesTheDefault) {
    struct Case { std::optional<QString> stored; double expected; };
    const std::vector<Case> cases = {
        {std::nullopt, -25.0},
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral(" -3 "), -3.0},
        {QStringLiteral("1e2"), 100.0},
        {QStringLiteral("1,5"), -25.0},
        {QStringLiteral("warm"), -25.0},
        {QString(), -25.0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString key = QStringLiteral("Min%1").arg(i);
        if (c.stored) Put(kSettingsHklm, MachinePath(QStringLiteral("Settings\\TempControl")), key, *c.stored);
        EXPECT_EQ(MGlobals::GetSettingNumber(kApp, QStringLiteral("Settings\\TempControl"), key, -25.0), c.expected)
            << key.toStdString();
    }
}

// A failure other than a type mismatch is fatal. The migration write fails with 26001, which is
// logged as Information, FatalError then logs a Critical line and shows a "Fatal Error" box, and
// the process-end hook throws ProgramEnded.
TEST_F(SettingsTest, GetSettingBoolOtherErrorsAreFatal) {
    Ui::ScriptedPrompt prompt;
    // Answers the fatal box, so the prompt does not block before the end hook runs.
    prompt.QueueMsgBox(Ui::OK);
    Put(HKCU, LegacyPath(QStringLiteral("Settings")), QStringLiteral("Flag"), QStringLiteral("True"));
    MakeMachineHiveReadOnly();
    QFile::remove(AppPaths::LogFilePath());
    try {
        MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("Flag"), false);
        FAIL() << "the fatal route did not end the program";
    } catch (const ProgramEnded&) {
    }
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("09:08:07 :Information - MGlobals.GetSettingBool: 26001, Failed to set registry value Key: "
                                       "'-2147483646',Section: 'SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings',Key: "
                                       "'Flag' to value: 'True'"));
    // The Information line must come first and the Critical line second, which shows the failure
    // is logged before the fatal route starts.
    EXPECT_EQ(lines[1], QStringLiteral("09:08:07 :Critical - MGlobals.FatalError: There is a critical problem with your configuration."));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Fatal Error"));
}

namespace {

// Counts its paints; each paint reads a setting, as a window's paint may.
class SettingsPaintCounter : public QWidget {
public:
    // Counts paint events, so the test can prove the window was repainted while a settings write
    // was waiting.
    int Paints = 0;
    QString ReadInPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        ++Paints;
        // Whatever a paint reads shows which value the run used while a write was still pending.
        ReadInPaint = MGlobals::GetSetting(kApp, QStringLiteral("Settings\\SS\\1"), QStringLiteral("Stop"), 0);
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// Takes the settings file's lock as another program would, naming itself as its writers do.
class ForeignHiveLock {
public:
    // Locks byte 1 of the hive's ".lock" file with an open-file-description lock. Such locks
    // belong to the descriptor and not to the process, so they conflict with this same process's
    // own lock attempts made through another open, which a classic per-process lock would not.
    ForeignHiveLock(const QString& hivePath, const QByteArray& holder) {
        m_fd = ::open(QFile::encodeName(hivePath + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1;   // the hive's own byte
        fl.l_len = 1;
        // Taken is true only if every step succeeded, and short-circuiting skips the later steps
        // after the first one fails. The record "pid name\n" replaces any earlier record in the
        // file.
        Taken = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0 && ::ftruncate(m_fd, 0) == 0 &&
                ::pwrite(m_fd, holder.constData(), holder.size(), 0) == holder.size();
    }
    ~ForeignHiveLock() {
        // Closing the only descriptor of the lock releases it, which is how the tests let the
        // holder go.
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Taken = false;

private:
    int m_fd = -1;
};

} // namespace

// Another program keeps the settings file locked: the user's change waits a short while, the
// window paints meanwhile and nothing else of the program runs, then one box says who kept the
// file locked, and the change lasts for the run while the file stays as it was.
TEST_F(SettingsTest, AWriteThatFindsTheSettingsLockedPaintsWhileItWaitsThenSaysWhoHoldsIt) {
    // The hive stays writable here. The only thing that stops the write is the foreign lock, and
    // the hive bytes captured before the change must match at the end.
    const QString section = QStringLiteral("Settings\\SS\\1");
    Put(kSettingsHklm, MachinePath(section), QStringLiteral("Stop"), QStringLiteral("520"));
    const QString hivePath = Raw().HiveFilePath(kSettingsHklm);
    QFile hive(hivePath);
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray before = hive.readAll();
    hive.close();

    SettingsPaintCounter window;
    window.resize(120, 80);
    window.show();
    // The window must be exposed before the wait starts, or a paint during the wait could not be
    // delivered.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    int ticks = 0;
    // A zero-interval timer would fire on every event loop pass. Zero ticks during the wait shows
    // that only paints were handled, not timers or other events.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    // A holder's record names a process that lives and is not this one.
    const qint64 holder = static_cast<qint64>(::getppid());
    // Held in an optional so the lock can be released partway through the test with reset().
    std::optional<ForeignHiveLock> foreign(std::in_place, hivePath, QByteArray::number(holder) + " KVConfigurator\n");
    ASSERT_TRUE(foreign->Taken);
    // The wait gives up after 300 ms, so the box reports 0.3 seconds.
    Reg::LockWait::SetPatience(std::chrono::milliseconds(300));
    MGlobals::KeepWindowsPaintedWhileSettingsWait();
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::SetReportUnsavedSettings(true);

    // Schedules a repaint that is delivered during the wait, and paintsBefore marks where counting
    // starts.
    window.update();
    const int paintsBefore = window.Paints;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 firstWait = 0;
    // Waits() counts across the whole program, so only the difference from this baseline is
    // checked.
    const qint64 waitsBefore = Reg::LockWait::Waits();
    {
        // The change's values are written together when it ends: one wait for the holder, one box.
        MGlobals::UserSettingChange change(QStringLiteral("Stop Wavelength"));
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Stop"), 400);
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Start"), 380);
        // Ends the change so the collected Stop and Start values are written together, which
        // produces the single wait and the single box.
        change.End();
    }
    firstWait = elapsed.elapsed();
    const qint64 waits = Reg::LockWait::Waits() - waitsBefore;
    const int paintsDuringWait = window.Paints - paintsBefore;
    const int ticksDuringWait = ticks;
    MGlobals::SetReportUnsavedSettings(false);
    // Resets the wait's pass and sets the patience back to 5000 ms, so later tests do not inherit
    // this test's short wait.
    Reg::LockWait::SetPass(nullptr);
    Reg::LockWait::SetPatience(std::chrono::milliseconds(5000));

    EXPECT_GE(paintsDuringWait, 1);
    EXPECT_EQ(window.ReadInPaint, QStringLiteral("400"));   // what the run went on with while it waited
    EXPECT_EQ(ticksDuringWait, 0);
    EXPECT_GE(firstWait, 300);   // it waited its patience out
    EXPECT_EQ(waits, 1);         // one wait for the holder, not one for each value
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    const QString box = prompt.MsgBoxTexts().first();
    EXPECT_TRUE(box.contains(QStringLiteral("\"Stop Wavelength\""))) << box.toStdString();
    // Said as what stays so for the rest of the run: when the file was let go, why, and that no
    // later change waits for it again.
    static const QRegularExpression said(
        QStringLiteral("kept locked by another program \\(KVConfigurator, process %1\\) for 0\\.3 seconds at "
                       "[0-2][0-9]:[0-5][0-9]:[0-5][0-9], so this run holds its settings from then on without waiting for "
                       "the file again\\.")
            .arg(holder));
    EXPECT_TRUE(said.match(box).hasMatch()) << box.toStdString();
    // The box names the hive file in native separator form.
    EXPECT_TRUE(box.contains(QDir::toNativeSeparators(hivePath))) << box.toStdString();
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Stop"), 0), QStringLiteral("400"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Start"), 0), QStringLiteral("380"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), before);
    hive.close();

    // The holder has gone: a later change of the run does not wait, and its box says the same,
    // which is still so.
    foreign.reset();
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::SetReportUnsavedSettings(true);
    {
        MGlobals::UserSettingChange change(QStringLiteral("Start Wavelength"));
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Start"), 390);
        change.End();
    }
    // Still one wait in total, so this change did not wait for the file.
    EXPECT_EQ(Reg::LockWait::Waits() - waitsBefore, 1);   // no wait of its own
    MGlobals::SetReportUnsavedSettings(false);
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 2);
    const QString later = prompt.MsgBoxTexts()[1];
    EXPECT_TRUE(later.startsWith(QStringLiteral("Your change to \"Start Wavelength\" could not be saved: the settings file "))) << later.toStdString();
    // The reason after "could not be saved: " is the same text in both boxes, so it describes the
    // first refusal and stays true for the run.
    EXPECT_EQ(later.section(QStringLiteral("could not be saved: "), 1), box.section(QStringLiteral("could not be saved: "), 1));
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Start"), 0), QStringLiteral("390"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), before);
}

// A holder that wrote no record of its own leaves the last writer's, often this program's own,
// or one of a process that has gone: the holder is not known, and this program is never named
// as the one that kept the file locked.
TEST_F(SettingsTest, ALockWhoseHolderIsUnknownIsNeverNamedAsThisProgram) {
    const QString path = MachinePath(QStringLiteral("A"));
    Put(kSettingsHklm, path, QStringLiteral("B"), QStringLiteral("1"));
    // This process's own pid, used to check that the refusal text never names this process.
    const QByteArray self = QByteArray::number(static_cast<qint64>(::getpid()));
    // Records: none at all, this process under either name, a pid that is not running, and text
    // that is not a record. None of them identifies a live foreign holder.
    for (const QByteArray& record : {QByteArray(), self + " Kestrova\n", self + " KVConfigurator\n", QByteArray("999999999 Kestrova\n"),
                                     QByteArray("garbage")}) {
        SCOPED_TRACE(record.toStdString());
        // Each case a run of its own: a hive held by the last one refuses without a wait.
        const TestHome run;
        Put(kSettingsHklm, path, QStringLiteral("B"), QStringLiteral("1"));
        const ForeignHiveLock foreign(Raw().HiveFilePath(kSettingsHklm), record);
        ASSERT_TRUE(foreign.Taken);
        Reg::LockWait::SetPatience(std::chrono::milliseconds(50));
        // SetValue gives up after the 50 ms patience and returns ERROR_LOCK_VIOLATION rather than
        // raising.
        EXPECT_EQ(Reg::RawWrites(Raw()).SetValue(kSettingsHklm, path, QStringLiteral("B"), Reg::REG_SZ, "2"), Reg::ERROR_LOCK_VIOLATION);
        Reg::LockWait::SetPatience(std::chrono::milliseconds(5000));
        // WriteRefusal gives the reason for the refusal, with the 50 ms wait shown as "0.05
        // seconds".
        const QString why = Raw().WriteRefusal(kSettingsHklm);
        EXPECT_TRUE(why.contains(QStringLiteral(" was kept locked by another program (which one is not known) for 0.05 seconds at ")))
            << why.toStdString();
        EXPECT_FALSE(why.contains(QString::fromLatin1(self))) << why.toStdString();
        // The refused "2" was not written, so the raw value is still "1".
        EXPECT_EQ(Get(kSettingsHklm, path, QStringLiteral("B"))->first, QStringLiteral("1"));
    }
}

// A holder that takes the byte as its process's own lock is known to the system: it is named by
// the system's name of its process, whatever record the lock file holds.
TEST_F(SettingsTest, AHolderKnownToTheSystemIsNamedByItsProcess) {
    const QString path = MachinePath(QStringLiteral("A"));
    Put(kSettingsHklm, path, QStringLiteral("B"), QStringLiteral("1"));
    const QString lockPath = Raw().HiveFilePath(kSettingsHklm) + QStringLiteral(".lock");
    {
        // A stale record naming this process, which must not be taken as the holder's identity.
        QFile stale(lockPath);   // an earlier writer's record, this program's own
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::number(static_cast<qint64>(::getpid())) + " Kestrova\n");
    }
    // The child reports through the pipe whether it got the lock, so the parent does not try its
    // write before the lock exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes a classic per-process lock, so the system itself knows which process holds
    // the byte. The child then waits in pause() until it is killed.
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1;
        fl.l_len = 1;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        // _exit skips the parent's exit handlers and test teardown that the forked child still
        // carries.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried its lock, whether it succeeded or not.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    Reg::LockWait::SetPatience(std::chrono::milliseconds(50));
    const long rc = Reg::RawWrites(Raw()).SetValue(kSettingsHklm, path, QStringLiteral("B"), Reg::REG_SZ, "2");
    Reg::LockWait::SetPatience(std::chrono::milliseconds(5000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after the child is killed and reaped, so a failed ASSERT cannot leave the child
    // running.
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(rc, Reg::ERROR_LOCK_VIOLATION);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();   // the child's, as it was forked
    const QString why = Raw().WriteRefusal(kSettingsHklm);
    // The holder is named by the system's process name and the child's pid, whatever record the
    // lock file holds.
    EXPECT_TRUE(why.contains(QStringLiteral("kept locked by another program (") + name + QStringLiteral(", process ") +
                             QString::number(child) + QStringLiteral(") for 0.05 seconds")))
        << why.toStdString();
}

// A dialog's OK saves each of its values, some twice (the dwell of a card with its own choice
// of times): the second save of a value this run already holds, which the settings file lacks,
// is the same change and tells nothing more, and a later OK of the same change is told again.
TEST_F(SettingsTest, AValueTheRunHoldsSavedAgainInOneChangeIsToldOnce) {
    // Only Inc exists in the file. Stop and Dwell are new, so saving them is refused once the hive
    // is read-only.
    const QString section = QStringLiteral("Settings\\SS\\1");
    Put(kSettingsHklm, MachinePath(section), QStringLiteral("Inc"), QStringLiteral("10"));
    MakeMachineHiveReadOnly();
    QFile hive(Raw().HiveFilePath(kSettingsHklm));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray before = hive.readAll();
    hive.close();
    Ui::ScriptedPrompt prompt;
    // One box queued for each of the two OKs.
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::SetReportUnsavedSettings(true);
    for (int ok = 0; ok < 2; ++ok) {
        // The change ends when it goes out of scope at the end of each pass, since no End() is
        // called, and each ending shows at most one box.
        const MGlobals::UserSettingChange change(QStringLiteral("Steady State Parameters"));
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Stop"), 400);
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Dwell"), QStringLiteral("1"));
        // The second save of Dwell matches the value the run already holds, so within this change
        // it adds nothing to report.
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Dwell"), QStringLiteral("1"));
    }
    MGlobals::SetReportUnsavedSettings(false);

    // Two boxes, one for each OK, so a later OK of the same change is reported again even though
    // its values are already held.
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 2);
    EXPECT_EQ(prompt.Pending(), 0u);
    for (const QString& text : prompt.MsgBoxTexts())
        EXPECT_TRUE(text.startsWith(QStringLiteral("Your change to \"Steady State Parameters\" could not be saved"))) << text.toStdString();
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Stop"), 0), QStringLiteral("400"));
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Dwell"), 0), QStringLiteral("1"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), before);
    // The log says once that the value is held, not twice in one line.
    QFile logFile(AppPaths::LogFilePath());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    // Guards against the "held" phrase being appended twice within a single log line.
    EXPECT_FALSE(log.contains(QStringLiteral("held for this run; it is held for this run"))) << log.toStdString();
}

// A start-up configuration stores its texts without the closing zero the program's saves add.
// An OK that saves such values as they stand, on settings the user may not write, changes
// nothing: no box, whether or not this run already holds another value for the run.
TEST_F(SettingsTest, AnUntouchedValueAConfigurationStoredWithoutItsZeroIsNoChange) {
    const QString section = QStringLiteral("Settings\\SS");
    // Stored with no closing zero, as a start-up configuration leaves them, unlike Put, which adds
    // one.
    for (const auto& [name, text] : {std::pair{"Selected", "1"}, std::pair{"RevMode", "False"}, std::pair{"Dwell", "0.1"}}) {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(kSettingsHklm, MachinePath(section)), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(kSettingsHklm, MachinePath(section), QString::fromLatin1(name), Reg::REG_SZ, QByteArray(text)),
                  Reg::ERROR_SUCCESS);
    }
    MakeMachineHiveReadOnly();
    QFile hive(Raw().HiveFilePath(kSettingsHklm));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray before = hive.readAll();
    hive.close();
    Ui::ScriptedPrompt prompt;
    MGlobals::SetReportUnsavedSettings(true);
    // The false pass runs with nothing held. The true pass first gets one refused program record
    // held, so holding some value must not make unchanged values count as changes.
    for (const bool runHoldsAValue : {false, true}) {
        SCOPED_TRACE(runHoldsAValue ? "the run holds a value" : "nothing held");
        if (runHoldsAValue) {
            // One of the program's own records the file refused: the run holds it from now on.
            const MGlobals::ProgramSettingWrite record;
            MGlobals::SaveSetting(kApp, QStringLiteral("Settings"), QStringLiteral("PrevMajor"), 9);
            ASSERT_TRUE(Raw().Held(kSettingsHklm));
        }
        const MGlobals::UserSettingChange change(QStringLiteral("Steady State Parameters"));
        // 1, false and "0.1" give "1", "False" and "0.1", which match the stored texts apart from
        // the missing zero, so there is nothing to write and nothing to report.
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Selected"), 1);
        MGlobals::SaveSetting(kApp, section, QStringLiteral("RevMode"), false);
        MGlobals::SaveSetting(kApp, section, QStringLiteral("Dwell"), QStringLiteral("0.1"));
    }
    MGlobals::SetReportUnsavedSettings(false);
    // No box in either pass, and none left pending, because nothing was queued and nothing was
    // asked.
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(MGlobals::GetSetting(kApp, section, QStringLiteral("Selected"), 0), QStringLiteral("1"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), before);
}
