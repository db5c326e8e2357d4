#include "ComMap.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "TestMain.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Serial;

namespace {

QProcessEnvironment Env(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QProcessEnvironment env;
    for (const auto& [k, v] : entries) env.insert(k, v);
    return env;
}

TEST(ComAliases, OnlyWellFormedNumberedAliasesCount) {
    const QMap<int, QString> aliases = ComAliases(Env({
        {"KESTROVA_COM1", "/dev/pts/7"},
        {"KESTROVA_COM12", " /dev/ttyUSB3 "},   // trimmed
        {"KESTROVA_COM255", "/dev/ttyS9"},
        {"KESTROVA_COM0", "/dev/zero-is-no-port"},
        {"KESTROVA_COM256", "/dev/too-high"},
        {"KESTROVA_COM3", ""},                  // empty: no alias
        {"KESTROVA_COMX", "/dev/x"},
        {"kestrova_com4", "/dev/lowercase"},
        {"KESTROVA_COM5_OLD", "/dev/suffix"},
        {"PATH", "/usr/bin"},
    }));
    const QMap<int, QString> expected{{1, "/dev/pts/7"}, {12, "/dev/ttyUSB3"}, {255, "/dev/ttyS9"}};
    EXPECT_EQ(aliases, expected);
}

// Configurations that share a port may each have a simulator of their own there (scripts/run.sh
// starts a hub with the detector module for one and without it for another): the configuration
// chosen takes its own entries, and no other configuration's.
struct ConfigurationAliasCase {
    const char* Name;
    QString Configuration;
    QMap<int, QString> Expected;
};

class ConfigurationAliasTable : public ::testing::TestWithParam<ConfigurationAliasCase> {};

TEST_P(ConfigurationAliasTable, TheChosenConfigurationsOwnEntriesWin) {
    const QProcessEnvironment env = Env({
        {"KESTROVA_COM3", "/dev/pts/1"},              // the first configuration's, for a start without a choice
        {"KESTROVA_COM3_SimulatedPCA3", "/dev/pts/2"},
        {"KESTROVA_COM3_SimulatedCounterBoard", "/dev/pts/1"},
        {"KESTROVA_COM7_SimulatedPCA3", " /dev/pts/5 "},  // trimmed; a port no plain entry names
        {"KESTROVA_COM4_SimulatedPCA3", ""},          // empty: no alias, the plain one stays
        {"KESTROVA_COM4", "/dev/pts/4"},
        {"KESTROVA_COM0_SimulatedPCA3", "/dev/zero"},
        {"KESTROVA_COM3_SimulatedPCA", "/dev/prefix"},  // another configuration whose name is a prefix
        {"KESTROVA_COM3_My_set_up_2", "/dev/pts/9"},
    });
    EXPECT_EQ(ComAliases(env, GetParam().Configuration), GetParam().Expected);
}

const ConfigurationAliasCase kConfigurationAliasCases[] = {
    {"NoConfigurationTakesThePlainOnes", QString(), {{3, "/dev/pts/1"}, {4, "/dev/pts/4"}}},
    {"OwnEntriesReplaceAndAdd", "SimulatedPCA3", {{3, "/dev/pts/2"}, {4, "/dev/pts/4"}, {7, "/dev/pts/5"}}},
    {"AConfigurationWithoutEntriesTakesThePlainOnes", "SimulatedTrump", {{3, "/dev/pts/1"}, {4, "/dev/pts/4"}}},
    {"NameIsMatchedWhole", "SimulatedPCA", {{3, "/dev/prefix"}, {4, "/dev/pts/4"}}},
    // Characters an environment name cannot hold are spelled "_", as scripts/run.sh spells them.
    {"OtherCharactersAsUnderscores", "My set-up.2", {{3, "/dev/pts/9"}, {4, "/dev/pts/4"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationAliasTable, ::testing::ValuesIn(kConfigurationAliasCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ConfigurationAliasName, EveryByteOtherThanAnAsciiLetterOrDigitIsAnUnderscore) {
    EXPECT_EQ(ConfigurationAliasName("SimulatedMCA3"), "SimulatedMCA3");
    EXPECT_EQ(ConfigurationAliasName("a b-c.d_e"), "a_b_c_d_e");
    // Two UTF-8 bytes, two underscores (a shell in the C locale counts bytes too).
    EXPECT_EQ(ConfigurationAliasName(QString::fromUtf8("Mess\u00e4ge")), "Mess__ge");
}

struct AssignCase {
    const char* Name;
    QStringList Devices;
    QMap<int, QString> Aliases;
    QMap<int, QString> Expected;
};

class AssignComNumbersTable : public ::testing::TestWithParam<AssignCase> {};

TEST_P(AssignComNumbersTable, AliasesWinAndDevicesFillTheGaps) {
    EXPECT_EQ(AssignComNumbers(GetParam().Devices, GetParam().Aliases), GetParam().Expected);
}

const AssignCase kAssignCases[] = {
    {"Nothing", {}, {}, {}},
    {"DevicesInOrder", {"/dev/ttyS0", "/dev/ttyUSB0"}, {}, {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}}},
    {"AliasTakesItsNumberFromADevice", {"/dev/ttyS0", "/dev/ttyUSB0"}, {{1, "/dev/pts/4"}},
     {{1, "/dev/pts/4"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyUSB0"}}},
    {"AliasedDeviceListedOnce", {"/dev/ttyS0", "/dev/ttyUSB0"}, {{5, "/dev/ttyUSB0"}},
     {{1, "/dev/ttyS0"}, {5, "/dev/ttyUSB0"}}},
    {"GapsBetweenAliases", {"/dev/a", "/dev/b", "/dev/c"}, {{1, "/dev/x"}, {3, "/dev/y"}},
     {{1, "/dev/x"}, {2, "/dev/a"}, {3, "/dev/y"}, {4, "/dev/b"}, {5, "/dev/c"}}},
    {"DuplicateDeviceOnce", {"/dev/a", "/dev/a"}, {}, {{1, "/dev/a"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AssignComNumbersTable, ::testing::ValuesIn(kAssignCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class SerialCommMap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = std::make_unique<Reg::Registry>(m_dir.path());
    }
    QTemporaryDir m_dir;
    std::unique_ptr<Reg::Registry> m_registry;
};

TEST_F(SerialCommMap, WrittenAsOneValuePerPortNamedByPathWithComText) {
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{3, "/dev/pts/7"}, {1, "/dev/ttyUSB0"}}));
    quint32 type = 0;
    QByteArray data;
    ASSERT_EQ(m_registry->QueryValue(Reg::HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "/dev/pts/7", &type, &data),
              Reg::ERROR_SUCCESS);
    EXPECT_EQ(type, Reg::REG_SZ);
    EXPECT_EQ(data, QByteArray("COM3") + '\0');
    EXPECT_EQ(ResolveComPort(*m_registry, 1), "/dev/ttyUSB0");
    EXPECT_EQ(ResolveComPort(*m_registry, 3), "/dev/pts/7");
    EXPECT_TRUE(ResolveComPort(*m_registry, 2).isEmpty());
}

TEST_F(SerialCommMap, RewritingForgetsPortsThatWentAway) {
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{1, "/dev/a"}, {2, "/dev/b"}}));
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{2, "/dev/c"}}));
    const QMap<int, QString> expected{{2, "/dev/c"}};
    EXPECT_EQ(ReadSerialComm(*m_registry), expected);
}

// At every start the map is written again: only the ports that changed are, in one write, and
// nothing when none did; a path that changed only in case takes the new case.
TEST_F(SerialCommMap, RewritesOnlyWhatChangedInOneWrite) {
    int replaced = 0;
    Reg::Hive::SetBeforeReplace([&] { ++replaced; });
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{1, "/dev/a"}, {2, "/dev/b"}, {3, "/dev/c"}}));
    EXPECT_EQ(replaced, 1);
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{1, "/dev/a"}, {2, "/dev/b"}, {3, "/dev/c"}}));
    EXPECT_EQ(replaced, 1);
    ASSERT_TRUE(WriteSerialComm(*m_registry, {{1, "/dev/a"}, {2, "/dev/B"}, {4, "/dev/c"}, {5, "/dev/d"}}));
    EXPECT_EQ(replaced, 2);
    Reg::Hive::SetBeforeReplace(nullptr);
    const QMap<int, QString> expected{{1, "/dev/a"}, {2, "/dev/B"}, {4, "/dev/c"}, {5, "/dev/d"}};
    Reg::Registry fresh(m_dir.path());
    EXPECT_EQ(ReadSerialComm(fresh), expected);
    QStringList names;
    ASSERT_EQ(fresh.ValueNames(Reg::HKEY_LOCAL_MACHINE, SerialCommKey, &names), Reg::ERROR_SUCCESS);
    EXPECT_EQ(names.size(), 4);
}

