/*
 * Reads and writes spectra in the SPC layout. Load reads the file within a size bound, and
 * LoadBytes parses the bytes into an X array, a list of subfiles with Y values and Z range, the
 * log's key/value pairs, the memo and the packed date. Every count is checked against the file
 * size before anything is allocated. For writing, AddFirstSubfile sets the X values and the first
 * Y curve, AddSubfile and SetLastSubfileZ append further curves of the same length, and Encode
 * builds the header, X values, subfiles and log, which Save writes over the path.
 */
#include "CSpcFile.h"
#include "AppError.h"
#include "Cp1252.h"
#include "MFile.h"
#include "FileRefusal.h"
#include "OwnFileRead.h"
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// Header offsets and flags of the published layout.
constexpr int kSpcHeaderSize = 512;
// The size of the header that precedes each subfile's Y values.
constexpr int kSpcSubheaderSize = 32;
// The fixed part of the log block; the log text starts at or after this many bytes into the block.
constexpr int kSpcLogHeaderSize = 64;
constexpr quint8 kSpcNewLsb = 0x4B;
constexpr quint8 kSpcShortY = 0x01;     // TSPREC: 16-bit integer Y
constexpr quint8 kSpcMulti = 0x04;      // TMULTI
constexpr quint8 kSpcOwnX = 0x40;       // TXYXYS: every subfile its own X
constexpr quint8 kSpcXArray = 0x80;     // TXVALS: X values stored
// This exponent byte marks Y values stored as 4-byte floats rather than scaled integers.
constexpr qint8 kSpcFloatExponent = -128;
// The memo field's length in the main header, starting at byte 88.
constexpr int kSpcMemoSize = 130;

// There is no bounds check here: every caller must have checked that the value lies inside the
// buffer.
template <typename T>
T SpcRead(const QByteArray& b, qint64 at) { return qFromLittleEndian<T>(b.constData() + at); }

template <typename T>
void SpcWrite(QByteArray& b, qint64 at, T v) { qToLittleEndian(v, b.data() + at); }

// The packed date: minutes in bits 0-5, hours 6-10, day 11-15, month 16-19, year 20-31.
quint32 SpcPackDate(const QDateTime& t) {
    // An invalid time is packed as 0.
    if (!t.isValid()) return 0;
    const QDate d = t.date();
    const QTime tm = t.time();
    // Only 12 bits of the year are kept. For the time part, 13:45 gives (13<<6)|45 = 877.
    return (quint32(d.year() & 0xFFF) << 20) | (quint32(d.month()) << 16) | (quint32(d.day()) << 11) |
           (quint32(tm.hour()) << 6) | quint32(tm.minute());
}

QDateTime SpcUnpackDate(quint32 v) {
    // Each field is masked to its bit width. A field out of range, such as month 0 from a zero
    // stamp, makes the QDate invalid, and the result is then a null QDateTime.
    const QDate d(int(v >> 20), int((v >> 16) & 0xF), int((v >> 11) & 0x1F));
    const QTime t(int((v >> 6) & 0x1F), int(v & 0x3F));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

} // namespace

// Resets every part, including the not-a-file text, so nothing from an earlier load or build
// survives.
void CSpcFile::Clear() {
    m_fileType = 0;
    m_x.clear();
    m_subfiles.clear();
    m_selected = 0;
    m_firstX = m_lastX = 0;
    m_log.clear();
    m_memo.clear();
    m_date = QDateTime();
    m_notAFile.clear();
}

qint32 CSpcFile::Load(const QString& path) {
    Clear();
    // Opened without waiting and read within the bound, a regular file only: a named pipe would
    // hold the window for good, a device would be read without end.
    OwnFileRead::Result read = OwnFileRead::Read(path, MaximumFileSize);
    if (read.What != OwnFileRead::Outcome::Read) {
        // Only the not-a-file and too-large outcomes leave words in m_notAFile; other failures
        // return ErrCannotOpen with it empty.
        if (read.What == OwnFileRead::Outcome::NotAFile) m_notAFile = OwnFileRead::Why(read);
        if (read.What == OwnFileRead::Outcome::TooLarge) m_notAFile = FileRefusal::TooLargeWords(QStringLiteral("an SPC file"), MaximumFileSize);
        return ErrCannotOpen;
    }
    return LoadBytes(read.Bytes);
}

