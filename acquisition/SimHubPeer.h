#pragma once
// Serves the simulated hub on the device end of a byte link: a pty the program opens as its
// serial port (the simulator program), or a loopback end (tests). Bytes are collected and cut
// into frames with the command set's frame lengths; each frame is answered after the hub's
// delay, one at a time, and bytes that arrive meanwhile wait their turn. A frame that stops
// arriving part-way is dropped after the inter-byte time-out, and a byte that is no opcode is
// dropped at once, so the next command is understood again.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class SimHubModel;
#include "ByteLink.h"

class SimHubPeer : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultInterByteTimeoutMs = 100;

    SimHubPeer(SimHubModel& model, Serial::ByteLink& link, QObject* parent = nullptr);
    ~SimHubPeer() override;

    void SetInterByteTimeoutMs(int ms) { m_interByteMs = ms; }
    int FramesAnswered() const { return m_answered; }
    int PartialFramesDropped() const { return m_partialDropped; }
    int UnknownBytesDropped() const { return m_unknownDropped; }
    // Bytes received and not yet framed or answered.
    QByteArray Pending() const { return m_pending; }
    // What the peer noticed (dropped frames and bytes), oldest first.
    const QStringList& Notes() const { return m_notes; }

signals:
    // A frame arrived and was answered (an empty reply: the hub stayed silent).
    void FrameAnswered(const QByteArray& frame, const QByteArray& reply);
    void Noted(const QString& text);

private:
    void OnReadyRead();
    void Process();
    void OnInterByteTimeout();
    void Note(const QString& text);

    SimHubModel& m_model;
    QPointer<Serial::ByteLink> m_link;   // the line may go before the peer
    QByteArray m_pending;
    QTimer m_interByte;
    QTimer m_replyTimer;
    QByteArray m_replyFrame;
    QByteArray m_reply;
    bool m_busy = false;
    int m_interByteMs = DefaultInterByteTimeoutMs;
    int m_answered = 0;
    int m_partialDropped = 0;
    int m_unknownDropped = 0;
    QStringList m_notes;
};
