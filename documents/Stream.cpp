#include "Stream.h"
#include "MStorage.h"
#include "CfbFile.h"
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the stored encodings are little-endian and written straight from memory");

namespace {

QString StreamSrc(const char* member) { return QStringLiteral("Stream.") + QLatin1String(member); }

[[noreturn]] void Raise(qint32 number, const char* member, const char* text) {
    throw AppError(number, StreamSrc(member), QString::fromLatin1(text));
}

const QDate kDateZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

} // namespace

// ---- value types -------------------------------------------------------------------------

VbCurrency VbCurrency::FromDouble(double value) {
    // Rounded from the value's 15-digit decimal form, halves to even, so that 0.00015 gives
    // 0.0002 although its binary value lies just below the half.
    auto overflow = [] { throw AppError(VbErr::Overflow, QStringLiteral("Kestrova"), QStringLiteral("Overflow")); };
    if (!std::isfinite(value)) overflow();
    if (value == 0) return VbCurrency{0};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value)); // d.dddddddddddddde+XX
    qint64 digits = buf[0] - '0';
    for (int i = 2; i < 16; ++i) digits = digits * 10 + (buf[i] - '0');
    const int exponent = std::atoi(buf + 17);
    const int shift = exponent + 4 - 14; // scaled = digits * 10^shift
    __int128 scaled;
    if (shift >= 0) {
        if (shift > 6) overflow();
        scaled = digits;
        for (int i = 0; i < shift; ++i) scaled *= 10;
    } else if (shift < -18) {
        scaled = 0;
    } else {
        qint64 div = 1;
        for (int i = 0; i < -shift; ++i) div *= 10;
        const qint64 q = digits / div, rem = digits % div;
        scaled = q + ((rem * 2 > div || (rem * 2 == div && (q & 1))) ? 1 : 0);
    }
    if (value < 0) scaled = -scaled;
    if (scaled > std::numeric_limits<qint64>::max() || scaled < std::numeric_limits<qint64>::min()) overflow();
    return VbCurrency{static_cast<qint64>(scaled)};
}

VbDate VbDate::FromDateTime(const QDateTime& t) {
    const QDateTime local = t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
    const qint64 days = kDateZero.daysTo(local.date());
    const double frac = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    return VbDate{days >= 0 ? days + frac : days - frac};
}

QDateTime VbDate::ToDateTime() const {
    // Dates read from files may be anything: outside years 100 to 9999 there is no date.
    if (!std::isfinite(Value) || Value < -657434.0 || Value >= 2958466.0) return QDateTime();
    const double whole = std::trunc(Value);
    qint64 ms = std::llround(std::fabs(Value - whole) * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= kMsPerDay) { // the fraction rounded up to the next midnight
        ms -= kMsPerDay;
        days += Value < 0 ? -1 : 1;
    }
    return QDateTime(kDateZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// ---- stream ------------------------------------------------------------------------------

void Stream::Bind(std::shared_ptr<StreamObject> object) {
    m_obj = std::move(object);
    m_stat = VBSTATSTG();
    if (m_obj && m_obj->Handle) {
        Cfb::StatInfo info;
        if (m_obj->Handle->Stat(info)) m_stat.CopyFrom(info, m_obj->Mode);
    }
}

StreamObject& Stream::Obj(const char* member) const {
    if (!m_obj || !m_obj->Handle) MStorage::RaiseNotBound(StreamSrc(member));
    return *m_obj;
}

bool Stream::WriteRaw(const void* p, size_t n) {
    if (!m_obj || !m_obj->Handle) return false;
    if (n == 0) return true;
    if (!m_obj->Handle->Write(m_obj->Position, p, n)) return false;
    m_obj->Position += n;
    return true;
}

namespace {
std::atomic<quint64> gStreamReads{0};
}

quint64 Stream::ReadsMade() { return gStreamReads.load(std::memory_order_relaxed); }

size_t Stream::ReadRaw(void* p, size_t n, const char* member) {
    StreamObject& o = Obj(member);
    size_t got = 0;
    if (n == 0) return 0;
    gStreamReads.fetch_add(1, std::memory_order_relaxed);
    if (const Cfb::Status st = o.Handle->Read(o.Position, p, n, &got); !st)
        MStorage::RaisePlatformError(st, StreamSrc(member));
    o.Position += got;
    return got;
}

std::shared_ptr<Stream> Stream::Clone() {
    StreamObject& o = Obj("Clone");
    auto result = std::make_shared<Stream>();
    result->Bind(std::make_shared<StreamObject>(StreamObject{o.File, o.Handle, o.Position, o.Mode}));
    return result;
}

void Stream::Commit(qint32) {
    StreamObject& o = Obj("Commit");
    if (const Cfb::Status st = o.File->Flush(); !st) MStorage::RaisePlatformError(st, StreamSrc("Commit"));
}

quint64 Stream::CopyTo(const std::shared_ptr<StreamObject>& strm, quint64 bufLen) {
    StreamObject& o = Obj("CopyTo");
    if (!strm || !strm->Handle) MStorage::RaiseNotBound(StreamSrc("CopyTo"));
    constexpr size_t kChunk = 1 << 16;
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<quint64>(bufLen, kChunk)));
    quint64 read = 0, written = 0;
    while (read < bufLen) {
        const size_t want = static_cast<size_t>(std::min<quint64>(bufLen - read, kChunk));
        size_t got = 0;
        if (const Cfb::Status st = o.Handle->Read(o.Position, buf.data(), want, &got); !st)
            MStorage::RaisePlatformError(st, StreamSrc("CopyTo"));
        o.Position += got;
        read += got;
        if (got == 0) break;
        if (!strm->Handle->Write(strm->Position, buf.data(), got)) break;
        strm->Position += got;
        written += got;
        if (got < want) break;
    }
    if (read != written)
        throw AppError(VbErr::ObjectError, StreamSrc("CopyTo"),
                       QStringLiteral("Stream.CopyTo: %1 bytes read but %2 written").arg(read).arg(written));
    return written;
}

