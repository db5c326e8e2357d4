// The serial-peer simulators (the hub, the temperature controllers) are polled for as long as
// the program runs: each keeps only its newest frames, in order, as the simulated libraries'
// journals do.
#include "ByteLink.h"
#include "SimHubModel.h"
#include "SimJournal.h"
#include "SimTempControl.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

QByteArray PeerFrameBytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v & 0xFF));
    return out;
}

// Frame i of a session, each one different, so the kept ones show which were kept.
QByteArray HubFrameNumbered(int i) {
    // 37 is no opcode of the hub's: it is recorded among the unknown ones too.
    return PeerFrameBytes({37, i >> 16, i >> 8, i});
}
QByteArray ModbusFrameNumbered(int i) { return PeerFrameBytes({1, 3, i >> 24, i >> 16, i >> 8, i, 0, 0}); }
QByteArray CryostatFrameNumbered(int i) { return "R" + QByteArray::number(i) + "\r"; }

// The peer on one end of an in-process line; the program's end writes the frames one by one.
class PeerFramesLine {
public:
    PeerFramesLine() {
        auto [program, device] = Serial::LoopbackLink::MakePair();
        m_program = std::move(program);
        m_device = std::move(device);
        m_program->Open();
        m_device->Open();
    }
    Serial::ByteLink& Device() { return *m_device; }
    void Send(int frames, QByteArray (*frame)(int)) {
        for (int i = 0; i < frames; ++i) {
            m_program->Write(frame(i));
            if (i % 256 == 255) QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::sendPostedEvents();
    }

private:
    std::unique_ptr<Serial::LoopbackLink> m_program, m_device;
};

struct PeerFramesCase {
    const char* Name;
    QByteArray (*Frame)(int);
    // Runs a session of that many frames; gives the frames the peer kept, and (the hub) the
    // unknown opcodes it kept.
    std::function<std::vector<QByteArray>(int, std::vector<quint8>*)> Session;
};
void PrintTo(const PeerFramesCase& c, std::ostream* os) { *os << c.Name; }

const PeerFramesCase kPeerFrameCases[] = {
    {"hub", HubFrameNumbered,
     [](int n, std::vector<quint8>* unknown) {
         SimHubModel hub;
         for (int i = 0; i < n; ++i) hub.Answer(HubFrameNumbered(i));
         *unknown = hub.UnknownOpcodes();
         return hub.Frames();
     }},
    {"8100TW (Modbus)", ModbusFrameNumbered,
     [](int n, std::vector<quint8>*) {
         PeerFramesLine line;
         SimTempModel model;
         SimTempPeer peer(model, line.Device());
         line.Send(n, ModbusFrameNumbered);
         return peer.Frames;
     }},
    {"cryostat (text)", CryostatFrameNumbered,
     [](int n, std::vector<quint8>*) {
         PeerFramesLine line;
         SimTempModel model;
         SimTextTempPeer peer(SimTextTempPeer::Kind::Cryostat, model, line.Device());
         line.Send(n, CryostatFrameNumbered);
         return peer.Frames;
     }},
};

class SimPeerFrames : public ::testing::TestWithParam<PeerFramesCase> {};

TEST_P(SimPeerFrames, ALongSessionKeepsOnlyTheNewestFramesInOrder) {
    const int n = static_cast<int>(5 * Sim::JournalEntries);
    std::vector<quint8> unknown;
    const std::vector<QByteArray> kept = GetParam().Session(n, &unknown);
    const qsizetype size = static_cast<qsizetype>(kept.size());
    ASSERT_GE(size, Sim::JournalEntries);
    ASSERT_LT(size, Sim::JournalEntries + Sim::JournalEntries / 4);
    // The last frames of the session, none missing and none out of order.
    for (qsizetype k = 0; k < size; ++k) ASSERT_EQ(kept[static_cast<size_t>(k)], GetParam().Frame(int(n - size + k))) << k;
    if (GetParam().Frame == HubFrameNumbered) {
        EXPECT_GE(static_cast<qsizetype>(unknown.size()), Sim::JournalEntries);
        EXPECT_LT(static_cast<qsizetype>(unknown.size()), Sim::JournalEntries + Sim::JournalEntries / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, SimPeerFrames, ::testing::ValuesIn(kPeerFrameCases));

} // namespace
