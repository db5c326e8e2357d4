#pragma once
// How the microscope scan file puts its values into streams and reads them back: each value or
// array in a stream of its own, written from the start and cut to its length (so no bytes of an
// older, longer value stay behind), its size checked; a reader that finds no stream gets
// nothing, and one that needs the stream raises.
#include "AppError.h"
#include "CfbFile.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <type_traits>

namespace MicroScanStreams {

inline const QString& Source() {
    static const QString s = QStringLiteral("MicroScanFile");
    return s;
}

[[noreturn]] inline void Raise(qint32 number, const QString& description) { throw AppError(number, Source(), description); }

template <typename Write>
void Put(Storage& stg, const QString& name, quint64 expected, Write write) {
    const std::shared_ptr<Stream> s = stg.CreateStream(name);
    TcspcDataSetFile::WriteFromStart(*s, name, expected, write);
}

inline void PutValue(Storage& stg, const QString& name, const QVariant& v) {
    if (const std::optional<quint64> expected = TcspcDataSetFile::EncodedSize(v)) {
        Put(stg, name, *expected, [&](Stream& s) { s.WriteData(v); });
        return;
    }
    // The motor box's own width: whatever the stream layer writes for it.
    const std::shared_ptr<Stream> s = stg.CreateStream(name);
    s->SetSize(0);
    s->WriteData(v);
}
inline void PutString(Storage& stg, const QString& name, const QString& v) { PutValue(stg, name, QVariant(v)); }
inline void PutInteger(Storage& stg, const QString& name, qint16 v) { PutValue(stg, name, QVariant::fromValue<qint16>(v)); }
inline void PutLong(Storage& stg, const QString& name, qint32 v) { PutValue(stg, name, QVariant::fromValue<qint32>(v)); }
inline void PutSingle(Storage& stg, const QString& name, float v) { PutValue(stg, name, QVariant::fromValue<float>(v)); }
inline void PutDouble(Storage& stg, const QString& name, double v) { PutValue(stg, name, QVariant::fromValue<double>(v)); }

template <typename T>
void PutArrayInto(Stream& s, const QString& name, const VbArray<T>& a) {
    const VbArray<T> empty(0, -1);
    const VbArray<T>& values = a.IsDimensioned() ? a : empty;
    TcspcDataSetFile::WriteFromStart(s, name, 8 + static_cast<quint64>(values.Count()) * sizeof(T), [&](Stream& st) {
        if constexpr (std::is_same_v<T, float>) st.WriteBufSng(values);
        else if constexpr (std::is_same_v<T, qint16>) st.WriteBufInt(values);
        else if constexpr (std::is_same_v<T, qint32>) st.WriteBufLong(values);
        else st.WriteBufByte(values);
    });
}
template <typename T>
void PutArray(Storage& stg, const QString& name, const VbArray<T>& a) {
    const std::shared_ptr<Stream> s = stg.CreateStream(name);
    PutArrayInto(*s, name, a);
}

// A stream's value, or nothing when the stream is missing.
inline std::optional<QVariant> TryRead(Storage* stg, const QString& name, VbVarType type) {
    if (!stg) return std::nullopt;
    const std::shared_ptr<Stream> s = stg->OpenStream(name);
    if (!s) return std::nullopt;
    return s->ReadData(type);
}
// A value the loader needs: a missing stream raises.
inline QVariant MustRead(Storage* stg, const QString& where, const QString& name, VbVarType type) {
    std::optional<QVariant> v = TryRead(stg, name, type);
    if (!v) Raise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream %1/%2").arg(where, name));
    return *v;
}

template <typename T>
std::optional<VbArray<T>> TryReadArray(Storage* stg, const QString& name) {
    if (!stg) return std::nullopt;
    const std::shared_ptr<Stream> s = stg->OpenStream(name);
    if (!s) return std::nullopt;
    if constexpr (std::is_same_v<T, float>) return s->ReadBufSng();
    else if constexpr (std::is_same_v<T, qint16>) return s->ReadBufInt();
    else if constexpr (std::is_same_v<T, qint32>) return s->ReadBufLong();
    else return s->ReadBufByte();
}

} // namespace MicroScanStreams
