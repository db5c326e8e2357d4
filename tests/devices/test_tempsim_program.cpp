// The simulated 8100TW as scripts/run.sh starts it: its first line is the pty's path, and a
// serial port on that path reaches a Modbus RTU controller whose faults the options choose.
#include "CTempControlModbus.h"
#include "Exchange.h"
#include "TempSimPath.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TempSimProgram : public ::testing::Test {
protected:
    void Start(const QStringList& args) {
        sim.setProgram(QStringLiteral(KV_TEMPSIM_PATH));
        sim.setArguments(args);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
        while (!sim.canReadLine() && sim.state() == QProcess::Running) sim.waitForReadyRead(5000);
        ASSERT_TRUE(sim.canReadLine()) << sim.readAllStandardError().toStdString();
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << path.toStdString();
        port = std::make_unique<Serial::SerialPortLink>(path);
        ASSERT_TRUE(port->Open()) << port->LastError().toStdString();
    }
    void TearDown() override {
        port.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(5000);
        }
    }
    Serial::ExchangeResult Ask(const QByteArray& request, int replyBytes, qint64 timeoutMs = 3000) {
        Serial::ExchangeRequest r;
        r.Send = request;
        r.ExpectedLength = replyBytes;
        r.TimeoutMs = timeoutMs;
        return Serial::Exchange(*port, r);
    }
    QProcess sim;
    std::unique_ptr<Serial::SerialPortLink> port;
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
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("--fault wants"));
}

} // namespace