qint32 CSpcFile::LoadBytes(const QByteArray& b) {
    Clear();
    const qint64 size = b.size();
    // The full header must be present, and the file must not exceed the bound even when bytes come
    // in through LoadBytes directly.
    if (size < kSpcHeaderSize || size > MaximumFileSize) return ErrNotSpc;
    const quint8 flags = quint8(b.at(0));
    if (quint8(b.at(1)) != kSpcNewLsb) return ErrNotSpc;
    // Header fields are read from fixed offsets: the exponent at 3, the point count at 4, the
    // first and last X as doubles at 8 and 16, the subfile count at 24, the log offset at 248.
    const qint8 fexp = qint8(b.at(3));
    const quint32 points = SpcRead<quint32>(b, 4);
    const double first = SpcRead<double>(b, 8);
    const double last = SpcRead<double>(b, 16);
    const quint32 fnsub = SpcRead<quint32>(b, 24);
    const quint32 logOffset = SpcRead<quint32>(b, 248);
    const bool multi = flags & kSpcMulti;
    // Only a multi-file uses the header's count, and a count of 0 there is refused. A single file
    // always has one subfile.
    const qint64 subfiles = multi ? qint64(fnsub) : 1;
    if (subfiles < 1) return ErrNotSpc;

    // The memo is cut at its first NUL.
    m_memo = Cp1252::Decode(b.mid(88, kSpcMemoSize)).section(QChar(0), 0, 0);
    m_date = SpcUnpackDate(SpcRead<quint32>(b, 32));

    // The log block, when there is one, lies wholly inside the file.
    if (logOffset != 0) {
        // The whole 64-byte log header must lie inside the file before its text offset is read
        // from byte 8 of it.
        if (qint64(logOffset) + kSpcLogHeaderSize > size) return ErrNotSpc;
        const quint32 textOffset = SpcRead<quint32>(b, logOffset + 8);
        const qint64 textStart = qint64(logOffset) + textOffset;
        // The text offset counts from the log block's start and must skip at least the log header.
        if (textOffset < kSpcLogHeaderSize || textStart > size) return ErrNotSpc;
        QByteArray text = b.mid(textStart);
        if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
        // The text runs to its first NUL. Lines are split on CRLF with empty ones skipped, and
        // each is split at its first '=': "Gain=2" gives ("Gain", "2"), and a line with no '='
        // gives the whole line with an empty value.
        for (const QString& line : Cp1252::Decode(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) m_log.emplace_back(line, QString());
            else m_log.emplace_back(line.left(eq), line.mid(eq + 1));
        }
    }

    // Files whose subfiles each carry their own X are only recognised: type 2, first and last X,
    // and a subfile count but no Y values.
    if (flags & kSpcOwnX) {
        // Several X axes: recognised, not read.
        m_fileType = 2;
        // The count is capped at size/32, so a huge header count cannot allocate more entries than
        // the file could hold subheaders.
        m_subfiles.resize(size_t(std::min<qint64>(subfiles, size / kSpcSubheaderSize)));
        m_firstX = first;
        m_lastX = last;
        return 0;
    }
    m_fileType = multi ? 1 : 0;
    if (points < 1) return ErrNotSpc;

    const bool floats = fexp == kSpcFloatExponent;
    // Y values are 2 bytes only for scaled 16-bit integers; floats and 32-bit integers take 4.
    const qint64 ySize = (!floats && (flags & kSpcShortY)) ? 2 : 4;
    const qint64 xBytes = (flags & kSpcXArray) ? 4 * qint64(points) : 0;
    // Everything the header announces must be in the file before anything is made (each count
    // alone first, so their product cannot overflow).
    if (qint64(points) > size || subfiles > size) return ErrNotSpc;
    // For example, one subfile of 1000 points with an X array and 4-byte Y needs 512 + 4000 + 32 +
    // 4000 = 8544 bytes.
    const qint64 needed = kSpcHeaderSize + xBytes + subfiles * (kSpcSubheaderSize + ySize * qint64(points));
    if (needed > size) return ErrNotSpc;
    const qint64 dataEnd = needed;
    // A log, when present, must start at or after the end of the data, so it cannot overlap it.
    if (logOffset != 0 && logOffset < dataEnd) return ErrNotSpc;

    qint64 at = kSpcHeaderSize;
    m_x.resize(points);
    if (flags & kSpcXArray) {
        for (quint32 i = 0; i < points; ++i) m_x[i] = SpcRead<float>(b, at + 4 * qint64(i));
        at += xBytes;
        m_firstX = m_x.front();
        m_lastX = m_x.back();
    } else {
        // Without stored X values they are spread evenly. For example, first 400, last 700 and 301
        // points give a step of 1.0. A single point has step 0 and sits at first.
        const double step = points > 1 ? (last - first) / double(points - 1) : 0.0;
        for (quint32 i = 0; i < points; ++i) m_x[i] = float(first + step * i);
        m_firstX = first;
        m_lastX = last;
    }
    m_subfiles.resize(size_t(subfiles));
    for (Subfile& s : m_subfiles) {
        // Each subheader gives its exponent at byte 1 and its Z start and end at bytes 4 and 8.
        const qint8 subexp = qint8(b.at(at + 1));
        s.ZStart = SpcRead<float>(b, at + 4);
        s.ZEnd = SpcRead<float>(b, at + 8);
        at += kSpcSubheaderSize;
        // Float files use the float marker throughout; otherwise a multi-file uses each subfile's
        // own exponent, and a single file uses the header's.
        const qint8 exponent = floats ? kSpcFloatExponent : (multi ? subexp : fexp);
        s.Y.resize(points);
        for (quint32 i = 0; i < points; ++i) {
            if (exponent == kSpcFloatExponent && ySize == 4) {
                s.Y[i] = SpcRead<float>(b, at + 4 * qint64(i));
            } else if (ySize == 2) {
                // A 16-bit value is scaled by 2^(exponent-16). For example, a raw 1024 with
                // exponent 8 gives 1024 * 2^-8 = 4.
                s.Y[i] = float(std::ldexp(double(SpcRead<qint16>(b, at + 2 * qint64(i))), exponent - 16));
            } else {
                // A 32-bit value is scaled by 2^(exponent-32) in the same way.
                s.Y[i] = float(std::ldexp(double(SpcRead<qint32>(b, at + 4 * qint64(i))), exponent - 32));
            }
        }
        at += ySize * qint64(points);
    }
    return 0;
}

