/*
 * Parses a measurement compound file into a Model, checking each value as it is read so the first
 * fault throws an AppError and no partial model is returned. Parse opens Measurement, reads its
 * Type, and stops there unless the type is "TCSPC". For TCSPC files it then checks the ADC size,
 * reads the card code, and passes each child storage of Decays to ReadEntry. ReadEntry builds a
 * Curve from that storage's streams using the scalar, text and curve readers, which all go through
 * ReadExactly's bounds check.
 */
#include "FullMeasurementFileReader.h"
#include "AppError.h"
#include "CfbFile.h"
#include "FileRefusal.h"
#include <algorithm>
#include <cstring>

namespace FullMeasurementFile {

namespace {

// Texts longer than this are not what the writer makes.
constexpr quint64 kMaxTextChars = 1u << 20;

// Always throws, with ErrInvalidFileFormat; `what` names the stream path at fault.
[[noreturn]] void Invalid(const QString& what) {
    throw AppError(ErrInvalidFileFormat, QStringLiteral("FullMeasurementFile"),
                   QStringLiteral("Invalid file format: ") + what);
}

// Copies the QString's UTF-16 code units as they are, with no conversion.
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
QString FromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

Cfb::Storage OpenChildStorage(Cfb::Storage& parent, const QString& name, const QString& path) {
    Cfb::Storage out;
    if (!parent.OpenStorage(U16(name), out)) Invalid(path + QStringLiteral(" is missing"));
    return out;
}

bool OpenChildStream(Cfb::Storage& parent, const QString& name, Cfb::Stream& out) {
    return static_cast<bool>(parent.OpenStream(U16(name), out));
}

Cfb::Stream RequireStream(Cfb::Storage& parent, const QString& name, const QString& path) {
    Cfb::Stream s;
    if (!OpenChildStream(parent, name, s)) Invalid(path + QStringLiteral(" is missing"));
    return s;
}

// Checking the size first reports a short stream as "too short" rather than as a read failure; a
// read that returns fewer bytes than asked is also refused.
void ReadExactly(const Cfb::Stream& s, quint64 offset, void* buf, size_t n, const QString& path) {
    if (s.Size() < offset + n) Invalid(path + QStringLiteral(" is too short"));
    size_t got = 0;
    if (!s.Read(offset, buf, n, &got) || got != n) Invalid(path + QStringLiteral(" cannot be read"));
}

template <typename T>
T ReadScalar(Cfb::Storage& parent, const QString& name, const QString& path) {
    const Cfb::Stream s = RequireStream(parent, name, path);
    // Only the first sizeof(T) bytes are read in the machine's byte order; a longer stream is
    // accepted and its remaining bytes are ignored.
    T v{};
    ReadExactly(s, 0, &v, sizeof v, path);
    return v;
}

// The layout is a 4-byte count followed by that many UTF-16 code units, so a count of 3 needs at
// least 10 bytes.
QString ReadText(Cfb::Storage& parent, const QString& name, const QString& path) {
    const Cfb::Stream s = RequireStream(parent, name, path);
    qint32 count = 0;
    ReadExactly(s, 0, &count, 4, path);
    // The cap keeps count * 2 well inside 64 bits for the next check and limits the allocation.
    if (count < 0 || static_cast<quint64>(count) > kMaxTextChars) Invalid(path + QStringLiteral(" has a bad length"));
    if (s.Size() < 4 + static_cast<quint64>(count) * 2) Invalid(path + QStringLiteral(" is too short"));
    std::u16string text(static_cast<size_t>(count), u'\0');
    if (count > 0) ReadExactly(s, 4, text.data(), static_cast<size_t>(count) * 2, path);
    return FromU16(text);
}

// The layout is two int32 bounds followed by one float per channel. For example, bounds 0 and 255
// give 256 floats, read as 1024 bytes from offset 8. The check on last keeps count at 32768 or
// less.
VbArray<float> ReadCurve(const Cfb::Stream& s, const QString& path) {
    qint32 bounds[2] = {0, 0};
    ReadExactly(s, 0, bounds, sizeof bounds, path);
    const qint32 first = bounds[0], last = bounds[1];
    if (first < 0 || last > kMaxChannel || last < first)
        Invalid(path + QStringLiteral(" has bad bounds (%1 to %2)").arg(first).arg(last));
    const size_t count = static_cast<size_t>(last - first + 1);
    std::vector<float> values(count);
    ReadExactly(s, 8, values.data(), count * sizeof(float), path);
    return VbArray<float>::FromVector(std::move(values), first);
}

// Every stream except Data is required. Without a Data stream the curve keeps HasData false and an
// empty Data.
Curve ReadEntry(Cfb::Storage& decays, const QString& name) {
    const QString path = QStringLiteral("Decays/") + name;
    Cfb::Storage e = OpenChildStorage(decays, name, path);
    Curve c;
    // The kind is read from the first two bytes: the writer stores a Long, older files an Integer.
    const qint16 type = ReadScalar<qint16>(e, QStringLiteral("Type"), path + QStringLiteral("/Type"));
    if (type != KindDecay && type != KindPrompt) Invalid(path + QStringLiteral("/Type is %1").arg(type));
    c.Type = type;
    c.Name = ReadText(e, QStringLiteral("Name"), path + QStringLiteral("/Name"));
    c.Comment = ReadText(e, QStringLiteral("Comment"), path + QStringLiteral("/Comment"));
    c.Runtime = ReadScalar<float>(e, QStringLiteral("Runtime"), path + QStringLiteral("/Runtime"));
    c.TCal = ReadScalar<float>(e, QStringLiteral("TCal"), path + QStringLiteral("/TCal"));
    // Any nonzero value reads as true.
    c.BiasedAmp = ReadScalar<qint16>(e, QStringLiteral("BiasedAmp"), path + QStringLiteral("/BiasedAmp")) != 0;
    Cfb::Stream data;
    if (OpenChildStream(e, QStringLiteral("Data"), data)) {
        c.Data = ReadCurve(data, path + QStringLiteral("/Data"));
        c.HasData = true;
    }
    return c;
}

} // namespace

std::vector<qint16> StandardADCSizes() { return {256, 512, 1024, 2048, 4096, 8192}; }

// Raises ErrNotThisKindOfFile when Measurement is absent, ErrMoreChannelsThanTheCard for a
// standard ADC size outside allowedADC, and ErrInvalidFileFormat for every other fault.
Model Parse(Cfb::Storage& root, const std::vector<qint16>& allowedADC) {
    Model m;
    // A compound file without the measurement's storage holds some other kind of data.
    Cfb::Storage measurement;
    if (!root.OpenStorage(U16(QStringLiteral("Measurement")), measurement))
        throw AppError(FileRefusal::ErrNotThisKindOfFile, QStringLiteral("FullMeasurementFile"),
                       QStringLiteral("Invalid file format: Measurement is missing"));
    m.Type = ReadText(measurement, QStringLiteral("Type"), QStringLiteral("Measurement/Type"));
    // For a type other than TCSPC, only Type is filled in and no Decays storage is required.
    if (m.Type != QLatin1String("TCSPC")) return m;

    m.ADC = ReadScalar<qint16>(measurement, QStringLiteral("ADC"), QStringLiteral("Measurement/ADC"));
    // For example, with allowedADC {1024, 4096}, an ADC of 2048 is a standard size and raises
    // ErrMoreChannelsThanTheCard, while 300 is not and raises ErrInvalidFileFormat.
    if (std::find(allowedADC.begin(), allowedADC.end(), m.ADC) == allowedADC.end()) {
        const std::vector<qint16> standard = StandardADCSizes();
        // A size some card takes is a sound file of another instrument, not a damaged one.
        if (std::find(standard.begin(), standard.end(), m.ADC) != standard.end())
            throw AppError(FileRefusal::ErrMoreChannelsThanTheCard, QStringLiteral("FullMeasurementFile"),
                           QStringLiteral("Invalid file format: Measurement/ADC is %1").arg(m.ADC));
        Invalid(QStringLiteral("Measurement/ADC is %1").arg(m.ADC));
    }
    // Only the first two bytes of the card code are read: they equal the stored Long for every card.
    m.DAQcard = ReadScalar<qint16>(measurement, QStringLiteral("DAQcard"), QStringLiteral("Measurement/DAQcard"));

    Cfb::Storage decays = OpenChildStorage(root, QStringLiteral("Decays"), QStringLiteral("Decays"));
    std::vector<Cfb::StatInfo> children;
    if (!decays.Enumerate(children)) Invalid(QStringLiteral("Decays cannot be listed"));
    for (const Cfb::StatInfo& child : children) {
        const QString name = FromU16(child.Name);
        // A single child that is not a storage refuses the whole file. Curves are kept in the
        // order Enumerate lists them.
        if (child.Type != Cfb::ElementType::Storage) Invalid(QStringLiteral("Decays/") + name + QStringLiteral(" is not a storage"));
        m.Curves.push_back(ReadEntry(decays, name));
    }
    return m;
}

}
