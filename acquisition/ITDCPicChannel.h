#pragma once
// The hub TDC card's command channel to the hub's controller, as the hub link uses it when the
// hub is reached over USB: one command with its data bytes goes out, and the reply is read back
// when it has arrived. The card's server answers a read before the reply is there with 153 in
// element 1, so the link keeps reading (yielding meanwhile) until it gets a real reply.
#include <QByteArray>
#include <QtGlobal>

class ITDCPicChannel {
public:
    // Element 1 of a read that found no reply yet.
    static constexpr quint8 NoReplyYet = 153;

    virtual ~ITDCPicChannel() = default;
    // Sends the command byte and its data bytes (the command's parameters).
    virtual void TDCSendPICstring(quint8 command, const QByteArray& data) = 0;
    // At least max(count, 2) bytes: the reply from element 0, or NoReplyYet in element 1.
    virtual QByteArray TDCReadPICreply(qint32 count) = 0;
    // Starts a motor on the hub's own board (the card's server's MoveMotor): its MOVEMONO echo
    // comes back as a reply, without opcode 44 being sent on this channel.
    virtual void MoveMotor(quint8 channel, qint32 steps, quint8 direction) = 0;
};
