// The simulated 8100TW as scripts/run.sh starts it: its first line is the pty's path, and a
// serial port on that path reaches a Modbus RTU controller whose faults the options choose.
#include "CTempControlModbus.h"
#include "Exchange.h"
#include "SimProgramFixture.h"
#include "TempControllerModels.h"
#include "TempSimPath.h"
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TempSimProgram : public SimProgramFixture {
protected:
    void Start(const QStringList& args) { StartProgram(QStringLiteral(KV_TEMPSIM_PATH), args); }
    Serial::ExchangeResult Ask(const QByteArray& request, int replyBytes, qint64 timeoutMs = 3000) {
        return Exchange(request, replyBytes, timeoutMs);
    }
};

TEST_F(TempSimProgram, AnswersReadsAndWritesOfTheRegisters) {
    Start({QStringLiteral("--temperature"), QStringLiteral("-12"), QStringLiteral("--set-point"), QStringLiteral("-12"),
           QStringLiteral("--noise"), QStringLiteral("0")});
    const auto pv = Ask(ModbusRtu::ReadRegister(1, 1), 7);
    ASSERT_TRUE(pv.Ok());
    const ModbusRtu::Reply r = ModbusRtu::CheckReply(ModbusRtu::ReadRegister(1, 1), pv.Reply);
    EXPECT_EQ(r.Kind, ModbusRtu::ReplyKind::Valid);
    EXPECT_EQ(r.Value, -12);
    const QByteArray write = ModbusRtu::WriteRegister(1, 2, 40);
    const auto echo = Ask(write, 8);
    ASSERT_TRUE(echo.Ok());
    EXPECT_EQ(echo.Reply, write);
    const auto sp = Ask(ModbusRtu::ReadRegister(1, 2), 7);
    EXPECT_EQ(ModbusRtu::CheckReply(ModbusRtu::ReadRegister(1, 2), sp.Reply).Value, 40);
}

TEST_F(TempSimProgram, TheFaultOptionSpoilsTheReplies) {
    Start({QStringLiteral("--fault"), QStringLiteral("crc"), QStringLiteral("--fault-count"), QStringLiteral("1")});
    const QByteArray read = ModbusRtu::ReadRegister(1, 1);
    const auto bad = Ask(read, 7);
    ASSERT_TRUE(bad.Ok());
    EXPECT_EQ(ModbusRtu::CheckReply(read, bad.Reply).Kind, ModbusRtu::ReplyKind::Invalid);
    EXPECT_EQ(ModbusRtu::CheckReply(read, Ask(read, 7).Reply).Kind, ModbusRtu::ReplyKind::Valid);
}

TEST_F(TempSimProgram, RefusesAnUnknownFault) {
    sim.setProgram(QStringLiteral(KV_TEMPSIM_PATH));
    sim.setArguments({QStringLiteral("--fault"), QStringLiteral("gremlins")});
    sim.start();
    ASSERT_TRUE(sim.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("--fault wants"));
}

} // namespace

