#include "ByteLink.h"
#include "Exchange.h"
#include "HubCommandSet.h"
#include "HubSimPath.h"
#include "RegConstants.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "SimProgramFixture.h"
#include "TestMain.h"
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace HubCommandSet;

namespace {

// The simulator program as scripts/run.sh starts it: its first line is the pty's path, and
// the program's serial port on that path reaches the simulated hub.
class HubSimProgram : public SimProgramFixture {
protected:
    void Start(const QStringList& args) { StartProgram(QStringLiteral(KV_HUBSIM_PATH), args); }
    QByteArray Ask(const QByteArray& command, int replyBytes) {
        const Serial::ExchangeResult r = Exchange(command, replyBytes);
        EXPECT_TRUE(r.Ok()) << Serial::StatusName(r.Status).toStdString();
        return r.Reply;
    }
};

TEST_F(HubSimProgram, AnswersOnItsPtyAndEndsWhenStdinCloses) {
    Start({QStringLiteral("--firmware"), QStringLiteral("1.9"), QStringLiteral("--temperature"), QStringLiteral("30.5")});
    EXPECT_EQ(Ask(QByteArray(1, char(TESTCMD)), 1), QByteArray(1, char(255)));
    EXPECT_EQ(Ask(QByteArray(1, char(GETVER)), 2), QByteArray("19"));
    EXPECT_EQ(Ask(QByteArray(1, char(GETTEMP)), 2), QByteArray("\x1e\x80", 2));
    // The port closes and opens again between commands, as the hub link does.
    port->Close();
    ASSERT_TRUE(port->Open());
    EXPECT_EQ(Ask(QByteArray(1, char(TESTCMD)), 1), QByteArray(1, char(255)));
    sim.closeWriteChannel();
    ASSERT_TRUE(sim.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST_F(HubSimProgram, EndsOnSigterm) {
    Start({QStringLiteral("--delay-scale"), QStringLiteral("0")});
    EXPECT_EQ(Ask(QByteArray(1, char(TESTCMD)), 1), QByteArray(1, char(255)));
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST_F(HubSimProgram, CarriesTheDetectorModulesItIsGiven) {
    Start({QStringLiteral("--delay-scale"), QStringLiteral("0"), QStringLiteral("--mrv")});
    EXPECT_EQ(Ask(QByteArray(1, char(MRV_PRESENT)), 1), QByteArray(1, char(1)));
    EXPECT_EQ(Ask(QByteArray(1, char(MR03_PRESENT)), 1), QByteArray(1, char(0)));
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(TestMain::kOutsideProgramMs));
}

TEST_F(HubSimProgram, RefusesAMalformedFirmwareVersion) {
    sim.start(QStringLiteral(KV_HUBSIM_PATH), {QStringLiteral("--firmware"), QStringLiteral("21")});
    ASSERT_TRUE(sim.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

// scripts/run.sh starts a simulator for a configuration whose hub is on a serial port: its own
// reading of a configuration file, run on the shipped one and on variants.
TEST(RunScript, FindsTheSerialHubPortOfAConfiguration) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = TestMain::SourceDir() + QStringLiteral("/scripts/run.sh");
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config/TestCard.reg");
    const auto portOf = [&](const QString& file) {
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                   QStringLiteral("eval \"$(sed -n '/^serial_hub_port() {/,/^}/p' \"$1\")\"; serial_hub_port \"$2\""),
                   QStringLiteral("bash"), script, file});
        EXPECT_TRUE(bash.waitForFinished(TestMain::kOutsideProgramMs));
        return QString::fromLocal8Bit(bash.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(portOf(shipped), QStringLiteral("3"));
    const auto variant = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\";
    const QByteArray hub = key + "KVHub]\r\n\"Present\"=\"True\"\r\n\"Port\"=\"12\"\r\n";
    EXPECT_EQ(portOf(variant("crlf.reg", "REGEDIT4\r\n" + key + "DAQCard]\r\n\"Type\"=\"99\"\r\n" + hub)), QStringLiteral("12"));
    // The hub's TDC card reaches the hub over USB: no serial port to simulate.
    EXPECT_EQ(portOf(variant("usb.reg", key + "DAQCard]\n\"Type\"=\"4\"\n" + hub)), QString());
    EXPECT_EQ(portOf(variant("absent.reg", key + "KVHub]\n\"Present\"=\"False\"\n\"Port\"=\"3\"\n")), QString());
    // A Port key of another section is not the hub's.
    EXPECT_EQ(portOf(variant("other.reg", key + "KVHub]\n\"Present\"=\"True\"\n" + key + "Laser]\n\"Port\"=\"5\"\n")), QString());
}

// scripts/run.sh puts the shipped configurations and their calibration files into the program's
// Config folder, private to the user, and keeps a file the user already has there.
TEST(RunScript, InstallsTheConfigurationsAndTheirCalibrationFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = TestMain::SourceDir() + QStringLiteral("/scripts/run.sh");
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config");
    const QString config = dir.filePath(QStringLiteral("Config"));
    ASSERT_TRUE(QDir().mkpath(config));
    {
        QFile mine(config + QStringLiteral("/SimulatedPCA3.cal"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own calibration");
    }
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
               QStringLiteral("eval \"$(sed -n '/^install_configurations() {/,/^}/p' \"$1\")\"; install_configurations \"$2\" \"$3\""),
               QStringLiteral("bash"), script, shipped, config});
    ASSERT_TRUE(bash.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().constData();

    const QStringList files = QDir(shipped).entryList({QStringLiteral("*.reg"), QStringLiteral("*.cal")}, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("SimulatedTrump.cal")));
    ASSERT_TRUE(files.contains(QStringLiteral("TestCard.reg")));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QFileInfo installed(config + QLatin1Char('/') + name);
        ASSERT_TRUE(installed.exists());
        if (name == QStringLiteral("SimulatedPCA3.cal")) continue;
        EXPECT_EQ(installed.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
        QFile a(installed.filePath()), b(shipped + QLatin1Char('/') + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    QFile kept(config + QStringLiteral("/SimulatedPCA3.cal"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own calibration"));
}

// The simulators scripts/run.sh starts for the configurations it offers, run with stand-ins for
// the simulator programs that print a path naming their options: each configuration's alias
// KESTROVA_COM<n>_<name> leads to a simulator started with that configuration's options.
class RunScriptSimulators : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("build/tools"))));
        for (const char* tool : {"kestrova-hubsim", "kestrova-tempsim"}) {
            const QString path = dir.filePath(QStringLiteral("build/tools/") + QString::fromLatin1(tool));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The path names the program and its options; it then waits, as a simulator
            // does, until its stdin closes.
            f.write("#!/bin/sh\n"
                    "echo \"$(basename \"$0\") $*\" >> \"$(dirname \"$0\")/started.log\"\n"
                    "printf '/dev/fake/%s:%s\\n' \"$(basename \"$0\")\" \"$(echo \"$*\" | tr ' ' ',')\"\n"
                    "exec cat > /dev/null\n");
            f.close();
            ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
    }
    // The aliases exported after start_simulators ran on the folder's .reg files, with the
    // settings of the hive given (none: the program's first start).
    QMap<QString, QString> Aliases(const QString& folder, const QString& hive = QString()) {
        const QString script = TestMain::SourceDir() + QStringLiteral("/scripts/run.sh");
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QStringLiteral("KESTROVA_COM"))) env.remove(key);
        env.insert(QStringLiteral("KESTROVA_SOURCE_DIR"), TestMain::SourceDir());
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("set -euo pipefail\n"
                                   "for fn in serial_hub_port temp_controller hub_options configuration_simulators "
                                   "settings_as_configuration alias_name cleanup start_sim start_simulators; do "
                                   "eval \"$(sed -n \"/^$fn() {/,/^}/p\" \"$1\")\"; done\n"
                                   "sims=(); simdir=''; build=\"$2\"; trap cleanup EXIT\n"
                                   "start_simulators \"$3\" \"$4\" \"$3\"/*.reg\n"
                                   "env | grep '^KESTROVA_COM' | sort"),
                    QStringLiteral("bash"), script, dir.filePath(QStringLiteral("build")), folder,
                    hive.isEmpty() ? dir.filePath(QStringLiteral("no-registry/HKLM.hive")) : hive});
        // The script starts a simulator for every shipped configuration: on a loaded machine that
        // takes well over the few seconds it takes alone.
        EXPECT_TRUE(bash.waitForFinished(TestMain::kOutsideProgramMs));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().constData();
        QMap<QString, QString> out;
        for (const QString& line : QString::fromLocal8Bit(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) out.insert(line.left(eq), line.mid(eq + 1));
        }
        return out;
    }
    // What run.sh's settings_as_configuration prints for the hive, and in `said` what it says on
    // its error output. A script held on a pipe or reading a device without end is ended at the
    // outside programs' bound and fails the test (the test of such hives also times it).
    QByteArray SettingsAsConfiguration(const QString& hive, QString* said = nullptr) {
        const QString script = TestMain::SourceDir() + QStringLiteral("/scripts/run.sh");
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTROVA_SOURCE_DIR"), TestMain::SourceDir());
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                            QStringLiteral("set -euo pipefail\n"
                                                           "eval \"$(sed -n '/^settings_as_configuration() {/,/^}/p' \"$1\")\"\n"
                                                           "settings_as_configuration \"$2\""),
                                            QStringLiteral("bash"), script, hive});
        if (!bash.waitForFinished(TestMain::kOutsideProgramMs)) {
            bash.kill();
            bash.waitForFinished();
            ADD_FAILURE() << "settings_as_configuration did not end";
            return QByteArray("<did not end>");
        }
        const QByteArray err = bash.readAllStandardError();
        EXPECT_EQ(bash.exitCode(), 0) << err.constData();
        if (said) *said = QString::fromLocal8Bit(err);
        return bash.readAllStandardOutput();
    }
    QTemporaryDir dir;
};

