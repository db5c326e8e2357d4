#pragma once
// The Modbus RTU frames of the 8100TW temperature controller: requests with their CRC, the
// set-point encoding, and the check of a reply against the request it answers. Pure byte
// work, shared by the driver, the simulated controller and the tests.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace ModbusRtu {

inline constexpr quint8 ReadHoldingRegisters = 3;
inline constexpr quint8 WriteSingleRegister = 6;
inline constexpr quint8 ExceptionFlag = 0x80;
inline constexpr qint32 ReadReplyLength = 7;    // address, function, 2, hi, lo, CRC
inline constexpr qint32 WriteReplyLength = 8;   // the echo of the request
inline constexpr qint32 ExceptionReplyLength = 5;

// CRC-16 of Modbus RTU: initial FFFF, reflected polynomial A001, bit by bit.
quint16 Crc16(const QByteArray& bytes);
// The bytes followed by their CRC, low byte first.
QByteArray WithCrc(const QByteArray& bytes);
// True when the last two bytes are the CRC of the ones before them.
bool CrcValid(const QByteArray& frame);

QByteArray ReadRegister(quint8 address, quint16 reg);
QByteArray WriteRegister(quint8 address, quint16 reg, quint16 value);

// The register value of a set point in degrees C: rounded to a whole degree (halves to the
// even neighbour) as a 16-bit two's complement; anything that rounds to 0 (also a target in
// [-0.5, 0)) is 00 00.
quint16 SetPointValue(float celsius);

enum class ReplyKind { Valid, Exception, Invalid };

struct Reply {
    ReplyKind Kind = ReplyKind::Invalid;
    qint16 Value = 0;            // a read reply's register (signed)
    quint8 ExceptionCode = 0;    // an exception reply's code
};

// Checks a reply against its request: the address, the function code and the CRC, the length
// the function gives (7 for a read, the echo of 8 for a write that must equal the request);
// an exception reply is 5 bytes with the function code plus 80 hex and a valid CRC.
Reply CheckReply(const QByteArray& request, const QByteArray& reply);

} // namespace ModbusRtu
