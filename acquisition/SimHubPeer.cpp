/*
 * Cuts the bytes a link delivers into hub frames, hands each frame to the model and writes the
 * reply back, either at once or when a single-shot reply timer fires. OnReadyRead appends bytes
 * and restarts the inter-byte timer, then Process frames bytes for as long as no reply is
 * outstanding. The reply timer's handler writes the held reply and calls Process again for the
 * bytes that waited. The busy flag is the state they share: it keeps replies in order and holds
 * back both framing and the partial-frame drop.
 */
#include "SimHubPeer.h"
#include "HubCommandSet.h"
#include "SimHubModel.h"
#include "SimJournal.h"

SimHubPeer::SimHubPeer(SimHubModel& model, Serial::ByteLink& link, QObject* parent)
    : QObject(parent), m_model(model), m_link(&link) {
    m_interByte.setSingleShot(true);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_interByte, &QTimer::timeout, this, &SimHubPeer::OnInterByteTimeout);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        m_busy = false;
        if (!m_link) return;
        m_link->Write(m_reply);
        ++m_answered;
        emit FrameAnswered(m_replyFrame, m_reply);
        Process();
    });
    connect(&link, &Serial::ByteLink::ReadyRead, this, &SimHubPeer::OnReadyRead);
    // Bytes that arrived before the connection was made raised a ReadyRead that nobody saw, so
    // they are read here.
    if (link.BytesAvailable() > 0) OnReadyRead();
}

SimHubPeer::~SimHubPeer() = default;

void SimHubPeer::OnReadyRead() {
    if (!m_link) return;
    const QByteArray bytes = m_link->Read();
    if (bytes.isEmpty()) return;
    m_pending += bytes;
    // The inter-byte time-out counts from the last byte that arrived.
    m_interByte.start(m_interByteMs);
    Process();
}

void SimHubPeer::Process() {
    while (!m_busy && !m_pending.isEmpty()) {
        const qint32 length = HubCommandSet::FrameLength(m_pending, m_model.FirmwareMajor());
        // A negative length means the first byte is no opcode the command set knows for this
        // firmware.
        if (length < 0) {
            const quint8 opcode = static_cast<quint8>(m_pending.at(0));
            m_model.Answer(m_pending.left(1));   // recorded as unknown, not answered
            m_pending.remove(0, 1);
            ++m_unknownDropped;
            Note(QStringLiteral("SimHubPeer: unknown opcode %1 dropped").arg(opcode));
            continue;
        }
        // A zero length, like a buffer shorter than the frame, leaves the bytes for later; the
        // inter-byte timer drops them if nothing more comes.
        if (length == 0 || m_pending.size() < length) break;   // the rest is still coming
        const QByteArray frame = m_pending.left(length);
        m_pending.remove(0, length);
        const SimHubModel::Reply reply = m_model.Answer(frame);
        // A reply with no delay, as with a delay scale of 0, is written in the same pass, so one
        // call can answer several queued frames.
        if (reply.DelayMs <= 0) {
            if (m_link) m_link->Write(reply.Bytes);
            ++m_answered;
            emit FrameAnswered(frame, reply.Bytes);
            continue;
        }
        // Only one delayed reply is held at a time; the loop stops here until the timer's handler
        // clears the busy flag and calls Process.
        m_busy = true;
        m_replyFrame = frame;
        m_reply = reply.Bytes;
        m_replyTimer.start(reply.DelayMs);
    }
    if (m_busy) return;
    if (m_pending.isEmpty()) m_interByte.stop();
    else if (!m_interByte.isActive()) m_interByte.start(m_interByteMs);   // back from a reply
}

void SimHubPeer::OnInterByteTimeout() {
    // While a reply is being worked out the bytes behind it wait their turn: their time-out
    // starts again when the peer comes back to them.
    if (m_busy) return;
    if (m_pending.isEmpty()) return;
    QStringList codes;
    for (char c : m_pending) codes << QString::number(static_cast<quint8>(c));
    Note(QStringLiteral("SimHubPeer: partial frame dropped after %1 ms: %2").arg(m_interByteMs).arg(codes.join(QLatin1Char(','))));
    m_pending.clear();
    ++m_partialDropped;
}

void SimHubPeer::Note(const QString& text) {
    Sim::Journal(m_notes, text);
    emit Noted(text);
}
