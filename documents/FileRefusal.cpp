#include "FileRefusal.h"
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace FileRefusal {

namespace {

// The compound-file engine's refusals, as the documents layer numbers them.
constexpr qint32 kCompoundDamaged = static_cast<qint32>(0x80030109u);
constexpr qint32 kCompoundIncomplete = static_cast<qint32>(0x80030201u);
constexpr qint32 kNotStructuredStorage = static_cast<qint32>(0x80040000u);
constexpr qint32 kOutOfMemory = 7;
constexpr qint32 kFileNotFound = 53;
constexpr qint32 kPermissionDenied = 70;
constexpr qint32 kDeviceIO = 57;
constexpr qint32 kPastEnd = 62;

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A file the engine calls damaged that does not even start as a compound file is some other
// file; one that starts as one but is shorter than its header was cut short.
Why CompoundRefusal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Why::Damaged;
    const QByteArray head = file.read(8);
    if (head.size() < 8 || std::memcmp(head.constData(), kCompoundSignature, 8) != 0) return Why::NotThisKind;
    return file.size() < 512 ? Why::CutShort : Why::Damaged;
}

} // namespace

Why Classify(const AppError& e, const QString& path) {
    switch (e.Number) {
    case kCompoundIncomplete:
    case kPastEnd: return Why::CutShort;
    case kCompoundDamaged: return CompoundRefusal(path);
    case kNotStructuredStorage:
    case ErrNotThisKindOfFile: return Why::NotThisKind;
    case ErrMoreChannelsThanTheCard: return Why::TooManyChannels;
    case kOutOfMemory: return Why::NoMemory;
    case kFileNotFound: return Why::Missing;
    case kPermissionDenied: return Why::NoPermission;
    case kDeviceIO: {
        // The system's refusal to open the file for this user comes as a device error.
        const QFileInfo info(path);
        if (!info.exists()) return Why::Missing;
        return info.isReadable() ? Why::Unreadable : Why::NoPermission;
    }
    default: return Why::Damaged;
    }
}

QString Words(Why why, const QString& kind) {
    switch (why) {
    case Why::CutShort: return QStringLiteral("it was cut short and ends before all of its data.");
    case Why::NotThisKind: return QStringLiteral("it is not ") + kind + QStringLiteral(".");
    case Why::TooManyChannels: return QStringLiteral("its curves have more channels than this instrument's card takes.");
    case Why::NoPermission: return QStringLiteral("you do not have permission to read it.");
    case Why::Missing: return QStringLiteral("it is no longer there.");
    case Why::NoMemory: return QStringLiteral("there is not enough memory to read it.");
    case Why::Unreadable: return QStringLiteral("the disk could not read it.");
    case Why::Damaged: break;
    }
    return QStringLiteral("it is damaged.");
}

QString Sentence(const AppError& e, const QString& path, const QString& kind) {
    return QStringLiteral("The file ") + path + QStringLiteral(" could not be opened: ") + Words(Classify(e, path), kind);
}

}
