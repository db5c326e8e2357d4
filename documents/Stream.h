#pragma once
// One open stream of a compound file, and the value and array encodings every data file of
// the program is written in. No type tag is stored: a reader asks for the type that was
// written. Numbers are little-endian; a String is a Long count of UTF-16 code units followed by
// the UTF-16LE text; an array is a Long first index, a Long last index and the elements.
#include "VBSTATSTG.h"
#include "VbArray.h"
#include <QDateTime>
#include <QMetaType>
#include <QVariant>
#include <memory>

namespace Cfb { class File; class Stream; }

// Type codes of values (ReadData takes one).
enum VbVarType : qint32 {
    vbEmpty = 0, vbNull = 1, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5, vbCurrency = 6,
    vbDate = 7, vbString = 8, vbObject = 9, vbError = 10, vbBoolean = 11, vbVariant = 12,
    vbDataObject = 13, vbDecimal = 14, vbByte = 17, vbArray = 8192
};

// Currency: a fixed-point number with four decimals, held as the value times 10000.
struct VbCurrency {
    qint64 Scaled = 0;
    // Rounds to four decimals, halves to even; beyond the range raises error 6 (overflow).
    static VbCurrency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    bool operator==(const VbCurrency& o) const { return Scaled == o.Scaled; }
};

// Date: days since 30 December 1899, the fraction the time of day. A negative value counts the
// days backwards while the fraction still runs forward (-1.25 is 29 December 1899, 06:00).
// No time zone: it is the local clock reading.
struct VbDate {
    double Value = 0;
    static VbDate FromDateTime(const QDateTime& t); // its local date and time, to the millisecond
    // Local time, rounded to the millisecond; invalid outside the years 100 to 9999.
    QDateTime ToDateTime() const;
    bool operator==(const VbDate& o) const { return Value == o.Value; }
};

// Boolean element of a Boolean array: 16 bits, 0 False and -1 True (any nonzero value reads as
// True; the stored value is kept as it is).
struct VbBool {
    qint16 Value = 0;
    VbBool() = default;
    VbBool(bool b) : Value(b ? qint16(-1) : qint16(0)) {}
    operator bool() const { return Value != 0; }
};

static_assert(sizeof(VbCurrency) == 8 && sizeof(VbDate) == 8 && sizeof(VbBool) == 2);

Q_DECLARE_METATYPE(VbCurrency)
Q_DECLARE_METATYPE(VbDate)

// The platform's stream object: the engine's handle and a seek pointer. A clone shares the
// handle and has its own pointer. It keeps the file open while it lives.
struct StreamObject {
    std::shared_ptr<Cfb::File> File;
    std::shared_ptr<Cfb::Stream> Handle;
    quint64 Position = 0;
    quint32 Mode = 0;
};

class Stream {
public:
    Stream() = default;
    // Binds the wrapper to an open stream (done by Storage when it returns one).
    void Bind(std::shared_ptr<StreamObject> object);
    bool IsBound() const { return static_cast<bool>(m_obj); }
    // The member `Stream` of the text (a member cannot carry its class's name in C++).
    std::shared_ptr<StreamObject> PlatformStream() const { return m_obj; }

    // Members in slot order. Every member of an unbound stream raises error 91.
    std::shared_ptr<Stream> Clone();
    void Commit(qint32 flags);
    // Copies bufLen bytes (fewer at the end of this stream) from this stream's position to the
    // target's position, moving both; returns the bytes written. Raises 0x80040000 when the
    // bytes read and written differ.
    quint64 CopyTo(const std::shared_ptr<StreamObject>& strm, quint64 bufLen);
    quint64 CopyTo(Stream& target, quint64 bufLen) { return CopyTo(target.PlatformStream(), bufLen); }
    void Revert();
    void SetSize(quint64 newSize);

    // Each reads one array (first index, last index, elements) from the position. A damaged
    // header (last below first - 1) raises 9; elements beyond the stream's end raise 62.
    VbArray<quint8> ReadBufByte();
    VbArray<qint32> ReadBufLong();
    VbArray<qint16> ReadBufInt();
    VbArray<float> ReadBufSng();
    VbArray<double> ReadBufDbl();
    VbArray<VbBool> ReadBufBool();
    VbArray<VbCurrency> ReadBufCurrency();
    VbArray<VbDate> ReadBufDate();

    // One value of the given type: qint16, qint32, float, double, VbCurrency, VbDate, QString,
    // bool; Byte and every other type give an empty QVariant. A value (or a text) that the
    // rest of the stream does not hold whole raises 62 (input past end of file).
    QVariant ReadData(qint32 vType);
    quint64 SSeek(quint64 newPos);
    VBSTATSTG Stat();
    // How many reads this process made from streams' contents; a writer that must not read back
    // what it wrote is checked by this.
    static quint64 ReadsMade();

    // Each writes one array and returns the bytes of its elements (header not counted).
    // WriteBufSng raises errors; the others skip what fails and return 0 when the elements were
    // not written. An array never dimensioned writes nothing (WriteBufSng raises 9).
    qint32 WriteBufByte(const VbArray<quint8>& buf);
    qint32 WriteBufLong(const VbArray<qint32>& buf);
    qint32 WriteBufInt(const VbArray<qint16>& buf);
    qint32 WriteBufSng(const VbArray<float>& buf);
    qint32 WriteBufDbl(const VbArray<double>& buf);
    qint32 WriteBufBool(const VbArray<VbBool>& buf);
    qint32 WriteBufCurrency(const VbArray<VbCurrency>& buf);
    qint32 WriteBufDate(const VbArray<VbDate>& buf);

    // One value in the encoding of its own type: qint16 Integer, qint32 Long, float Single,
    // double Double, VbCurrency Currency, VbDate or QDateTime Date, QString String, bool Boolean,
    // quint8 Byte. Returns the bytes of the value part (2n for a text); any other type writes
    // nothing; failures are swallowed and give 0.
    qint32 WriteData(const QVariant& buf);

private:
    StreamObject& Obj(const char* member) const;
    bool WriteRaw(const void* p, size_t n);
    size_t ReadRaw(void* p, size_t n, const char* member);
    template <typename T> VbArray<T> ReadBuf(const char* member);
    template <typename T> qint32 WriteBuf(const VbArray<T>& buf, bool raise, const char* member);

    std::shared_ptr<StreamObject> m_obj;
    VBSTATSTG m_stat;
};