void CSpcFile::SelectSubfile(qint32 index) {
    // An index out of range is ignored and the selection stays as it was.
    if (index >= 0 && index < SubfileCount()) m_selected = index;
}

std::vector<float> CSpcFile::YValues() const {
    // Returns empty when nothing is loaded, since the selection 0 then lies outside an empty list.
    if (m_selected < 0 || m_selected >= SubfileCount()) return {};
    return m_subfiles[size_t(m_selected)].Y;
}

// ---- Writing

void CSpcFile::AddFirstSubfile(const std::vector<float>& y, const std::vector<float>& x) {
    // The two lengths must match and be non-zero, since the first and last X are taken from x.
    if (y.size() != x.size() || y.empty())
        throw AppError(VbErr::InvalidProcedureCall, QStringLiteral("CSpcFile"),
                       QStringLiteral("The X and Y values differ in length"));
    m_x = x;
    m_subfiles.clear();
    // Replaces any earlier subfiles; the first one takes its Z range from the settings.
    m_subfiles.push_back({y, m_settings.ZStart, m_settings.ZEnd});
    m_firstX = x.front();
    m_lastX = x.back();
    m_fileType = 0;
}

// Needs AddFirstSubfile first, and y must have the same length as the X values. The new subfile's
// Z stays 0..0 until SetLastSubfileZ.
void CSpcFile::AddSubfile(const std::vector<float>& y) {
    if (m_subfiles.empty() || y.size() != m_x.size())
        throw AppError(VbErr::InvalidProcedureCall, QStringLiteral("CSpcFile"),
                       QStringLiteral("A further subfile must have as many points as the first"));
    m_subfiles.push_back({y, 0.0f, 0.0f});
    m_fileType = 1;
}