void Stream::Revert() {
    Obj("Revert"); // direct mode: nothing held back to drop
}

void Stream::SetSize(quint64 newSize) {
    StreamObject& o = Obj("SetSize");
    if (const Cfb::Status st = o.Handle->SetSize(newSize); !st) MStorage::RaisePlatformError(st, StreamSrc("SetSize"));
}

quint64 Stream::SSeek(quint64 newPos) {
    StreamObject& o = Obj("SSeek");
    o.Position = newPos;
    return o.Position;
}

VBSTATSTG Stream::Stat() {
    StreamObject& o = Obj("Stat");
    Cfb::StatInfo info;
    if (const Cfb::Status st = o.Handle->Stat(info); !st) MStorage::RaisePlatformError(st, StreamSrc("Stat"));
    m_stat.CopyFrom(info, o.Mode);
    return m_stat;
}

// ---- arrays ------------------------------------------------------------------------------

template <typename T>
VbArray<T> Stream::ReadBuf(const char* member) {
    StreamObject& o = Obj(member);
    qint32 bounds[2] = {0, 0};
    if (ReadRaw(bounds, sizeof bounds, member) != sizeof bounds)
        Raise(MStorage::ErrInputPastEnd, member, "Input past end of file");
    const qint64 count = static_cast<qint64>(bounds[1]) - bounds[0] + 1;
    if (count < 0) Raise(VbErr::SubscriptOutOfRange, member, "Subscript out of range");
    // The bounds come from the file: check them against what the stream holds before allocating.
    const quint64 size = o.Handle->Size();
    const quint64 left = size > o.Position ? size - o.Position : 0;
    if (static_cast<quint64>(count) > left / sizeof(T)) Raise(MStorage::ErrInputPastEnd, member, "Input past end of file");
    VbArray<T> result(bounds[0], bounds[1]);
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    if (ReadRaw(result.data(), bytes, member) != bytes) Raise(MStorage::ErrInputPastEnd, member, "Input past end of file");
    return result;
}

VbArray<quint8> Stream::ReadBufByte() { return ReadBuf<quint8>("ReadBufByte"); }
VbArray<qint32> Stream::ReadBufLong() { return ReadBuf<qint32>("ReadBufLong"); }
VbArray<qint16> Stream::ReadBufInt() { return ReadBuf<qint16>("ReadBufInt"); }
VbArray<float> Stream::ReadBufSng() { return ReadBuf<float>("ReadBufSng"); }
VbArray<double> Stream::ReadBufDbl() { return ReadBuf<double>("ReadBufDbl"); }
VbArray<VbBool> Stream::ReadBufBool() { return ReadBuf<VbBool>("ReadBufBool"); }
VbArray<VbCurrency> Stream::ReadBufCurrency() { return ReadBuf<VbCurrency>("ReadBufCurrency"); }
VbArray<VbDate> Stream::ReadBufDate() { return ReadBuf<VbDate>("ReadBufDate"); }

template <typename T>
qint32 Stream::WriteBuf(const VbArray<T>& buf, bool raise, const char* member) {
    if (raise) Obj(member);
    if (!buf.IsDimensioned()) {
        if (raise) Raise(VbErr::SubscriptOutOfRange, member, "Subscript out of range");
        return 0;
    }
    const qint32 bounds[2] = {buf.LBound(), buf.UBound()};
    const size_t bytes = static_cast<size_t>(buf.Count()) * sizeof(T);
    if (raise) {
        StreamObject& o = Obj(member);
        // Bounds and values in one write: a new stream then takes its final place at once
        // instead of starting small and being moved when the values follow.
        std::vector<uint8_t> all(sizeof bounds + bytes);
        std::memcpy(all.data(), bounds, sizeof bounds);
        if (bytes) std::memcpy(all.data() + sizeof bounds, buf.data(), bytes);
        if (const Cfb::Status st = o.Handle->Write(o.Position, all.data(), all.size()); !st)
            MStorage::RaisePlatformError(st, StreamSrc(member));
        o.Position += all.size();
        return static_cast<qint32>(bytes);
    }
    // Each step on its own: a failing one is skipped.
    WriteRaw(&bounds[0], 4);
    WriteRaw(&bounds[1], 4);
    return WriteRaw(buf.data(), bytes) ? static_cast<qint32>(bytes) : 0;
}

