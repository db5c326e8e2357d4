#pragma once
// A simulator program (kestrova-hubsim, kestrova-tempsim) as scripts/run.sh starts it: its
// first line on stdout is the path of its pty, and a serial port opened on that path reaches
// the simulated device. The program is killed when the test ends if it is still running.
#include "ByteLink.h"
#include "Exchange.h"
#include "TestMain.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

class SimProgramFixture : public ::testing::Test {
protected:
    void StartProgram(const QString& program, const QStringList& args) {
        sim.setProgram(program);
        sim.setArguments(args);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(TestMain::kOutsideProgramMs)) << sim.errorString().toStdString();
        while (!sim.canReadLine() && sim.state() == QProcess::Running) sim.waitForReadyRead(TestMain::kOutsideProgramMs);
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
    // One request and its reply of a known length over the program's pty.
    Serial::ExchangeResult Exchange(const QByteArray& request, int replyBytes, qint64 timeoutMs = 3000) {
        Serial::ExchangeRequest r;
        r.Send = request;
        r.ExpectedLength = replyBytes;
        r.TimeoutMs = timeoutMs;
        return Serial::Exchange(*port, r);
    }

    QProcess sim;
    QString path;
    std::unique_ptr<Serial::SerialPortLink> port;
};
