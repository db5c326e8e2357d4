#include "FileInPlace.h"
#include "AppError.h"
#include "FileMoves.h"
#include "FileRefusal.h"
#include "LeftoverFile.h"
#include "MDebug.h"
#include "MStorage.h"
#include "PropertySet.h"
#include "Storage.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace FileInPlace {

namespace {

// The text of a String stream (32-bit count of characters, then UTF-16LE), or nothing when the
// stream is missing or does not hold one whole String.
std::optional<QString> InPlaceString(Cfb::Storage& stg, const char16_t* name) {
    Cfb::Stream s;
    if (!stg.OpenStream(name, s)) return std::nullopt;
    const uint64_t size = s.Size();
    if (size < 4 || size > (uint64_t(1) << 20)) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    size_t got = 0;
    if (!s.Read(0, bytes.data(), bytes.size(), &got) || got != size) return std::nullopt;
    qint32 count = 0;
    std::memcpy(&count, bytes.constData(), 4);
    if (count < 0 || 4 + 2 * uint64_t(count) != size) return std::nullopt;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 4), count);
}

// The run-time's "Path/File access error".
constexpr qint32 kPathFileAccess = 75;

QString InPlaceReason(const Cfb::Status& st) {
    return st.SysError != 0 ? QString::fromLocal8Bit(std::strerror(st.SysError)) : QString::fromStdString(st.Text);
}

} // namespace

QString SummaryFrame(Cfb::Storage& root) {
    Cfb::StatInfo info;
    if (!root.StatElement(Cfb::kSummaryInformationName, info) || info.Type != Cfb::ElementType::Stream)
        return QStringLiteral("no summary property set");
    return QString();
}

KindCheck MeasurementIs(const QString& measurement) {
    return [measurement](Cfb::Storage& root) -> QString {
        if (QString frame = SummaryFrame(root); !frame.isEmpty()) return frame;
        Cfb::StatInfo info;
        if (!root.StatElement(u"Version", info) || info.Type != Cfb::ElementType::Stream) return QStringLiteral("no Version stream");
        Cfb::Storage information;
        if (!root.OpenStorage(u"Information", information)) return QStringLiteral("Information does not open");
        const std::optional<QString> held = InPlaceString(information, u"Measurement");
        if (!held) return QStringLiteral("no readable Information/Measurement");
        if (*held != measurement) return QStringLiteral("Information/Measurement is \"") + *held + QStringLiteral("\"");
        return QString();
    };
}

std::shared_ptr<Storage> MakeTemporary(const QString& target, const QString& temp, const QString& extension,
                                       const LeftoverFile::Keeping& keeping, const QString& source) {
    // A leftover of an earlier writer would otherwise be opened and extended. One that holds
    // decays (a scan killed part-way, a complete file whose rename failed) may be their only
    // copy: it is kept beside the target instead.
    if (QString why; !LeftoverFile::ClearTemporary(target, temp, [](int fd) { return LeftoverFile::NumberedEntriesAt(fd); },
                                                   extension, keeping, why))
        throw AppError(QFileInfo(temp).isDir() ? FileRefusal::ErrSomethingInTheWay : VbErr::PermissionDenied, source, why);
    bool created = true;
    Cfb::Status refused;
    std::shared_ptr<Storage> root = MStorage::CreateStorageFile(temp, created, true, &refused);
    // Someone put a file there between the clearing and the creation (while the leftover's box
    // was up): not ours to fill or remove. The creation found it whether it opened as a compound
    // file or not; either way it is what stands in the way, and the words name it.
    const QFileInfo there(temp);
    if (!created || ((!root || !root->IsBound()) && (there.exists() || there.isSymLink()))) {
        root.reset();
        MDebug::Log(QStringLiteral("FileInPlace.MakeTemporary: ") + temp + QStringLiteral(" appeared before the new file was made, left as it is"),
                    MDebug::Warning);
        throw AppError(FileRefusal::ErrSomethingInTheWay, source,
                       there.isDir() ? LeftoverFile::FolderInTheWay(temp)
                                     : QStringLiteral("a file named ") + QDir::toNativeSeparators(temp) +
                                           QStringLiteral(" was put where the file must be written"));
    }
    if (!root || !root->IsBound()) {
        AppError e(kPathFileAccess, source, QStringLiteral("Path/File access error") + MStorage::SystemReason(refused));
        e.SysError = refused.SysError;
        throw e;
    }
    // Should the program end before the file takes its place, the next start finds it.
    LeftoverFile::NoteUnderWay(target, temp, extension, keeping);
    return root;
}

Cfb::Status LetGo(std::shared_ptr<Cfb::File> file) {
    if (!file) return Cfb::Status{};
    Cfb::Status first = file->Flush();
    // A file closed already (the flush says so) has nothing more to report.
    if (first.Code == Cfb::Error::Closed) first = Cfb::Status{};
    const Cfb::Status closed = file->Close();
    if (first.Ok()) first = closed;
    return first;
}

