#include "FileRefusal.h"
#include "CfbFile.h"
#include "OwnFileOpen.h"
#include "OwnFileRead.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>

namespace FileRefusal {

namespace {

// The compound-file engine's refusals, as the documents layer numbers them.
constexpr qint32 kCompoundDamaged = static_cast<qint32>(0x80030109u);
constexpr qint32 kCompoundIncomplete = static_cast<qint32>(0x80030201u);
constexpr qint32 kNotStructuredStorage = static_cast<qint32>(0x80040000u);
constexpr qint32 kOutOfMemory = 7;
constexpr qint32 kDeviceIO = 57;
constexpr qint32 kPastEnd = 62;

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A file the engine calls damaged that holds nothing is empty; one that does not even start as
// a compound file is some other file; one that starts as one but ends within or right after
// its header sector was cut short: every compound file holds at least a FAT sector and a
// directory sector after it.
Why CompoundRefusal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Why::Damaged;
    if (file.size() == 0) return Why::Empty;
    const QByteArray head = file.read(32);
    if (head.size() < 8 || std::memcmp(head.constData(), kCompoundSignature, 8) != 0) return Why::NotThisKind;
    if (file.size() <= 512) return Why::CutShort;
    // The header sector is 512 bytes in a version 3 file and 4,096 in a version 4 one (sector
    // shift 12); a shift of another size is damage, not an end.
    const int shift = head.size() >= 32 ? static_cast<unsigned char>(head[30]) | (static_cast<unsigned char>(head[31]) << 8) : 0;
    if (shift == 12 && file.size() <= 4096) return Why::CutShort;
    return Why::Damaged;
}

// A value read past the end of what holds it. The compound-file engine tells a file that ends
// early itself, so in a compound file this is a stream shorter than its value: damage inside a
// whole file. A text file ended before the line its reader needed.
Why PastEndRefusal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Why::CutShort;
    const QByteArray head = file.read(8);
    return head.size() == 8 && std::memcmp(head.constData(), kCompoundSignature, 8) == 0 ? Why::Damaged : Why::CutShort;
}

// The system's own reason for refusing a read, where it gave one.
std::optional<Why> SystemReadRefusal(int sysError) {
    switch (sysError) {
    case 0: return std::nullopt;
    case EACCES:
    case EPERM: return Why::NoPermission;
    case ENOENT: return Why::Missing;
    case EISDIR: return Why::Folder;
    case ENOMEM: return Why::NoMemory;
    default: return Why::Unreadable;
    }
}

// Without the system's reason, what the file itself shows: gone, a folder, or not readable for
// this user; readable, it was refused for being held by another.
Why RefusedAsItStands(const QString& path, Why whenReadable) {
    const QFileInfo info(path);
    if (!info.exists()) return Why::Missing;
    if (info.isDir()) return Why::Folder;
    return info.isReadable() ? whenReadable : Why::NoPermission;
}

// What stands at path when it is no regular file: whatever a reader made of it (no data, a
// refused open or read), that is what the user must hear.
std::optional<Why> NoFileRefusal(const QString& path) {
    struct stat st {};
    if (!OwnFileRead::NotAFileAt(QFile::encodeName(path).constData(), st)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return Why::Folder;
    if (S_ISFIFO(st.st_mode)) return Why::NamedPipe;
    if (S_ISSOCK(st.st_mode)) return Why::Socket;
    return Why::Device;
}

} // namespace

Why Classify(const AppError& e, const QString& path) {
    if (const std::optional<Why> noFile = NoFileRefusal(path)) return *noFile;
    switch (e.Number) {
    case kCompoundIncomplete: return Why::CutShort;
    case kPastEnd: return PastEndRefusal(path);
    case kCompoundDamaged: return CompoundRefusal(path);
    case kNotStructuredStorage:
    case ErrNotThisKindOfFile: return Why::NotThisKind;
    case ErrTooLarge: return Why::TooLarge;
    case ErrMoreChannelsThanTheCard: return Why::TooManyChannels;
    case kOutOfMemory: return Why::NoMemory;
    case VbErr::FileNotFound:
    case VbErr::PathNotFound: return RefusedAsItStands(path, Why::Missing);
    // The engine gives a file held by another writer and one this user may not open alike.
    case VbErr::PermissionDenied: return RefusedAsItStands(path, Why::InUse);
    case kDeviceIO:
        if (const std::optional<Why> why = SystemReadRefusal(e.SysError)) return *why;
        // The system's refusal to open the file for this user comes as a device error.
        return RefusedAsItStands(path, Why::Unreadable);
    default: return Why::Damaged;
    }
}