// Values another tool left in the key that are not "COM<n>" texts are not ports.
TEST_F(SerialCommMap, ReadingSkipsValuesThatAreNotComTexts) {
    const quint32 root = Reg::HKEY_LOCAL_MACHINE;
    ASSERT_EQ(Reg::RawWrites(*m_registry).CreateKey(root, SerialCommKey), Reg::ERROR_SUCCESS);
    Reg::RawWrites(*m_registry).SetValue(root, SerialCommKey, "/dev/good", Reg::REG_SZ, QByteArray("com4") + '\0');
    Reg::RawWrites(*m_registry).SetValue(root, SerialCommKey, "/dev/noterm", Reg::REG_SZ, "COM6");
    Reg::RawWrites(*m_registry).SetValue(root, SerialCommKey, "/dev/lpt", Reg::REG_SZ, QByteArray("LPT1") + '\0');
    Reg::RawWrites(*m_registry).SetValue(root, SerialCommKey, "/dev/zero", Reg::REG_SZ, QByteArray("COM0") + '\0');
    Reg::RawWrites(*m_registry).SetValue(root, SerialCommKey, "/dev/dword", Reg::REG_DWORD, QByteArray("\x05\0\0\0", 4));
    const QMap<int, QString> expected{{4, "/dev/good"}, {6, "/dev/noterm"}};
    EXPECT_EQ(ReadSerialComm(*m_registry), expected);
}

