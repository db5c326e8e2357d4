#include "TcspcDataSetFile.h"
#include "CfbBatch.h"
#include "AppError.h"
#include "DocProperties.h"
#include "LeftoverFile.h"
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

QString TemporaryName(const QString& target) { return target + QStringLiteral(".data"); }

void WriteThroughTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& build,
                           const std::function<void()>& onClosed, const LeftoverFile::Keeping& keeping) {
    const QString temp = TemporaryName(target);
    // A leftover of an earlier save would otherwise be opened and extended. One that holds
    // decays (a complete file whose rename failed) is kept beside the target instead.
    const QString extension = LeftoverFile::ExtensionOf(target);
    if (QString why; !LeftoverFile::ClearTemporary(target, temp, [](const QString& p) { return LeftoverFile::NumberedEntriesIn(p); },
                                                   extension, keeping, why))
        Raise(VbErr::PermissionDenied, why);
    bool created = true;
    Cfb::Status refused;
    std::shared_ptr<Storage> root = MStorage::CreateStorageFile(temp, created, true, &refused);
    if (!root->IsBound()) Raise(ErrPathFileAccess, QStringLiteral("Path/File access error") + MStorage::SystemReason(refused));
    if (!created) {
        // Someone put a file there between the deletion and the creation: not ours to fill or remove.
        root.reset();
        Raise(MStorage::ErrFileAlreadyExists, QStringLiteral("File already exists"));
    }

    std::shared_ptr<Cfb::File> file = root->PlatformStorage()->File;
    // Once closed the file is whole: if only the rename fails it is kept under its temporary
    // name (a series measured straight into it exists nowhere else) and the error says where.
    bool complete = false;
    try {
        {
            // The file is renamed into place only when whole, so the save is one unit: its
            // directory and FAT are written once at the end instead of after every call.
            Cfb::Batch unit(*file);
            build(root);
            if (const Cfb::Status st = unit.End(); !st) MStorage::RaisePlatformError(st, kSource);
        }
        root.reset();
        // A write that failed part-way leaves the engine's structures inconsistent on disk.
        if (!file->CheckInvariants().empty()) Raise(ErrDeviceIO, QStringLiteral("Device I/O error"));
        if (const Cfb::Status st = file->Flush(); !st) MStorage::RaisePlatformError(st, kSource);
        if (const Cfb::Status st = file->Close(); !st) MStorage::RaisePlatformError(st, kSource);
        file.reset();
        if (onClosed) onClosed();
        complete = true;
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            const int e = errno;
            // Kept beside the target under a name of its own kind, which the command that opens
            // such files lists; under the temporary name only where even that move fails.
            int keepError = 0;
            const QString kept = LeftoverFile::KeepBeside(temp, target, extension, keepError);
            Raise(ErrorOfErrno(e), QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(" (the complete file is kept as ") +
                                       QDir::toNativeSeparators(kept.isEmpty() ? temp : kept) + QStringLiteral(")"));
        }
    } catch (...) {
        root.reset();
        if (file) file->Close();
        file.reset();
        if (!complete) QFile::remove(temp);
        throw;
    }
    MFile::SyncFolderOf(target);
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
