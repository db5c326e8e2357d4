#include "ByteLink.h"
#include "Exchange.h"
#include "HubCommandSet.h"
#include "HubSimPath.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace HubCommandSet;

namespace {

// The simulator program as scripts/run.sh starts it: its first line is the pty's path, and
// the program's serial port on that path reaches the simulated hub.
class HubSimProgram : public ::testing::Test {
protected:
    void Start(const QStringList& args) {
        sim.setProgram(QStringLiteral(KV_HUBSIM_PATH));
        sim.setArguments(args);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
        while (!sim.canReadLine() && sim.state() == QProcess::Running) sim.waitForReadyRead(5000);
        ASSERT_TRUE(sim.canReadLine()) << sim.readAllStandardError().toStdString();
        path = QString::fromLocal8Bit(sim.readLine()).trimmed();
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
    QByteArray Ask(const QByteArray& command, int replyBytes) {
        Serial::ExchangeRequest request;
        request.Send = command;
        request.ExpectedLength = replyBytes;
        request.TimeoutMs = 3000;
        const Serial::ExchangeResult r = Serial::Exchange(*port, request);
        EXPECT_TRUE(r.Ok()) << Serial::StatusName(r.Status).toStdString();
        return r.Reply;
    }

    QProcess sim;
    QString path;
    std::unique_ptr<Serial::SerialPortLink> port;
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
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST_F(HubSimProgram, EndsOnSigterm) {
    Start({QStringLiteral("--delay-scale"), QStringLiteral("0")});
    EXPECT_EQ(Ask(QByteArray(1, char(TESTCMD)), 1), QByteArray(1, char(255)));
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST_F(HubSimProgram, RefusesAMalformedFirmwareVersion) {
    sim.start(QStringLiteral(KV_HUBSIM_PATH), {QStringLiteral("--firmware"), QStringLiteral("21")});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

} // namespace
