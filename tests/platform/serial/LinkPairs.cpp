/*
 * Builds the program and device ends of one test line for each transport, plays a scripted device
 * on a device end, and runs the event loop until a test's condition holds. For pty transports the
 * peer opens first, and its slave path is where the program end opens, as a TtyLink or a
 * SerialPortLink. A ScriptedDevice gathers bytes on each ReadyRead, then sends its chunks through
 * a chain of timers.
 */
#include "LinkPairs.h"
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

namespace SerialTest {

std::string TransportName(Transport t) {
    switch (t) {
    case Transport::Loopback: return "Loopback";
    case Transport::PtyTty: return "PtyTty";
    case Transport::PtySerialPort: return "PtySerialPort";
    }
    return "?";
}

// On failure the pair comes back with Program empty and the reason in *error.
LinkPair MakeLinkPair(Transport t, QString* error) {
    LinkPair pair;
    if (t == Transport::Loopback) {
        auto [a, b] = Serial::LoopbackLink::MakePair();
        a->Open();
        b->Open();
        pair.Program = std::move(a);
        pair.Device = std::move(b);
        return pair;
    }
    auto peer = std::make_unique<Serial::PtyPeer>();
    if (!peer->Open()) {
        *error = peer->LastError();
        return pair;
    }
    pair.SlavePath = peer->SlavePath();
    std::unique_ptr<Serial::ByteLink> program;
    if (t == Transport::PtyTty) program = std::make_unique<Serial::TtyLink>(pair.SlavePath);
    else program = std::make_unique<Serial::SerialPortLink>(pair.SlavePath);
    if (!program->Open()) {
        *error = program->LastError();
        return pair;
    }
    pair.Program = std::move(program);
    pair.Device = std::move(peer);
    return pair;
}

ScriptedDevice::ScriptedDevice(Serial::ByteLink& link, int trigger, Chunks chunks)
    : m_link(link), m_trigger(trigger), m_chunks(std::move(chunks)) {
    connect(&m_link, &Serial::ByteLink::ReadyRead, this, [this] { OnData(); });
    // A trigger of 0 starts the script at once, before any byte arrives.
    if (m_trigger == 0) {
        m_started = true;
        SendFrom(0);
    }
}

void ScriptedDevice::OnData() {
    m_received += m_link.Read();
    // m_started keeps the script to one run, while later bytes still add to m_received.
    if (!m_started && m_received.size() >= m_trigger) {
        m_started = true;
        SendFrom(0);
    }
}

void ScriptedDevice::SendFrom(qsizetype index) {
    if (index >= m_chunks.size()) return;
    // Each chunk's timer is set only after the previous write, so delays add up: 10 then 20 writes
    // at about 10 and 30 ms. With this as the context, destroying the device drops its pending
    // sends.
    QTimer::singleShot(m_chunks[index].first, this, [this, index] {
        m_link.Write(m_chunks[index].second);
        SendFrom(index + 1);
    });
}

bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs) {
    return QTest::qWaitFor(predicate, timeoutMs);
}

} // namespace SerialTest
