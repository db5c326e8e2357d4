#include "TcspcDataSetFile.h"
#include "CfbBatch.h"
#include "AppError.h"
#include "DocProperties.h"
#include "FileInPlace.h"
#include "FileMoves.h"
#include "LeftoverFile.h"
#include "MDebug.h"
#include "MFile.h"
#include "MStorage.h"
#include "Storage.h"
#include "Vb.h"
#include "CfbFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace TcspcDataSetFile {

namespace {

const QString kSource = QStringLiteral("TcspcDataSetFile");

[[noreturn]] void Raise(qint32 number, const QString& description) { throw AppError(number, kSource, description); }

template <typename T, typename W>
void PutArray(Storage& stg, const QString& name, const VbArray<T>& values, W write) {
    const auto s = stg.CreateStream(name);
    WriteFromStart(*s, name, 8 + static_cast<quint64>(values.Count()) * sizeof(T),
                   [&](Stream& st) { (st.*write)(values); });
}

qint32 ErrorOfErrno(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
    case EROFS: return VbErr::PermissionDenied;
    case ENOENT:
    case ENOTDIR: return VbErr::PathNotFound;
    default: return ErrPathFileAccess;
    }
}

} // namespace

QString TemporaryName(const QString& target) { return LeftoverFile::TemporaryName(target); }

namespace {

// Where a file built under temp lies once let go: in place, or beside target (a NotInPlace
// raised says where and why).
void PutBuiltInPlace(std::shared_ptr<Cfb::File> file, const QString& temp, const QString& target, const QString& extension,
                     const std::function<void()>& onClosed) {
    // The file is let go (its flush and close checked), read back as a file of ours and renamed
    // over the target. One that cannot take the name (its close failed, it does not read back
    // whole, or the rename failed) is kept beside the target under a name of its own kind, which
    // the command that opens such files lists (under the temporary name only where even that
    // move fails): a series measured straight into it exists nowhere else.
    FileInPlace::Rules rules;
    rules.Extension = extension;
    rules.Kind = FileInPlace::SummaryFrame;
    rules.OnClosed = onClosed;
    const FileInPlace::Result r =
        FileInPlace::PutInPlace(std::move(file), temp, target, rules, QStringLiteral("TcspcDataSetFile.WriteThroughTemporary"));
    if (r.InPlace()) return;
    const QString at = QDir::toNativeSeparators(r.At);
    if (!r.Refused()) {
        AppError e(ErrorOfErrno(r.RenameError), kSource,
                   QString::fromLocal8Bit(std::strerror(r.RenameError)) + QStringLiteral(" (the complete file is kept as ") + at +
                       QStringLiteral(")"));
        e.SysError = r.RenameError;
        throw NotInPlace(e, r);
    }
    if (!r.Damage.isEmpty())
        throw NotInPlace(AppError(ErrDeviceIO, kSource, QStringLiteral("Device I/O error (the file written is damaged; it is kept as ") + at +
                                                            QStringLiteral(")")),
                         r);
    AppError e = MStorage::PlatformError(r.Fault, kSource);
    e.Description += QStringLiteral(" (the file written lacks its last writes; it is kept as ") + at + QStringLiteral(")");
    throw NotInPlace(e, r);
}

} // namespace

void WriteThroughTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& build,
                           const std::function<void()>& onClosed, const LeftoverFile::Keeping& keeping) {
    const QString temp = TemporaryName(target);
    const QString extension = LeftoverFile::ExtensionOf(target);
    std::shared_ptr<Storage> root = FileInPlace::MakeTemporary(target, temp, extension, keeping, kSource);

    std::shared_ptr<Cfb::File> file = root->PlatformStorage()->File;
    try {
        // The file is renamed into place only when whole, so the save is one unit: its
        // directory and FAT are written once at the end instead of after every call.
        Cfb::Batch unit(*file);
        build(root);
        if (const Cfb::Status st = unit.End(); !st) MStorage::RaisePlatformError(st, kSource);
    } catch (...) {
        // What was being saved is still where it came from: the half-built file goes.
        root.reset();
        if (file) file->Close();
        file.reset();
        QFile::remove(temp);
        LeftoverFile::NoteDone(temp);
        throw;
    }
    root.reset();
    PutBuiltInPlace(std::move(file), temp, target, extension, onClosed);
}

namespace {

// A measure's file that holds nothing measured goes: the file at the target was never touched.
void DropMeasuredNothing(const QString& temp) {
    QFile::remove(temp);
    LeftoverFile::NoteDone(temp);
}

} // namespace

