#pragma once
// The hub TDC card's command channel served by the simulated hub: a command sent through the
// card reaches the hub model, and its reply can be read once the hub's delay has passed on
// the monotonic clock (platform/clock/Clock.h, so tests step it); a read before then gets NoReplyYet in
// element 1. Replies wait in order until read, as stale replies do in the card.
//
// The card's controller keeps the display texts itself: PRINT travels as (34, message code, 0)
// and the controller prints the fixed text of that code; CLEAR1 travels as (49, 0).
#include "ITDCPicChannel.h"
#include <QByteArray>
#include <QString>
#include <deque>
#include <vector>

class SimHubModel;

class SimTDCPicChannel : public ITDCPicChannel {
public:
    struct Sent {
        quint8 Command;
        QByteArray Data;
    };

    // The texts the controller prints for message codes 0-4.
    static constexpr int DisplayTextCount = 5;
    // What follows "Nexaport v" and the firmware version in the shutdown notice (code 4).

    explicit SimTDCPicChannel(SimHubModel& model);

    // The text the controller prints for a message code, empty for an unknown code. Code 4 is
    // the shutdown notice with the hub's firmware version in it.
    QString DisplayText(int code) const;

    void TDCSendPICstring(quint8 command, const QByteArray& data) override;
    QByteArray TDCReadPICreply(qint32 count) override;

    // The card's own motor start (its server's MoveMotor): the hub moves and its MOVEMONO echo
    // arrives later, without the link sending opcode 44.
    void MoveMotor(quint8 channel, qint32 steps, quint8 direction) override;

    // A reply left over from before (a command the link gave up on): waits to be read now.
    void QueueStaleReply(const QByteArray& reply);

    const std::vector<Sent>& Sends() const { return m_sent; }
    qint32 Reads() const { return m_reads; }
    qint32 RepliesWaiting() const { return static_cast<qint32>(m_replies.size()); }
    void ClearRecords() { m_sent.clear(); m_reads = 0; }

private:
    struct Waiting {
        QByteArray Bytes;
        qint64 ReadyNs;
    };
    void Forward(const QByteArray& frame);

    SimHubModel& m_model;
    std::deque<Waiting> m_replies;
    std::vector<Sent> m_sent;
    qint32 m_reads = 0;
};