Why Classify(const Cfb::Status& why, const QString& path) {
    if (const std::optional<Why> noFile = NoFileRefusal(path)) return *noFile;
    switch (why.Code) {
    case Cfb::Error::NotFound: return RefusedAsItStands(path, Why::Missing);
    case Cfb::Error::FileInUse:
    case Cfb::Error::ElementInUse: return Why::InUse;
    case Cfb::Error::Io:
    case Cfb::Error::Broken:
    case Cfb::Error::ReadOnly:
        if (const std::optional<Why> system = SystemReadRefusal(why.SysError)) return *system;
        return RefusedAsItStands(path, Why::Unreadable);
    case Cfb::Error::Truncated: return Why::CutShort;
    case Cfb::Error::Corrupt: return CompoundRefusal(path);
    default: return Why::Damaged;
    }
}

Why ClassifyWrite(const AppError& e, const QString& path) {
    switch (e.SysError) {
    case 0: break;
    case EACCES:
    case EPERM: return Why::NoWritePermission;
    case ENOSPC:
    case EDQUOT: return Why::DiskFull;
    case ENOENT:
    case ENOTDIR: return Why::FolderMissing;
    case EISDIR: return Why::Folder;
    case EROFS: return Why::ReadOnlyDisk;
    case ETXTBSY:
    case EBUSY: return Why::InUse;
    default: return Why::Unwritable;
    }
    // Without the system's reason, what the place shows.
    const QFileInfo info(path);
    if (info.isDir()) return Why::Folder;
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return Why::FolderMissing;
    if (!folder.isWritable() || (info.exists() && !info.isWritable())) return Why::NoWritePermission;
    if (e.Number == VbErr::PermissionDenied) return Why::InUse;
    return Why::Unwritable;
}

QString Words(Why why, const QString& kind) {
    switch (why) {
    case Why::CutShort: return QStringLiteral("it is cut short");
    case Why::Empty: return QStringLiteral("it is empty");
    case Why::NotThisKind: return QStringLiteral("it is not ") + kind;
    case Why::TooLarge: return QStringLiteral("it is too large to be ") + kind;
    case Why::TooManyChannels: return QStringLiteral("its curves have more channels than this instrument's card takes");
    case Why::InUse: return QStringLiteral("it is open in another window or program");
    case Why::Missing: return QStringLiteral("it does not exist");
    case Why::Folder: return OwnFileRead::NotAFileWords(S_IFDIR);
    case Why::NamedPipe: return OwnFileRead::NotAFileWords(S_IFIFO);
    case Why::Device: return OwnFileRead::NotAFileWords(S_IFCHR);
    case Why::Socket: return OwnFileRead::NotAFileWords(S_IFSOCK);
    case Why::NoPermission: return QStringLiteral("this user may not read it");
    case Why::NoMemory: return QStringLiteral("there is not enough memory to read it");
    case Why::Unreadable: return QStringLiteral("the disk could not read it");
    case Why::NoWritePermission: return QStringLiteral("this user may not write it or its folder");
    case Why::FolderMissing: return QStringLiteral("its folder does not exist");
    case Why::DiskFull: return QStringLiteral("the disk is full");
    case Why::ReadOnlyDisk: return QStringLiteral("its disk may only be read");
    case Why::Unwritable: return QStringLiteral("the disk could not write it");
    case Why::Damaged: break;
    }
    return QStringLiteral("it is damaged");
}

QString TooLargeWords(const QString& kind, qint64 maxBytes) {
    constexpr qint64 kMB = 1024 * 1024;
    const QString bound = maxBytes >= kMB ? QStringLiteral("%1 MB").arg(QString::number(double(maxBytes) / double(kMB), 'g', 4))
                                          : QStringLiteral("%1 KB").arg(QString::number(double(maxBytes) / 1024.0, 'g', 4));
    return QStringLiteral("it is larger than the ") + bound + QLatin1Char(' ') + kind + QStringLiteral(" may have");
}

QString WriteWords(const AppError& e, const QString& path, const QString& kind) {
    if (e.Number == ErrSomethingInTheWay && !e.Description.isEmpty()) return e.Description;
    return Words(ClassifyWrite(e, path), kind);
}

QString NotSavedSentence(const AppError& e, const QString& path, const QString& what, const QString& kind) {
    return QStringLiteral("The ") + what + QStringLiteral(" could not be saved as ") + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + WriteWords(e, path, kind) +
           (QFileInfo::exists(path) ? QStringLiteral(". The file that was there stays as it was.") : QStringLiteral(". Nothing was saved."));
}

QString CreationRefusedText(const AppError& e, const QString& path, const QString& subject, const QString& kind, const QString& name) {
    if (e.SysError != 0 || e.Number == ErrSomethingInTheWay || ClassifyWrite(e, path) != Why::Unwritable)
        return subject + QStringLiteral(" ") + path + QStringLiteral(" could not be created: ") + WriteWords(e, path, kind) + QStringLiteral(".");
    return QStringLiteral("Error creating ") + name + QStringLiteral(" file ") + path + QStringLiteral("(") + QString::number(e.Number) +
           QStringLiteral(", ") + e.Description + QStringLiteral(")");
}

QString Sentence(const AppError& e, const QString& path, const QString& kind) {
    return QStringLiteral("The file ") + path + QStringLiteral(" could not be opened: ") + Words(Classify(e, path), kind) +
           QStringLiteral(".");
}

}