TEST_F(SerialCommMap, EmptyWhenNeverFilled) {
    EXPECT_TRUE(ReadSerialComm(*m_registry).isEmpty());
    EXPECT_TRUE(ResolveComPort(*m_registry, 1).isEmpty());
}

// The start-up fill puts an alias at its number whatever the system lists.
TEST_F(SerialCommMap, StartupFillHonoursAliases) {
    ASSERT_TRUE(FillSerialComm(*m_registry, Env({{"KESTROVA_COM7", "/dev/pts/42"}})));
    EXPECT_EQ(ResolveComPort(*m_registry, 7), "/dev/pts/42");
    const QMap<int, QString> all = ReadSerialComm(*m_registry);
    EXPECT_EQ(all.size(), SystemSerialPorts().size() + (SystemSerialPorts().contains("/dev/pts/42") ? 0 : 1));
}

// The fill takes the aliases of the configuration it is given.
TEST_F(SerialCommMap, StartupFillTakesTheConfigurationsOwnAliases) {
    const QProcessEnvironment env = Env({{"KESTROVA_COM7", "/dev/pts/42"}, {"KESTROVA_COM7_Mine", "/dev/pts/43"}});
    ASSERT_TRUE(FillSerialComm(*m_registry, env, "Mine"));
    EXPECT_EQ(ResolveComPort(*m_registry, 7), "/dev/pts/43");
    ASSERT_TRUE(FillSerialComm(*m_registry, env));
    EXPECT_EQ(ResolveComPort(*m_registry, 7), "/dev/pts/42");
}

// A user who may not write the settings: the map of an earlier start stays in the file, but
// this start's ports are the ones read, until the map can be written again.
TEST_F(SerialCommMap, AFillTheSettingsRefuseIsReadInPlaceOfTheEarlierOne) {
    ASSERT_TRUE(FillSerialComm(*m_registry, Env({{"KESTROVA_COM7", "/dev/pts/42"}})));
    const QString hive = m_registry->HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);

    EXPECT_FALSE(FillSerialComm(*m_registry, Env({{"KESTROVA_COM7", "/dev/pts/43"}, {"KESTROVA_COM9", "/dev/pts/44"}})));
    EXPECT_EQ(ResolveComPort(*m_registry, 7), "/dev/pts/43");
    EXPECT_EQ(ResolveComPort(*m_registry, 9), "/dev/pts/44");
    ASSERT_TRUE(HeldSerialComm(*m_registry).has_value());
    EXPECT_EQ(HeldSerialComm(*m_registry)->value(7), "/dev/pts/43");
    // Only this registry's: another settings folder reads its own key.
    QTemporaryDir otherDir;
    Reg::Registry other(otherDir.path());
    EXPECT_FALSE(HeldSerialComm(other).has_value());
    EXPECT_TRUE(ResolveComPort(other, 7).isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0644), 0);
    ASSERT_TRUE(FillSerialComm(*m_registry, Env({{"KESTROVA_COM7", "/dev/pts/45"}})));
    EXPECT_FALSE(HeldSerialComm(*m_registry).has_value());
    EXPECT_EQ(ResolveComPort(*m_registry, 7), "/dev/pts/45");
}

} // namespace
