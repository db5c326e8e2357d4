/*
 * Simulates the card's command channel to the hub by handing each command frame to the hub model
 * and queuing the reply it returns. Each queued reply is stamped with the monotonic time it
 * becomes readable. TDCReadPICreply releases replies strictly first in, first out, and only once
 * the front one's time has come. Sends and reads are recorded for tests until ClearRecords.
 */
#include "SimTDCPicChannel.h"
#include "Clock.h"
#include "HubCommandSet.h"
#include "SimHubModel.h"


SimTDCPicChannel::SimTDCPicChannel(SimHubModel& model) : m_model(model) {}

QString SimTDCPicChannel::DisplayText(int code) const {
    return HubCommandSet::ControllerText(code, m_model.FirmwareVersion());
}

void SimTDCPicChannel::TDCSendPICstring(quint8 command, const QByteArray& data) {
    m_sent.push_back({command, data});
    QByteArray frame(1, static_cast<char>(command));
    if (command == HubCommandSet::PRINT) {
        // With no data byte the code is -1, which has no text, so PRINT then sends nothing.
        // Otherwise the frame is the opcode, one length byte, and the text cut to 40 Latin-1
        // characters.
        const QByteArray text = DisplayText(data.isEmpty() ? -1 : static_cast<quint8>(data.at(0))).toLatin1().left(40);
        if (text.isEmpty()) return;   // no text of that code: the controller prints nothing
        frame.append(static_cast<char>(text.size()));
        frame.append(text);
    } else if (command == HubCommandSet::CLEAR1) {
        // The card sends CLEAR1 with a data byte the hub's own command does not take.
    } else {
        frame.append(data);
    }
    Forward(frame);
}

void SimTDCPicChannel::MoveMotor(quint8 channel, qint32 steps, quint8 direction) {
    QByteArray frame(1, static_cast<char>(HubCommandSet::MOVEMONO));
    frame.append(static_cast<char>(channel));
    frame.append(HubCommandSet::Count16(steps));
    frame.append(static_cast<char>(direction));
    Forward(frame);
}

void SimTDCPicChannel::QueueStaleReply(const QByteArray& reply) {
    // A stale reply is stamped with the present time, so the next read can take it at once.
    m_replies.push_back({reply, Clock::Current().MonotonicNs()});
}

void SimTDCPicChannel::Forward(const QByteArray& frame) {
    const SimHubModel::Reply reply = m_model.Answer(frame);
    if (reply.Bytes.isEmpty()) return;   // a silent hub: reads go on reporting no reply
    // A delay of 50 ms makes the reply readable 50,000,000 ns after now.
    m_replies.push_back({reply.Bytes, Clock::Current().MonotonicNs() + qint64(reply.DelayMs) * 1000000});
}

QByteArray SimTDCPicChannel::TDCReadPICreply(qint32 count) {
    ++m_reads;
    // The size is at least 2, so element 1 can always hold NoReplyYet.
    const qint32 size = std::max(count, 2);
    // Only the front is checked. A reply ready now still waits behind an earlier one whose delay
    // has not passed.
    if (m_replies.empty() || m_replies.front().ReadyNs > Clock::Current().MonotonicNs()) {
        QByteArray none(size, '\0');
        none[1] = static_cast<char>(NoReplyYet);
        return none;
    }
    QByteArray out = m_replies.front().Bytes;
    m_replies.pop_front();
    // Short replies are padded with zeros to the size asked for; longer ones come back whole.
    if (out.size() < size) out.append(QByteArray(size - out.size(), '\0'));
    return out;
}