// The configurations on COM3 do not all have the detector module: each gets the hub it
// describes, not the one of the first configuration on that port.
TEST_F(RunScriptSimulators, EachShippedConfigurationGetsTheHubItDescribes) {
    const QMap<QString, QString> a = Aliases(TestMain::SourceDir() + QStringLiteral("/resources/Config"));
    const QString withModule = QStringLiteral("/dev/fake/kestrova-hubsim:--mrv");
    const QString without = QStringLiteral("/dev/fake/kestrova-hubsim:");
    const struct {
        const char* alias;
        QString path;
    } expected[] = {
        {"KESTROVA_COM3_SimulatedCounterBoard", withModule},
        {"KESTROVA_COM3_SimulatedMicroscope", withModule},
        {"KESTROVA_COM3_SimulatedFRAP", withModule},
        {"KESTROVA_COM3_SimulatedPCA3", without},
        {"KESTROVA_COM3_SimulatedTrump", without},
        {"KESTROVA_COM3_SimulatedMCA3", without},
        {"KESTROVA_COM3_TestCard", without},
        {"KESTROVA_COM7_SimulatedInstrument", QStringLiteral("/dev/fake/kestrova-tempsim:--kind,8100tw,--itc-model,1")},
    };
    for (const auto& e : expected) EXPECT_EQ(a.value(QString::fromLatin1(e.alias), QStringLiteral("<none>")), e.path) << e.alias;
    // The hub TDC card reaches its hub over USB: no serial hub for that configuration.
    EXPECT_FALSE(a.contains(QStringLiteral("KESTROVA_COM3_SimulatedInstrument")));
    // A first start without a choice (no settings yet) takes the first configuration's
    // simulator on each port.
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM3")), withModule);
    // Configurations asking for the same device share one simulator.
    QFile log(dir.filePath(QStringLiteral("build/tools/started.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList started = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(started.count(QStringLiteral("kestrova-hubsim --mrv")), 1) << started.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(started.count(QStringLiteral("kestrova-hubsim ")), 1) << started.join(QLatin1Char('|')).toStdString();
}

// A start whose chooser is cancelled runs on the settings as they are: the plain alias of each
// port leads to the devices the settings describe (a configuration chosen before, without the
// detector module; a temperature controller on a port of its own), not to the first
// configuration's, and the chosen configurations' own aliases stay as they were.
TEST_F(RunScriptSimulators, AStartWithoutAChoiceGetsTheDevicesTheSettingsHold) {
    const QString registry = dir.filePath(QStringLiteral("registry"));
    ASSERT_TRUE(QDir().mkpath(registry));
    {
        Reg::Registry reg(registry);
        const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\");
        const auto put = [&](const QString& path, const char* name, const char* value) {
            ASSERT_EQ(Reg::RawWrites(reg).CreateKey(Reg::HKEY_LOCAL_MACHINE, key + path), Reg::ERROR_SUCCESS);
            ASSERT_EQ(Reg::RawWrites(reg).SetValue(Reg::HKEY_LOCAL_MACHINE, key + path, QString::fromLatin1(name), Reg::REG_SZ,
                                   QByteArray(value) + '\0'),
                      Reg::ERROR_SUCCESS);
        };
        put(QStringLiteral("DAQCard"), "Type", "0");
        put(QStringLiteral("KVHub"), "Present", "True");
        put(QStringLiteral("KVHub"), "Port", "3");
        put(QStringLiteral("Simulation"), "MRVPresent", "False");
        put(QStringLiteral("Simulation"), "MR03Present", "True");
        put(QStringLiteral("Settings"), "TempPresent", "True");
        put(QStringLiteral("Settings\\TempControl"), "Type", "1");
    }
    const QString hive = registry + QStringLiteral("/HKLM.hive");
    ASSERT_TRUE(QFileInfo::exists(hive));
    const QMap<QString, QString> a = Aliases(TestMain::SourceDir() + QStringLiteral("/resources/Config"), hive);
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM3")), QStringLiteral("/dev/fake/kestrova-hubsim:--mr03"));
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM3_SimulatedCounterBoard")), QStringLiteral("/dev/fake/kestrova-hubsim:--mrv"));
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM3_SimulatedPCA3")), QStringLiteral("/dev/fake/kestrova-hubsim:"));
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM2")), QStringLiteral("/dev/fake/kestrova-tempsim:--kind,8100tw,--itc-model,1"));
}

// The settings as run.sh reads them from the hive the registry wrote: each key with its text
// values, names that the hive spells in its own escapes as they are, a text up to its first
// zero, other values left out, and a text of 1 MiB read whole. A settings file cut short reads
// as none (the program starts on fresh settings).
TEST_F(RunScriptSimulators, TheSettingsAreReadAsTheRegistryWroteThem) {
    const QString registry = dir.filePath(QStringLiteral("registry"));
    ASSERT_TRUE(QDir().mkpath(registry));
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    const QByteArray big(1024 * 1024 - 1, 'x');   // with its zero, the largest value a setting may hold
    {
        Reg::Registry reg(registry);
        const auto put = [&](const QString& path, const QString& name, quint32 type, const QByteArray& data) {
            ASSERT_EQ(Reg::RawWrites(reg).CreateKey(Reg::HKEY_LOCAL_MACHINE, path), Reg::ERROR_SUCCESS);
            ASSERT_EQ(Reg::RawWrites(reg).SetValue(Reg::HKEY_LOCAL_MACHINE, path, name, type, data), Reg::ERROR_SUCCESS);
        };
        put(key, QStringLiteral("TempPresent"), Reg::REG_SZ, QByteArray("True\0", 5));
        put(key, QStringLiteral("Big"), Reg::REG_SZ, big + '\0');
        put(key, QStringLiteral("Path"), Reg::REG_EXPAND_SZ, QByteArray("%HOME%\0rest", 11));
        put(key, QStringLiteral("Count"), Reg::REG_DWORD, QByteArray("\x07\0\0\0", 4));
        put(key + QStringLiteral("\\Odd 100% \u00e9"), QStringLiteral("A \"name\""), Reg::REG_SZ, QByteArray("v\0", 2));
    }
    const QString hive = registry + QStringLiteral("/HKLM.hive");
    // The hive's own root key is always written, and so read.
    const QByteArray expected = "[HKEY_LOCAL_MACHINE\\]\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings]\n"
                                "\"TempPresent\"=\"True\"\n"
                                "\"Big\"=\"" + big + "\"\n"
                                "\"Path\"=\"%HOME%\"\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Odd 100% \xc3\xa9]\n"
                                "\"A \"name\"\"=\"v\"\n";
    const QByteArray read = SettingsAsConfiguration(hive);
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected) << read.left(300).constData();

    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 4));   // without its last line "End"
    file.close();
    EXPECT_EQ(SettingsAsConfiguration(hive), QByteArray());
}

