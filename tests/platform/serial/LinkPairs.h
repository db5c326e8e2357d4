#pragma once
// The program's end and the device's end of one line, over each transport the tests cover.
#include "ByteLink.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace SerialTest {

enum class Transport { Loopback, PtyTty, PtySerialPort };
std::string TransportName(Transport t);
inline void PrintTo(Transport t, std::ostream* os) { *os << TransportName(t); }

struct LinkPair {
    // The device end outlives the program's: a pty number freed while the program's serial
    // port still holds its lock could be handed to another process that then cannot lock it.
    std::unique_ptr<Serial::ByteLink> Device;
    std::unique_ptr<Serial::ByteLink> Program;
    QString SlavePath;   // pty transports only
};

// Both ends open; Program empty (and the reason in *error) when the transport could not start.
LinkPair MakeLinkPair(Transport t, QString* error);

// A test run once per transport, with both ends of a line open.
class LinkPairTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        QString error;
        m_pair = MakeLinkPair(GetParam(), &error);
        ASSERT_TRUE(m_pair.Program) << error.toStdString();
    }
    LinkPair m_pair;
};

// A scripted device: once it has received `trigger` bytes it records them and sends each
// chunk after its delay (measured from the previous chunk).
class ScriptedDevice : public QObject {
public:
    using Chunks = QList<QPair<int, QByteArray>>;
    ScriptedDevice(Serial::ByteLink& link, int trigger, Chunks chunks);
    QByteArray Received() const { return m_received; }

private:
    void OnData();
    void SendFrom(qsizetype index);
    Serial::ByteLink& m_link;
    int m_trigger;
    Chunks m_chunks;
    QByteArray m_received;
    bool m_started = false;
};

// Runs the event loop until predicate() or timeoutMs passes; true when predicate held.
bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs = 2000);

} // namespace SerialTest