namespace {

// scripts/run.sh starts the simulated controller for a configuration that names one:
// its own reading of a configuration file, on the shipped demonstration and on variants.
TEST(RunScript, FindsTheTemperatureControllerOfAConfiguration) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = TestMain::SourceDir() + QStringLiteral("/scripts/run.sh");
    const auto portOf = [&](const QString& file, const QString& sourceDir = TestMain::SourceDir()) {
        QProcess bash;
        // The function alone, away from its script: it finds the model table through this.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTROVA_SOURCE_DIR"), sourceDir);
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                   QStringLiteral("eval \"$(sed -n '/^temp_controller() {/,/^}/p' \"$1\")\"; temp_controller \"$2\""),
                   QStringLiteral("bash"), script, file});
        EXPECT_TRUE(bash.waitForFinished(TestMain::kOutsideProgramMs));
        return QString::fromLocal8Bit(bash.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(portOf(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedInstrument.reg")), QStringLiteral("7 8100tw 1"));
    const auto variant = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings";
    const QByteArray present = key + "]\r\n\"TempPresent\"=\"True\"\r\n";
    EXPECT_EQ(portOf(variant("port.reg", present + key + "\\TempControl]\r\n\"Type\"=\"1\"\r\n" + key +
                                             "\\TempControl\\Eurotherm]\r\n\"Port\"=\"12\"\r\n")),
              QStringLiteral("12 8100tw 1"));
    // The controller's own default port when the configuration names none.
    EXPECT_EQ(portOf(variant("default.reg", present + key + "\\TempControl]\n\"Type\"=\"1\"\n")), QStringLiteral("2 8100tw 1"));
    // Each kind with the port of its own subsection; the cryostat's ITC model comes along.
    EXPECT_EQ(portOf(variant("cryostat.reg", present + key + "\\TempControl]\n\"Type\"=\"2\"\n" + key +
                                                 "\\TempControl\\Cryostat]\n\"Port\"=\"9\"\n\"Model\"=\"2\"\n" + key +
                                                 "\\TempControl\\Eurotherm]\n\"Port\"=\"4\"\n")),
              QStringLiteral("9 cryostat 2"));
    EXPECT_EQ(portOf(variant("bath.reg", present + key + "\\TempControl]\n\"Type\"=\"3\"\n")), QStringLiteral("2 bath 1"));
    EXPECT_EQ(portOf(variant("arctic.reg", present + key + "\\TempControl]\n\"Type\"=\"4\"\n")), QStringLiteral("2 circulator 1"));
    // A type no model of the table has.
    const QByteArray unknownType = QByteArray::number(TempControllerModels::HighestType() + 1);
    EXPECT_EQ(portOf(variant("unknown.reg", present + key + "\\TempControl]\n\"Type\"=\"" + unknownType + "\"\n")), QString());
    EXPECT_EQ(portOf(variant("absent.reg", key + "]\n\"TempPresent\"=\"False\"\n" + key + "\\TempControl]\n\"Type\"=\"1\"\n")),
              QString());
    // Every model of the table, on the port of its own subsection, as the simulator's kind.
    for (const TempControllerModel& m : TempControllerModels::All) {
        const QByteArray type = QByteArray::number(m.Type);
        const QByteArray itc = QByteArray::number(m.ItcModel ? m.ItcModel : 1);
        EXPECT_EQ(portOf(variant("row.reg", present + key + "\\TempControl]\n\"Type\"=\"" + type + "\"\n" + key + "\\TempControl\\" +
                                                QByteArray(m.Key) + "]\n\"Port\"=\"6\"\n" + key +
                                                "\\TempControl\\Cryostat]\n\"Model\"=\"" + itc + "\"\n")),
                  QStringLiteral("6 %1 %2").arg(QLatin1String(m.SimKind), QString::fromLatin1(itc)))
            << m.ConfigEntry;
    }
    // A model added to the table is found without another word in the script.
    QFile shipped(TestMain::SourceDir() + QStringLiteral("/frame/TempControllerModelRows.h"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("src/frame"))));
    QFile grown(dir.filePath(QStringLiteral("src/frame/TempControllerModelRows.h")));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly));
    grown.write(shipped.readAll() + "KV_TEMP_MODEL(" + unknownType + ", \"Peltier\", \"peltier\", 0, \"Peltier\", \"Peltier Stage\")\n");
    grown.close();
    const QString added = variant("added.reg", present + key + "\\TempControl]\n\"Type\"=\"" + unknownType + "\"\n" + key +
                                                   "\\TempControl\\Peltier]\n\"Port\"=\"8\"\n");
    EXPECT_EQ(portOf(added, dir.filePath(QStringLiteral("src"))), QStringLiteral("8 peltier 1"));
    EXPECT_EQ(portOf(added), QString());
    // The hub's Port is not the controller's.
    EXPECT_EQ(portOf(variant("hub.reg", present + key + "\\TempControl]\n\"Type\"=\"1\"\n" +
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub]\n\"Port\"=\"3\"\n")),
              QStringLiteral("2 8100tw 1"));
}

} // namespace