QString ReadBack(const QString& path, const KindCheck& kind) {
    Cfb::File back;
    if (const Cfb::Status st = Cfb::File::Open(QFile::encodeName(path).toStdString(), true, back); !st)
        return QString::fromStdString(st.Text);
    const std::vector<std::string> problems = back.CheckInvariants();
    if (!problems.empty()) return QString::fromStdString(problems.front());
    if (!kind) return QString();
    Cfb::Storage root = back.Root();
    return kind(root);
}

Result PutInPlace(std::shared_ptr<Cfb::File> file, const QString& temp, const QString& target, const Rules& rules, const QString& who) {
    Result r;
    r.Fault = LetGo(std::move(file));
    r.FaultTold = !r.Fault.Ok() && r.Fault.Code == Cfb::Error::Broken && rules.BrokenByToldWrite;
    if (r.FaultTold)
        MDebug::Log(who + QStringLiteral(": the close reports the write already told of (") + InPlaceReason(r.Fault) +
                    QStringLiteral("); the file holds what it claims"));
    r.LacksWrites = rules.LacksWrites || (!r.Fault.Ok() && !r.FaultTold);
    r.CutShort = rules.CutShort;
    r.Damage = ReadBack(temp, rules.Kind);
    if (!r.Refused()) {
        if (rules.OnClosed) rules.OnClosed();
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0) {
            FileMoves::SyncFolderOf(target);
            // The file took its name: the next start has nothing of it to find.
            LeftoverFile::NoteDone(temp);
            r.At = target;
            return r;
        }
        r.RenameError = errno;
    }
    // The file may be the only copy of what was measured: it goes beside the target under a
    // name of its own kind, never over another file.
    int e = 0;
    const QString kept = LeftoverFile::KeepBeside(temp, target, rules.Extension, e);
    r.At = kept.isEmpty() ? temp : kept;
    if (!kept.isEmpty()) LeftoverFile::NoteDone(temp);
    const QString why = r.RenameError != 0 ? QStringLiteral("could not rename it: ") + QString::fromLocal8Bit(std::strerror(r.RenameError))
                        : !r.Damage.isEmpty() ? QStringLiteral("it does not read back whole: ") + r.Damage
                        : !r.Fault.Ok() && !r.FaultTold ? QStringLiteral("its close failed: ") + InPlaceReason(r.Fault)
                        : r.LacksWrites                 ? QStringLiteral("it lacks writes it claims")
                                                        : QStringLiteral("its writer ended part-way");
    MDebug::Log(who + QStringLiteral(": ") + temp + QStringLiteral(" does not replace ") + target + QStringLiteral(", ") + why +
                    QStringLiteral("; kept as ") + r.At,
                MDebug::Warning);
    return r;
}

QString Trouble(const Result& r, const QString& target, const QString& kind) {
    if (r.RenameError != 0 && !r.Refused()) {
        AppError e(75, QStringLiteral("FileInPlace"), QString());
        e.SysError = r.RenameError;
        return FileRefusal::WriteWords(e, target, kind);
    }
    if (!r.Damage.isEmpty()) return QStringLiteral("the file written is damaged");
    AppError e(57, QStringLiteral("FileInPlace"), QString());
    e.SysError = r.Fault.SysError;
    return QStringLiteral("its last writes did not reach the disk (") + FileRefusal::WriteWords(e, target, kind) +
           QStringLiteral("), so the file written lacks them");
}

QString KeptBoxText(const Result& r, const QString& target, const QString& what, const QString& kind, LeftoverFile::OpenedBy way,
                    const QString& written) {
    if (r.InPlace()) return QString();
    const QString shownTarget = QDir::toNativeSeparators(target), shownAt = QDir::toNativeSeparators(r.At);
    // Only a name beside the target is one its command lists; the temporary name is not.
    const QString wayBack = r.At != target && QFileInfo(r.At).suffix().compare(QFileInfo(target).suffix(), Qt::CaseInsensitive) == 0
                                ? LeftoverFile::WayBackTo(way)
                                : QStringLiteral(".");
    if (!r.Refused())
        return QStringLiteral("The ") + what + QStringLiteral(" could not be saved as ") + shownTarget + QStringLiteral(" (") +
               Trouble(r, target, kind) + QStringLiteral("). It is kept as ") + shownAt + wayBack;
    const QString earlier = QFileInfo::exists(target) ? QStringLiteral("The file that was there stays as it was; the ") + written +
                                                            QStringLiteral(" written is kept as ")
                                                      : QStringLiteral("The ") + written + QStringLiteral(" written is kept as ");
    return QStringLiteral("The ") + what + QStringLiteral(" could not be saved as ") + shownTarget + QStringLiteral(": ") +
           Trouble(r, target, kind) + QStringLiteral(". ") + earlier + shownAt + wayBack;
}

QString ScanBoxText(const Result& r, const QString& target, const QString& what, const QString& kind, LeftoverFile::OpenedBy way) {
    return KeptBoxText(r, target, what, kind, way, QStringLiteral("scan"));
}

}
