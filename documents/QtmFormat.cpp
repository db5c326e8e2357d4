/*
 * Reads and writes the QTM block layout described in the header. Parse checks the framing, joins
 * the block payloads, and only then reads the 48-byte header and the channel values from the
 * joined payload. Encode works the other way: it builds the whole payload first and then cuts it
 * into blocks. The two functions share only the marker bytes and sizes below, and neither one
 * touches files.
 */
#include "QtmFormat.h"
#include <QtEndian>

namespace QtmFormat {

namespace {

constexpr quint8 kQtmStart = 0x4B;
constexpr quint8 kQtmEnd = 0x82;
constexpr quint8 kQtmFullBlock = 0x81;
constexpr int kQtmBlockPayload = 128;
// The header is IDM's eight 16-bit values (16 bytes) followed by RDM's eight floats (32 bytes).
constexpr int kQtmHeaderBytes = 48;

void QtmPutFloat(QByteArray& out, float v) {
    char le[4];
    qToLittleEndian(v, le);
    out.append(le, 4);
}

} // namespace

Parsed Parse(const QByteArray& file, bool withWeights, Contents& out) {
    const qsizetype size = file.size();
    const auto byteAt = [&](qsizetype i) { return static_cast<quint8>(file.at(i)); };
    // Four bytes is the smallest framed file: the start byte, an empty last block's two length
    // bytes, and the end byte.
    if (size < 4 || byteAt(0) != kQtmStart || byteAt(size - 1) != kQtmEnd) return Parsed::BadFormat;
    // Walk the blocks, joining their payloads.
    QByteArray payload;
    qsizetype pos = 1;
    for (;;) {
        // Reaching the final byte without meeting a last block means the chain ran out.
        if (pos >= size - 1) return Parsed::BadFormat;
        const quint8 open = byteAt(pos);
        if (open == kQtmFullBlock) {
            const qsizetype close = pos + 1 + kQtmBlockPayload;
            // The closing 0x81 must lie before the final byte, so a full block can never end the
            // chain.
            if (close >= size - 1 || byteAt(close) != kQtmFullBlock) return Parsed::BadFormat;
            payload.append(file.constData() + pos + 1, kQtmBlockPayload);
            pos = close + 1;
            continue;
        }
        // The last block: its length again right before the final byte, and nothing after it.
        if (open > kQtmBlockPayload) return Parsed::BadFormat;
        const qsizetype close = pos + 1 + open;
        // Example: 10 channels give an 88-byte payload. The block opens at 1, so close = 1 + 1 +
        // 88 = 90, and the file is 92 bytes long, which makes close size - 2.
        if (close != size - 2 || byteAt(close) != open) return Parsed::BadFormat;
        payload.append(file.constData() + pos + 1, open);
        break;
    }

    // The header against what the payload holds.
    if (payload.size() < kQtmHeaderBytes) return Parsed::BadHeader;
    Contents c;
    const char* p = payload.constData();
    for (int j = 1; j <= 8; ++j) c.IDM(j) = qFromLittleEndian<qint16>(p + 2 * (j - 1));
    for (int j = 1; j <= 8; ++j) c.RDM(j) = qFromLittleEndian<float>(p + 16 + 4 * (j - 1));
    const qint32 first = c.IDM(7), last = c.IDM(8);
    // Worked in 64 bits so that IDM(8) - IDM(7) + 1 cannot wrap; a reversed range gives fewer than
    // 1 channel and is refused.
    const qint64 channels = qint64(last) - first + 1;
    const bool storedWeights = c.IDM(2) < 0;
    const qint64 available = (payload.size() - kQtmHeaderBytes) / 4;
    // Stored weights follow the data and need a second run of channels floats, so that length is
    // checked only when weights are asked for.
    if (channels < 1 || channels > available || (withWeights && storedWeights && 2 * channels > available))
        return Parsed::BadHeader;

    c.Data = VbArray<float>(first, last);
    const char* values = p + kQtmHeaderBytes;
    for (qint64 k = 0; k < channels; ++k) c.Data(static_cast<qint32>(first + k)) = qFromLittleEndian<float>(values + 4 * k);
    if (withWeights) {
        c.Weights = VbArray<float>(first, last);
        for (qint64 k = 0; k < channels; ++k) {
            const qint32 ch = static_cast<qint32>(first + k);
            // Weight k sits channels floats after value k.
            if (storedWeights) c.Weights(ch) = qFromLittleEndian<float>(values + 4 * (channels + k));
            else if (c.IDM(2) > 0) c.Weights(ch) = 1.0f;
            else c.Weights(ch) = c.Data(ch) >= 1.0f ? 1.0f / c.Data(ch) : 1.0f;
        }
    }
    // out is replaced only here, so on any failure the caller's Contents are left as they were.
    out = std::move(c);
    return Parsed::Ok;
}

QByteArray Encode(const VbArray<qint16>& idm, const VbArray<float>& rdm, const VbArray<float>& data,
                  const VbArray<float>& weights, bool reversed) {
    QByteArray payload;
    for (int j = 1; j <= 8; ++j) {
        char le[2];
        qToLittleEndian(idm(j), le);
        payload.append(le, 2);
    }
    for (int j = 1; j <= 8; ++j) QtmPutFloat(payload, rdm(j));
    const qint32 first = data.LBound(), last = data.UBound();
    // When reversed, the last channel is written first: bounds 1..3 give data(3), data(2),
    // data(1).
    for (qint32 k = 0; k <= last - first; ++k) QtmPutFloat(payload, data(reversed ? last - k : first + k));
    if (idm(2) < 0 && weights.IsDimensioned())
        for (qint32 k = 0; k <= last - first; ++k) QtmPutFloat(payload, weights(reversed ? last - k : first + k));

    // Full blocks while more than a block is left; the rest, 0 to 128 bytes, is the last block
    // (a payload of exactly one block gets an empty last block, as 20 channels always did).
    QByteArray out;
    out.append(char(kQtmStart));
    qsizetype pos = 0;
    const qsizetype total = payload.size();
    do {
        const qsizetype left = total - pos;
        // A payload of exactly 128 bytes (48 header bytes plus 20 channels) goes out as a full
        // block followed by an empty last block. A 128-byte remainder after earlier blocks becomes
        // an ordinary last block with length byte 128.
        if (left > kQtmBlockPayload || (pos == 0 && left == kQtmBlockPayload)) {
            out.append(char(kQtmFullBlock));
            out.append(payload.constData() + pos, kQtmBlockPayload);
            out.append(char(kQtmFullBlock));
            pos += kQtmBlockPayload;
            if (pos == total) {
                // The empty last block: length 0, no bytes, length 0.
                out.append(char(0));
                out.append(char(0));
            }
        } else {
            out.append(char(left));
            out.append(payload.constData() + pos, left);
            out.append(char(left));
            pos = total;
        }
    } while (pos < total);
    out.append(char(kQtmEnd));
    return out;
}

} // namespace QtmFormat
