#pragma once
// The hub link on a real pty: a CKVHub whose serial control reaches COM5, which the serial-port
// map points at a pty whose far end a scripted hub answers; and a scripted TDC card channel
// for the USB leg.
#include "AppError.h"
#include "AppPaths.h"
#include "CKVHub.h"
#include "ComMap.h"
#include "CommControl.h"
#include "HubCommandSet.h"
#include "ICOMPortManager.h"
#include "ITDCPicChannel.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "TestMain.h"
#include "TestSettings.h"
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace HubTest {

inline QByteArray B(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out.append(static_cast<char>(b));
    return out;
}

// A command's text as the hub members build it: one character per byte.
inline QString Cmd(std::initializer_list<int> bytes) { return QString::fromLatin1(B(bytes)); }

// What a well-behaved hub answers: the echo of echo commands, the code of 36, the last
// character of PRINT, 255 to TESTCMD, zeros for values.
inline QByteArray HubEcho(const QByteArray& frame) {
    const quint8 op = static_cast<quint8>(frame.at(0));
    const HubCommandSet::Command* c = HubCommandSet::Find(op);
    if (!c) return {};
    if (op == HubCommandSet::PRINT) return frame.size() > 2 ? frame.right(1) : QByteArray();
    if (op == HubCommandSet::NSDELAY) return frame.mid(1, 1);
    if (op == HubCommandSet::TESTCMD) return B({255});
    if (op == HubCommandSet::PORT && frame.size() == 3) return B({op});   // a port write is echoed
    if (c->DataReply) return QByteArray(c->ReplyBytes, '\0');
    return QByteArray(1, static_cast<char>(op));
}

// The far end of the line: frames what arrives by the command set and answers each frame
// after DelayMs with Respond(frame).
class ScriptedHub : public QObject {
public:
    explicit ScriptedHub(Serial::ByteLink& link) : m_link(link) {
        connect(&m_link, &Serial::ByteLink::ReadyRead, this, [this] { OnData(); });
    }
    // Lets go of the line (another peer serves it from now on).
    void Stop() { disconnect(&m_link, nullptr, this, nullptr); }
    std::function<QByteArray(const QByteArray&)> Respond = HubEcho;
    int DelayMs = 0;
    std::vector<QByteArray> Frames;
    std::vector<qint64> ArrivalMs;   // since the hub was made
    // Runs inside the wait of the command whose frame just arrived.
    std::function<void(const QByteArray&)> OnFrame;

private:
    void OnData() {
        m_pending += m_link.Read();
        for (;;) {
            const qint32 n = HubCommandSet::FrameLength(m_pending, 2);
            if (n < 0) { Frames.push_back(m_pending); m_pending.clear(); return; }
            if (n == 0 || m_pending.size() < n) return;
            const QByteArray frame = m_pending.left(n);
            m_pending.remove(0, n);
            Frames.push_back(frame);
            ArrivalMs.push_back(m_clock.elapsed());
            if (OnFrame) OnFrame(frame);
            const QByteArray reply = Respond(frame);
            if (reply.isEmpty()) continue;
            if (DelayMs <= 0) m_link.Write(reply);
            else QTimer::singleShot(DelayMs, this, [this, reply] { m_link.Write(reply); });
        }
    }
    Serial::ByteLink& m_link;
    QByteArray m_pending;
    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
};

// Opens and closes as the port registry does; a port that cannot open is counted.
class OpeningPorts : public AbsentCOMPortManager {
public:
    void OpenPort(ICommPort& port) override {
        ++Opens;
        try { port.SetPortOpen(true); } catch (const AppError&) { ++Failures; }
    }
    void ClosePort(ICommPort& port) override {
        ++Closes;
        port.SetPortOpen(false);
    }
    int Opens = 0, Closes = 0, Failures = 0;
};

class RecordingHubHost : public IKVHubHost {
public:
    bool SampleThermoTimerEnabled() const override { return Thermometer; }
    void SetSampleThermoTimerEnabled(bool on) override { Thermometer = on; }
    bool StartToolEnabled() const override { return Start; }
    void SetStartToolEnabled(bool on) override { Start = on; }
    void UpdateHardwareTree() override { ++TreeUpdates; }
    bool AWindowWaitsForTheUser() const override { return WindowWaits; }
    int TreeUpdates = 0;
    bool WindowWaits = false;   // what the window's rule answers: a box or a file dialog is up
    bool Thermometer = true;
    bool Start = true;
};

// The card's channel: replies come back after ReadsBeforeReply empty reads; StaleReplies reads
// find an old reply first.
class ScriptedPicChannel : public ITDCPicChannel {
public:
    void TDCSendPICstring(quint8 command, const QByteArray& data) override {
        const QByteArray frame = QByteArray(1, static_cast<char>(command)) + data;
        Sent.push_back(frame);
        m_pending = Respond(frame);
        m_countdown = ReadsBeforeReply;
    }
    QByteArray TDCReadPICreply(qint32 count) override {
        ++Reads;
        if (OnRead) OnRead();
        if (StaleReplies > 0) {
            --StaleReplies;
            return B({5, 0});
        }
        if (m_pending.isEmpty() || m_countdown-- > 0) return B({0, ITDCPicChannel::NoReplyYet});
        QByteArray r = m_pending;
        m_pending.clear();
        if (r.size() < qMax(count, 2)) r.resize(qMax(count, 2), '\0');
        return r;
    }
    // A reply the card has without a send of ours.
    void Arrive(const QByteArray& reply) { m_pending = reply; m_countdown = 0; }
    void MoveMotor(quint8 channel, qint32 steps, quint8 direction) override {
        Moves.push_back(B({channel, steps / 256, steps % 256, direction}));
        m_pending = B({HubCommandSet::MOVEMONO});
        m_countdown = ReadsBeforeReply;
    }
    std::vector<QByteArray> Moves;

    std::function<QByteArray(const QByteArray&)> Respond = HubEcho;
    // Runs at every read, before its answer.
    std::function<void()> OnRead;
    int ReadsBeforeReply = 2;
    int StaleReplies = 0;
    int Reads = 0;
    std::vector<QByteArray> Sent;

private:
    QByteArray m_pending;
    int m_countdown = 0;
};

using TestSettings::Save;

class HubLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Open()) << peer.LastError().toStdString();
        ASSERT_TRUE(Serial::WriteSerialComm(AppPaths::Registry(), {{5, peer.SlavePath()}}));
        com.SetResolver(Serial::CommControl::RegistryResolver(AppPaths::Registry()));
        ASSERT_TRUE(com.SetCommPort(5));
        MakeHub(false);
    }
    void MakeHub(bool usb) {
        hub = std::make_unique<CKVHub>(CKVHub::Surroundings{&com, &ports, &pic, &host});
        hub->SetHubIsUSB(usb);
        hub->ReadLinkSettings();
    }
    std::vector<QByteArray> FramesAfter(const std::function<void()>& call) {
        const size_t before = device.Frames.size();
        call();
        QTest::qWait(20);
        return {device.Frames.begin() + static_cast<long>(before), device.Frames.end()};
    }
    size_t Boxes(const QString& title) const {
        size_t n = 0;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox && a.Title == title) ++n;
        return n;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    Serial::PtyPeer peer;
    ScriptedHub device{peer};
    Serial::CommControl com;
    OpeningPorts ports;
    ScriptedPicChannel pic;
    RecordingHubHost host;
    std::unique_ptr<CKVHub> hub;
};

} // namespace HubTest