void CSpcFile::SetLastSubfileZ(float zStart, float zEnd) {
    // Does nothing when there are no subfiles.
    if (m_subfiles.empty()) return;
    m_subfiles.back().ZStart = zStart;
    m_subfiles.back().ZEnd = zEnd;
}

// The header starts zero-filled, so every field not set below is 0. X values are always written,
// and the multi flag follows SharedX.
QByteArray CSpcFile::Encode() const {
    const quint32 points = quint32(m_x.size());
    const quint32 count = quint32(m_subfiles.size());
    QByteArray out(kSpcHeaderSize, '\0');
    out[0] = char(kSpcXArray | (m_settings.SharedX ? kSpcMulti : 0));
    out[1] = char(kSpcNewLsb);
    out[2] = 0;
    out[3] = char(m_settings.FloatY ? kSpcFloatExponent : 0);
    SpcWrite<quint32>(out, 4, points);
    SpcWrite<double>(out, 8, m_x.empty() ? 0.0 : double(m_x.front()));
    SpcWrite<double>(out, 16, m_x.empty() ? 0.0 : double(m_x.back()));
    SpcWrite<quint32>(out, 24, count);
    out[28] = char(m_settings.XUnits);
    out[29] = char(m_settings.YUnits);
    out[30] = char(m_settings.ZUnits);
    SpcWrite<quint32>(out, 32, SpcPackDate(m_settings.Date));
    // At most 129 bytes are copied, so the 130-byte memo field always ends with at least one NUL.
    const QByteArray memo = Cp1252::Encode(m_settings.Memo).left(kSpcMemoSize - 1);
    std::memcpy(out.data() + 88, memo.constData(), size_t(memo.size()));

    for (float x : m_x) {
        char le[4];
        qToLittleEndian(x, le);
        out.append(le, 4);
    }
    for (quint32 i = 0; i < count; ++i) {
        const Subfile& s = m_subfiles[i];
        QByteArray sub(kSpcSubheaderSize, '\0');
        // Every subfile header marks its Y values as floats and carries its index at byte 2 and
        // the noise at byte 12.
        sub[1] = char(kSpcFloatExponent);
        SpcWrite<quint16>(sub, 2, quint16(i));
        SpcWrite<float>(sub, 4, s.ZStart);
        SpcWrite<float>(sub, 8, s.ZEnd);
        SpcWrite<float>(sub, 12, m_settings.Noise);
        out.append(sub);
        // Y is always written as 4-byte little-endian floats.
        for (float y : s.Y) {
            char le[4];
            qToLittleEndian(y, le);
            out.append(le, 4);
        }
    }
    // With no log, offset 248 stays 0, which the reader takes as no log.
    if (!m_log.empty()) {
        // The log starts right after the last subfile, so LoadBytes' check that the log lies at or
        // past the data end holds.
        SpcWrite<quint32>(out, 248, quint32(out.size()));
        QByteArray text;
        for (const auto& [key, value] : m_log) text += Cp1252::Encode(key + QLatin1Char('=') + value) + "\r\n";
        text += '\0';
        QByteArray head(kSpcLogHeaderSize, '\0');
        const quint32 blockSize = quint32(kSpcLogHeaderSize + text.size());
        SpcWrite<quint32>(head, 0, blockSize);
        // The allocated size is the block size rounded up to a multiple of 4096. For example, 64 +
        // 136 = 200 bytes gives 4096.
        SpcWrite<quint32>(head, 4, (blockSize + 4095u) & ~4095u);
        // The text follows the log header directly, which meets the reader's minimum of 64.
        SpcWrite<quint32>(head, 8, quint32(kSpcLogHeaderSize));
        out.append(head);
        out.append(text);
    }
    return out;
}

// Encode builds the whole file in memory first, then WriteFileReplacing writes it over the path.
void CSpcFile::Save(const QString& path) const { MFile::WriteFileReplacing(path, Encode()); }