qint32 Stream::WriteBufByte(const VbArray<quint8>& buf) { return WriteBuf(buf, false, "WriteBufByte"); }
qint32 Stream::WriteBufLong(const VbArray<qint32>& buf) { return WriteBuf(buf, false, "WriteBufLong"); }
qint32 Stream::WriteBufInt(const VbArray<qint16>& buf) { return WriteBuf(buf, false, "WriteBufInt"); }
qint32 Stream::WriteBufSng(const VbArray<float>& buf) { return WriteBuf(buf, true, "WriteBufSng"); }
qint32 Stream::WriteBufDbl(const VbArray<double>& buf) { return WriteBuf(buf, false, "WriteBufDbl"); }
qint32 Stream::WriteBufBool(const VbArray<VbBool>& buf) { return WriteBuf(buf, false, "WriteBufBool"); }
qint32 Stream::WriteBufCurrency(const VbArray<VbCurrency>& buf) { return WriteBuf(buf, false, "WriteBufCurrency"); }
qint32 Stream::WriteBufDate(const VbArray<VbDate>& buf) { return WriteBuf(buf, false, "WriteBufDate"); }

// ---- values ------------------------------------------------------------------------------

QVariant Stream::ReadData(qint32 vType) {
    // Fixed-width values: a stream that ends inside the value is refused. A value cut short
    // is a damaged file, and reading its missing bytes as zeros would give a wrong number (a
    // wavelength of 144 for 400) instead of an error.
    auto fixed = [this](auto zero) {
        decltype(zero) v = zero;
        if (ReadRaw(&v, sizeof v, "ReadData") != sizeof v) Raise(MStorage::ErrInputPastEnd, "ReadData", "Input past end of file");
        return v;
    };
    switch (vType) {
    case vbInteger: return QVariant::fromValue(fixed(qint16(0)));
    case vbLong: return QVariant::fromValue(fixed(qint32(0)));
    case vbSingle: return QVariant::fromValue(fixed(0.0f));
    case vbDouble: return QVariant::fromValue(fixed(0.0));
    case vbCurrency: return QVariant::fromValue(VbCurrency{fixed(qint64(0))});
    case vbDate: return QVariant::fromValue(VbDate{fixed(0.0)});
    case vbBoolean: return QVariant(fixed(qint16(0)) != 0);
    case vbString: {
        StreamObject& o = Obj("ReadData");
        const qint32 n = fixed(qint32(0));
        if (n <= 0) return QVariant(QString());
        const quint64 size = o.Handle->Size();
        const quint64 left = size > o.Position ? size - o.Position : 0;
        if (static_cast<quint64>(n) > left / 2) Raise(MStorage::ErrInputPastEnd, "ReadData", "Input past end of file");
        QString text(n, Qt::Uninitialized);
        if (ReadRaw(text.data(), static_cast<size_t>(n) * 2, "ReadData") != static_cast<size_t>(n) * 2)
            Raise(MStorage::ErrInputPastEnd, "ReadData", "Input past end of file");
        return QVariant(text);
    }
    default:
        // Byte and every other type are not offered: an empty value.
        Obj("ReadData");
        return QVariant();
    }
}

qint32 Stream::WriteData(const QVariant& buf) {
    auto put = [this](const auto& v) -> qint32 { return WriteRaw(&v, sizeof v) ? static_cast<qint32>(sizeof v) : 0; };
    const QMetaType type = buf.metaType();
    switch (type.id()) {
    case QMetaType::Short: return put(buf.value<qint16>());
    case QMetaType::Int: return put(buf.value<qint32>());
    case QMetaType::Float: return put(buf.value<float>());
    case QMetaType::Double: return put(buf.value<double>());
    case QMetaType::UChar: return put(buf.value<quint8>());
    case QMetaType::Bool: return put(static_cast<qint16>(buf.toBool() ? -1 : 0));
    case QMetaType::QDateTime: return put(VbDate::FromDateTime(buf.toDateTime()).Value);
    case QMetaType::QString: {
        const QString s = buf.toString();
        const qint32 n = static_cast<qint32>(s.size());
        if (!WriteRaw(&n, 4)) return 0;
        if (n == 0) return 0;
        return WriteRaw(s.utf16(), static_cast<size_t>(n) * 2) ? n * 2 : 0;
    }
    default:
        break;
    }
    if (type == QMetaType::fromType<VbCurrency>()) return put(buf.value<VbCurrency>().Scaled);
    if (type == QMetaType::fromType<VbDate>()) return put(buf.value<VbDate>().Value);
    return 0; // arrays, objects, empty, null: nothing is written
}