bool MeasureIntoTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& measure,
                          const std::function<bool()>& holdsMeasurement, const LeftoverFile::Keeping& keeping) {
    const QString temp = TemporaryName(target);
    const QString extension = LeftoverFile::ExtensionOf(target);
    std::shared_ptr<Storage> root = FileInPlace::MakeTemporary(target, temp, extension, keeping, kSource);
    std::shared_ptr<Cfb::File> file = root->PlatformStorage()->File;
    try {
        measure(root);
    } catch (...) {
        // The file on disk holds every unit the measure ended, and nothing of the one it died
        // in (the engine keeps the disk at the last unit's end): what it measured whole is
        // nowhere else, so it stays beside the target, never over it.
        root.reset();
        const Cfb::Status closed = FileInPlace::LetGo(std::move(file));
        if (!closed)
            MDebug::Log(QStringLiteral("TcspcDataSetFile.MeasureIntoTemporary: closing ") + temp + QStringLiteral(" reported ") +
                            QString::fromStdString(closed.Text),
                        MDebug::Warning);
        FileInPlace::Result r;
        if (holdsMeasurement && holdsMeasurement()) {
            FileInPlace::Rules rules;
            rules.Extension = extension;
            rules.Kind = FileInPlace::SummaryFrame;
            rules.CutShort = true;
            r = FileInPlace::PutInPlace(nullptr, temp, target, rules, QStringLiteral("TcspcDataSetFile.MeasureIntoTemporary"));
        } else {
            DropMeasuredNothing(temp);
        }
        try {
            throw;
        } catch (const AppError& e) {
            throw NotInPlace(e, r);
        }
    }
    root.reset();
    // A measure that ended (stopped, or its first part never began) before it wrote a part
    // whole holds nothing measured: it never takes the place of a file there. Where no file is
    // there, it takes the name as it is (a series' count of none), so what waits for the file
    // finds one; it is moved there, never over what appeared there meanwhile.
    if (holdsMeasurement && !holdsMeasurement()) {
        const Cfb::Status closed = FileInPlace::LetGo(std::move(file));
        if (!closed)
            MDebug::Log(QStringLiteral("TcspcDataSetFile.MeasureIntoTemporary: closing ") + temp + QStringLiteral(" reported ") +
                            QString::fromStdString(closed.Text),
                        MDebug::Warning);
        const QString damage = closed ? FileInPlace::ReadBack(temp, FileInPlace::SummaryFrame) : QString();
        const int moved = closed && damage.isEmpty() ? FileMoves::MoveNoReplace(temp, target) : -1;
        if (moved == 0) {
            FileMoves::SyncFolderOf(target);
            LeftoverFile::NoteDone(temp);
            MDebug::Log(QStringLiteral("TcspcDataSetFile.MeasureIntoTemporary: nothing measured whole and no file at ") + target +
                            QStringLiteral(", which now holds none"),
                        MDebug::Information);
            return true;
        }
        DropMeasuredNothing(temp);
        const QString why = moved == EEXIST ? QStringLiteral("; ") + target + QStringLiteral(" stays as it was")
                            : !damage.isEmpty() ? QStringLiteral("; it does not read back whole: ") + damage
                            : moved > 0 ? QStringLiteral("; it could not take the name ") + target + QStringLiteral(": ") +
                                              QString::fromLocal8Bit(std::strerror(moved))
                                        : QString();
        MDebug::Log(QStringLiteral("TcspcDataSetFile.MeasureIntoTemporary: nothing measured whole, ") + temp + QStringLiteral(" removed") +
                        why,
                    MDebug::Information);
        return false;
    }
    PutBuiltInPlace(std::move(file), temp, target, extension, {});
    return true;
}

void StampSummary(const std::shared_ptr<Storage>& root, const QString& application, const QString& userName) {
    DocProperties props;
    props.BindToStorage(root);
    props.SetApplication(application);
    if (props.Author().isEmpty()) props.SetAuthor(userName);
    props.SetLastSavedBy(userName);
    props.SetRevision(Vb::CStr(static_cast<qint64>(Vb::Val(props.Revision())) + 1));
    props.CloseFile();
}

void WriteFromStart(Stream& s, const QString& name, quint64 expected, const std::function<void(Stream&)>& write) {
    if (s.Stat().Record().cbSize > expected) s.SetSize(expected);
    s.SSeek(0);
    write(s);
    if (s.Stat().Record().cbSize != expected)
        Raise(ErrDeviceIO, QStringLiteral("Device I/O error (stream %1 was not written completely)").arg(name));
}

std::optional<quint64> EncodedSize(const QVariant& value) {
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::Bool: return 2;
    case QMetaType::Int:
    case QMetaType::Float: return 4;
    case QMetaType::Double: return 8;
    case QMetaType::QString: return 4 + 2 * static_cast<quint64>(value.toString().size());
    default:
        if (type == QMetaType::fromType<VbCurrency>()) return 8;
        return std::nullopt;
    }
}

void PutValue(Storage& stg, const QString& name, const QVariant& value) {
    const std::optional<quint64> expected = EncodedSize(value);
    if (!expected) Raise(VbErr::TypeMismatch, QStringLiteral("Type mismatch"));
    const auto s = stg.CreateStream(name);
    WriteFromStart(*s, name, *expected, [&](Stream& st) { st.WriteData(value); });
}

void PutSingles(Storage& stg, const QString& name, const VbArray<float>& values) {
    PutArray(stg, name, values, &Stream::WriteBufSng);
}
void PutIntegers(Storage& stg, const QString& name, const VbArray<qint16>& values) {
    PutArray(stg, name, values, &Stream::WriteBufInt);
}
void PutBytes(Storage& stg, const QString& name, const VbArray<quint8>& values) {
    PutArray(stg, name, values.IsDimensioned() ? values : VbArray<quint8>(0, -1), &Stream::WriteBufByte);
}

EntryNumbering::EntryNumbering(Storage& stg) : m_stg(stg), m_children(stg.Elements().Count()) {}

std::shared_ptr<Storage> EntryNumbering::CreateNext() {
    const QString name = QString::number(m_children + 1);
    const bool present = m_stg.HasElement(name);
    std::shared_ptr<Storage> entry = m_stg.CreateStorage(name);
    if (!present) ++m_children;
    return entry;
}

QString LoggedOnUserName() {
    for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) return v.left(259);
    }
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name).left(259);
    return QString();
}

}
