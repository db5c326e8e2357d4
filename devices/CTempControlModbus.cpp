/*
 * Builds and checks the controller's Modbus RTU frames as plain byte arrays, with no I/O and no
 * state.
 */
#include "CTempControlModbus.h"
#include <cmath>

namespace ModbusRtu {

quint16 Crc16(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        // Shifts out one bit at a time, XOR-ing the reflected polynomial whenever the dropped bit
        // was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

QByteArray WithCrc(const QByteArray& bytes) {
    const quint16 crc = Crc16(bytes);
    QByteArray out = bytes;
    // The CRC goes on the wire low byte first.
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

bool CrcValid(const QByteArray& frame) {
    // A frame needs at least one byte before its 2-byte CRC.
    if (frame.size() < 3) return false;
    return WithCrc(frame.left(frame.size() - 2)) == frame;
}

namespace {
QByteArray Frame(quint8 address, quint8 function, quint16 a, quint16 b) {
    QByteArray f;
    f.append(static_cast<char>(address));
    f.append(static_cast<char>(function));
    // Register and value (or count) go big-endian, so a read of register 2 is 01 03 00 02 00 01
    // plus the CRC.
    f.append(static_cast<char>(a >> 8));
    f.append(static_cast<char>(a & 0xFF));
    f.append(static_cast<char>(b >> 8));
    f.append(static_cast<char>(b & 0xFF));
    return WithCrc(f);
}
} // namespace

QByteArray ReadRegister(quint8 address, quint16 reg) { return Frame(address, ReadHoldingRegisters, reg, 1); }

QByteArray WriteRegister(quint8 address, quint16 reg, quint16 value) {
    return Frame(address, WriteSingleRegister, reg, value);
}

quint16 SetPointValue(float celsius) {
    // nearbyint rounds halves to even under the default rounding mode; -0 becomes 0.
    const double whole = std::nearbyint(static_cast<double>(celsius));
    const qint32 v = static_cast<qint32>(whole);
    // A negative whole value wraps to two's complement, so -10 becomes 0xFFF6.
    return static_cast<quint16>(static_cast<qint16>(v));
}

Reply CheckReply(const QByteArray& request, const QByteArray& reply) {
    Reply r;
    // The address and CRC are checked first, so a garbled reply never counts as an exception.
    if (request.size() < 2 || reply.size() < 2) return r;
    const quint8 address = static_cast<quint8>(request.at(0));
    const quint8 function = static_cast<quint8>(request.at(1));
    if (static_cast<quint8>(reply.at(0)) != address || !CrcValid(reply)) return r;
    const quint8 replyFunction = static_cast<quint8>(reply.at(1));
    // An exception is recognised only when it is exactly 5 bytes and its function code has 0x80
    // added.
    if (reply.size() == ExceptionReplyLength && replyFunction == (function | ExceptionFlag)) {
        r.Kind = ReplyKind::Exception;
        r.ExceptionCode = static_cast<quint8>(reply.at(2));
        return r;
    }
    if (replyFunction != function) return r;
    if (function == ReadHoldingRegisters) {
        // The byte count must be 2, meaning one register.
        if (reply.size() != ReadReplyLength || static_cast<quint8>(reply.at(2)) != 2) return r;
        r.Value = static_cast<qint16>((static_cast<quint8>(reply.at(3)) << 8) | static_cast<quint8>(reply.at(4)));
        r.Kind = ReplyKind::Valid;
        return r;
    }
    if (function == WriteSingleRegister) {
        // A write reply must be byte for byte the request. Other function codes stay Invalid.
        if (reply != request) return r;
        r.Value = static_cast<qint16>((static_cast<quint8>(reply.at(4)) << 8) | static_cast<quint8>(reply.at(5)));
        r.Kind = ReplyKind::Valid;
    }
    return r;
}

} // namespace ModbusRtu