// What is no settings file at the hive's name (a named pipe, a link to /dev/zero, a folder, a
// socket) and a file past the 64 MB the program reads are passed over at once as the program
// passes them: nothing read, a line that says so, and the script goes on to the program.
TEST_F(RunScriptSimulators, TheSettingsAreReadOnlyFromARegularFileWithinTheProgramsBound) {
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString hive = dir.filePath(NoFileName(c, ".hive"));
        ASSERT_TRUE(c.Make(QFile::encodeName(hive)));
        QString said;
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(SettingsAsConfiguration(hive, &said), QByteArray());
        EXPECT_LT(took.elapsed(), 10000);
        EXPECT_TRUE(said.contains(hive + QStringLiteral(" is not a settings file"))) << said.toStdString();
    }
    const QString large = dir.filePath(QStringLiteral("large.hive"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("KestrovaRegistryHive 1\nK \"SOFTWARE\"\n");
        ASSERT_TRUE(f.resize(Reg::MaxHiveFileBytes + 1));
    }
    QString said;
    EXPECT_EQ(SettingsAsConfiguration(large, &said), QByteArray());
    EXPECT_TRUE(said.contains(QStringLiteral("is larger than the 64 MB the program reads"))) << said.toStdString();
}

// A configuration of the user's own: its name spelled for an environment name, the MR03 module,
// and a value outside the Simulation section that does not count.
TEST_F(RunScriptSimulators, OptionsAndNameOfAUsersConfiguration) {
    const QString folder = dir.filePath(QStringLiteral("Config"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\";
    const QByteArray hub = key + "DAQCard]\r\n\"Type\"=\"0\"\r\n" + key + "KVHub]\r\n\"Present\"=\"True\"\r\n\"Port\"=\"12\"\r\n";
    const auto put = [&](const char* name, const QByteArray& text) {
        QFile f(folder + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("REGEDIT4\r\n" + text);
    };
    put("My set-up.reg", hub + key + "Simulation]\r\n\"MR03Present\"=\"True\"\r\n\"MRVPresent\"=\"False\"\r\n");
    put("Other.reg", hub + key + "Settings]\r\n\"MRVPresent\"=\"True\"\r\n");
    const QMap<QString, QString> a = Aliases(folder);
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM12_My_set_up")), QStringLiteral("/dev/fake/kestrova-hubsim:--mr03"));
    EXPECT_EQ(a.value(QStringLiteral("KESTROVA_COM12_Other")), QStringLiteral("/dev/fake/kestrova-hubsim:"));
}

} // namespace
