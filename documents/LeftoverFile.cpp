#include "LeftoverFile.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CfbFile.h"
#include "FileMoves.h"
#include "MDebug.h"
#include "MFile.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LeftoverFile {

namespace {

bool LeftoverIsNumber(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t ch : name)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

bool LeftoverPathTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The target's name without `extension` (compared without case).
QString KeptStem(const QString& target, const QString& extension) {
    QString stem = target;
    if (!extension.isEmpty() && stem.endsWith(extension, Qt::CaseInsensitive)) stem.chop(extension.size());
    return stem;
}

std::vector<UnfinishedNote> ReadUnfinished() {
    const QString path = UnfinishedRecord();
    const auto passedOver = [&](const QString& why) {
        MDebug::Log(QStringLiteral("LeftoverFile: the record ") + path + QStringLiteral(" ") + why, MDebug::Warning);
    };
    // A pipe put at the record's name would hold the start for good, and a device would be read
    // without end: only a regular file is read, never past the bound.
    const OwnFileRead::Result read = OwnFileRead::Read(path, kUnfinishedRecordMax);
    switch (read.What) {
    case OwnFileRead::Outcome::Missing: return {};
    case OwnFileRead::Outcome::NotAFile:
        passedOver(QStringLiteral("cannot be read: it is ") + OwnFileRead::Kind(read.Stat.st_mode) +
                   QStringLiteral(", not a file; passed over"));
        return {};
    case OwnFileRead::Outcome::TooLarge:
        passedOver(QStringLiteral("cannot be read: it holds ") +
                   (read.Stat.st_size > kUnfinishedRecordMax ? QString::number(read.Stat.st_size)
                                                             : QStringLiteral("more than ") + QString::number(kUnfinishedRecordMax)) +
                   QStringLiteral(" bytes, more than any record of files being written; passed over"));
        return {};
    case OwnFileRead::Outcome::Failed:
        passedOver(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(read.Error)) + QStringLiteral("; passed over"));
        return {};
    case OwnFileRead::Outcome::Read: break;
    }
    QString trouble;
    std::vector<UnfinishedNote> notes = ParseUnfinished(read.Bytes, trouble);
    if (!trouble.isEmpty()) passedOver(trouble);
    return notes;
}

void WriteUnfinished(const std::vector<UnfinishedNote>& notes) {
    const QString path = UnfinishedRecord();
    try {
        if (notes.empty()) {
            if (QFileInfo::exists(path) && !QFile::remove(path))
                MDebug::Log(QStringLiteral("LeftoverFile: ") + path + QStringLiteral(" could not be removed"), MDebug::Warning);
            return;
        }
        MFile::WriteFileReplacing(path, ComposeUnfinished(notes));
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("LeftoverFile: the record of files being written could not be written, ") + e.Description,
                    MDebug::Warning);
    }
}

// A descriptor that is closed when it goes.
class LeftoverFd {
public:
    LeftoverFd() = default;
    explicit LeftoverFd(int fd) : m_fd(fd) {}
    LeftoverFd(const LeftoverFd&) = delete;
    LeftoverFd& operator=(const LeftoverFd&) = delete;
    ~LeftoverFd() { Reset(-1); }
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

std::function<void(const QString&)>& LeftoverBetweenJudgeAndAct() {
    static std::function<void(const QString&)> hook;
    return hook;
}

bool LeftoverSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QString LeftoverReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Opens folder as a place to look at and change names in, every part of its path opened in the
// one before it and none followed if it is a link: a folder swapped for a link after this call
// changes nothing done through it. Empty with out open, or with out closed when nothing is
// there; otherwise why it is no folder a writer wrote in.
QString LeftoverOpenWritersFolder(const QString& folder, LeftoverFd& out) {
    out.Reset(-1);
    if (!QFileInfo(folder).exists()) return QString();
    if (QFileInfo(folder).canonicalFilePath() != folder) return QStringLiteral("its folder is reached through a link");
    LeftoverFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& part : QFile::encodeName(folder).split('/')) {
        if (part.isEmpty() || !at.IsOpen()) continue;
        const int next = ::openat(at.Fd(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        at.Reset(next);
        struct stat st {};
        if (next >= 0 && (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode))) return QStringLiteral("its folder is reached through a link");
        if (next >= 0) continue;
        if (e == ENOENT) return QString();
        if (e == ELOOP || e == ENOTDIR) return QStringLiteral("its folder is reached through a link");
        return QStringLiteral("its folder cannot be opened: ") + LeftoverReason(e);
    }
    if (!at.IsOpen()) return QStringLiteral("its folder cannot be opened");
    out.Reset(at.Release());
    return QString();
}

// Why what st describes is none a writer leaves: a writer makes a regular file of one link.
QString LeftoverNotAWritersFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a link");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is no regular file (a pipe, a device or a socket)");
    if (st.st_nlink > 1)
        return QStringLiteral("it is one of ") + QString::number(qulonglong(st.st_nlink)) +
               QStringLiteral(" hard links to one file, which no writer makes");
    return QString();
}

std::function<void(KeepingStep, const QString&, const QString&)>& LeftoverAroundTheMove() {
    static std::function<void(KeepingStep, const QString&, const QString&)> hook;
    return hook;
}

// What another program put at the temporary name and the keeping moved to the kept name
// (moved describes it as it lay there, null when it was gone already) is given its name back.
// Where that name was taken again meanwhile, the kept name is a name this program chose that
// holds what it never judged: it is removed only while it is still what was moved and only a
// name goes with it (a link, a pipe, a device, a socket, or one of several names of a file);
// a file of one name or a folder may be someone's only copy and stays, and so does anything
// that took the kept name since. What was done, for the log.
QString LeftoverMoveBack(int folder, const QString& name, const QString& keptName, const QString& temp, const QString& kept,
                         const struct stat* moved) {
    if (!moved) return QStringLiteral("nothing is left at ") + kept;
    const int back = FileMoves::MoveNoReplaceAt(folder, keptName, folder, name);
    if (back == 0) return QStringLiteral("moved back to ") + temp + QStringLiteral(" and left as it is");
    if (LeftoverAroundTheMove()) LeftoverAroundTheMove()(KeepingStep::AfterFailedMoveBack, temp, kept);
    const QString failed =
        QStringLiteral("it could not be moved back to ") + temp + QStringLiteral(" (") + LeftoverReason(back) + QStringLiteral("), ");
    const QByteArray keptNative = QFile::encodeName(keptName);
    struct stat now {};
    if (::fstatat(folder, keptNative.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return failed + QStringLiteral("and nothing is left at ") + kept;
    if (!LeftoverSameFile(now, *moved) || (now.st_mode & S_IFMT) != (moved->st_mode & S_IFMT))
        return failed + QStringLiteral("and ") + kept + QStringLiteral(" holds something else since, left as it is");
    const bool onlyAName = !S_ISDIR(now.st_mode) && (!S_ISREG(now.st_mode) || now.st_nlink > 1);
    if (!onlyAName)
        return failed + QStringLiteral("so ") + kept + QStringLiteral(" holds it (") +
               (S_ISDIR(now.st_mode) ? QStringLiteral("a folder") : QStringLiteral("a file")) +
               QStringLiteral(" that may be its only copy), left as it is");
    if (::unlinkat(folder, keptNative.constData(), 0) != 0)
        return failed + QStringLiteral("and ") + kept + QStringLiteral(" could not be removed, ") + LeftoverReason(errno);
    FileMoves::SyncFolder(folder);
    return failed + QStringLiteral("so ") + kept + QStringLiteral(" is removed (") + LeftoverNotAWritersFile(now) +
           QStringLiteral(": only a name goes)");
}

enum class LeftoverOutcome {
    Cleared,   // nothing lies there any more (deleted or kept beside the target)
    Left,      // left where it is, why says why
    NotOurs,   // the start's look only: no writer left it, why says why; not touched
};

// The one clearing of the file `name` in the open folder (at folderPath), judged and acted on
// through that folder. The start's look (startLook) passes over what no writer leaves; a
// writer clears its own name of anything but a folder.
LeftoverOutcome LeftoverClearAt(int folder, const QString& folderPath, const QString& name, const QString& target, const QString& temp,
                                const Judge& judge, const QString& extension, const Keeping& keeping, bool startLook, QString& why) {
    why.clear();
    const QByteArray native = QFile::encodeName(name);
    struct stat st {};
    if (::fstatat(folder, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return LeftoverOutcome::Cleared;
        why = LeftoverReason(errno);
        return LeftoverOutcome::Left;
    }
    if (startLook) {
        why = LeftoverNotAWritersFile(st);
        if (!why.isEmpty()) return LeftoverOutcome::NotOurs;
    }
    if (S_ISDIR(st.st_mode)) {
        // Not ours to remove, nor a leftover of any writer: the user is told what is in the way.
        why = FolderInTheWay(temp);
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" is a folder, left as it is"),
                    MDebug::Warning);
        return LeftoverOutcome::Left;
    }
    // A link, a pipe or another name of a file holds nothing of a writer's: only the name goes
    // (what a link points at, and the file of a hard link under its other names, stay).
    const QString other = LeftoverNotAWritersFile(st);
    Holds holds = Holds::Nothing;
    if (other.isEmpty()) {
        // The judge reads the file through a descriptor of its own, opened without following
        // a link and without waiting: the same file that is then kept or deleted.
        LeftoverFd file(::openat(folder, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.IsOpen()) {
            const int e = errno;
            if (e == ENOENT) return LeftoverOutcome::Cleared;
            // One this user or the disk cannot read may hold decays; a name made a link meanwhile
            // is caught below.
            holds = e == ELOOP || st.st_size == 0 ? Holds::Nothing : Holds::Unreadable;
        } else if (::fstat(file.Fd(), &opened) != 0 || !LeftoverSameFile(opened, st)) {
            st.st_ino = 0;   // another file took the name: caught below
        } else {
            holds = judge(file.Fd());
        }
    }
    if (LeftoverBetweenJudgeAndAct()) LeftoverBetweenJudgeAndAct()(temp);
    // The act is on the file judged: a name that is something else now is left alone.
    struct stat now {};
    if (::fstatat(folder, native.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !LeftoverSameFile(now, st) ||
        now.st_nlink != st.st_nlink || (now.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
        why = QDir::toNativeSeparators(temp) + QStringLiteral(" was changed by another program while it was looked at");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp +
                        QStringLiteral(" was changed by another program while it was looked at, left as it is"),
                    MDebug::Warning);
        return LeftoverOutcome::Left;
    }
    if (holds == Holds::Busy) {
        why = QStringLiteral("File in use: ") + QDir::toNativeSeparators(temp) + QStringLiteral(" is open in another program");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" is open in another program, left as it is"),
                    MDebug::Warning);
        return LeftoverOutcome::Left;
    }
    if (holds == Holds::Nothing) {
        if (::unlinkat(folder, native.constData(), 0) != 0) {
            const int e = errno;
            why = LeftoverReason(e);
            MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" could not be deleted, ") + why,
                        MDebug::Warning);
            return LeftoverOutcome::Left;
        }
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp +
                    (other.isEmpty() ? QStringLiteral(" holds no measured decay, deleted")
                                     : QStringLiteral(" is no file of a writer (") + other + QStringLiteral("), its name removed")));
        return LeftoverOutcome::Cleared;
    }
    const QString holding = holds == Holds::Unreadable ? QStringLiteral(" cannot be read, so it may hold measured decays")
                                                       : QStringLiteral(" holds measured decays");
    int e = 0;
    if (LeftoverAroundTheMove()) LeftoverAroundTheMove()(KeepingStep::BeforeMove, temp, QString());
    const QString keptName =
        FileMoves::MoveToFreeNameAt(folder, name, QFileInfo(KeptStem(target, extension)).fileName(), QStringLiteral("kept"), extension, e);
    if (!keptName.isEmpty()) {
        const QString kept = folderPath + QLatin1Char('/') + keptName;
        if (LeftoverAroundTheMove()) LeftoverAroundTheMove()(KeepingStep::AfterMove, temp, kept);
        // What took the kept name is the file judged (a name changed between the look and the
        // move would move another): anything else goes back.
        struct stat moved {};
        const QByteArray keptNative = QFile::encodeName(keptName);
        const bool seen = ::fstatat(folder, keptNative.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0;
        if (!seen || !LeftoverSameFile(moved, st)) {
            // One reason, with what the move back did; the start's look logs it as it leaves
            // the file where it is, a writer here.
            why = QDir::toNativeSeparators(temp) + QStringLiteral(" was changed by another program while it was moved, ") +
                  LeftoverMoveBack(folder, name, keptName, temp, kept, seen ? &moved : nullptr);
            if (!startLook) MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + why, MDebug::Warning);
            return LeftoverOutcome::Left;
        }
        FileMoves::SyncFolder(folder);
    }
    if (keptName.isEmpty() && e == EEXIST) {
        why = QStringLiteral("File already exists (no free name beside ") + QDir::toNativeSeparators(target) +
              QStringLiteral(" to keep the measured decays of ") + QDir::toNativeSeparators(temp) + QStringLiteral(")");
        return LeftoverOutcome::Left;
    }
    if (keptName.isEmpty()) {
        why = LeftoverReason(e) + QStringLiteral(" (") + QDir::toNativeSeparators(temp) + holding +
              QStringLiteral(" and could not be kept beside ") + QDir::toNativeSeparators(target) + QStringLiteral(")");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: could not move ") + temp + QStringLiteral(" beside ") + target +
                        QStringLiteral(", ") + LeftoverReason(e),
                    MDebug::Warning);
        return LeftoverOutcome::Left;
    }
    const QString kept = folderPath + QLatin1Char('/') + keptName;
    MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + holding + QStringLiteral(", kept as ") + kept, MDebug::Warning);
    const QString left = holds == Holds::Unreadable
                             ? QStringLiteral(" did not finish and left ") + QDir::toNativeSeparators(temp) +
                                   QStringLiteral(", which cannot be read, so it may hold measured decays")
                             : QStringLiteral(" did not finish and left its measured decays in ") + QDir::toNativeSeparators(temp);
    Ui::Prompt::Current().MsgBox(QStringLiteral("An earlier scan or save to ") + QDir::toNativeSeparators(target) + left +
                                     QStringLiteral(". That file is kept as ") + QDir::toNativeSeparators(kept) + WayBackTo(keeping.Way),
                                 Ui::Exclamation, keeping.Title);
    return LeftoverOutcome::Cleared;
}

} // namespace

QString UnfinishedRecord() { return AppPaths::ProgramFolder() + QStringLiteral("/Unfinished files.json"); }

QString TemporaryName(const QString& target) { return target + QStringLiteral(".data"); }

std::vector<UnfinishedNote> ParseUnfinished(const QByteArray& bytes, QString& trouble) {
    trouble.clear();
    std::vector<UnfinishedNote> notes;
    if (bytes.size() > kUnfinishedRecordMax) {
        trouble = QStringLiteral("cannot be read: it holds more than ") + QString::number(kUnfinishedRecordMax) +
                  QStringLiteral(" bytes, more than any record of files being written; passed over");
        return notes;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // JSON that ends where a value is still open was cut short (a write that did not finish,
        // a full disk); anything else is no record.
        const bool cut = error.offset >= bytes.trimmed().size() && !bytes.trimmed().isEmpty();
        trouble = QStringLiteral("cannot be read: ") +
                  (cut ? QStringLiteral("it is cut short") : QStringLiteral("it is not JSON (") + error.errorString() +
                                                                 QStringLiteral(" at byte ") + QString::number(error.offset) +
                                                                 QStringLiteral(")")) +
                  QStringLiteral("; passed over");
        return notes;
    }
    if (!doc.isArray()) {
        trouble = QStringLiteral("cannot be read: it holds no list of files being written; passed over");
        return notes;
    }
    qsizetype unread = 0;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        UnfinishedNote n{o.value(QStringLiteral("target")).toString(), o.value(QStringLiteral("temp")).toString(),
                         o.value(QStringLiteral("extension")).toString(), o.value(QStringLiteral("title")).toString()};
        const int way = o.value(QStringLiteral("way")).toInt();
        n.Way = way == int(OpenedBy::LoadMeasurement) ? OpenedBy::LoadMeasurement
                : way == int(OpenedBy::NoCommand)     ? OpenedBy::NoCommand
                                                      : OpenedBy::FileOpen;
        if (n.Target.isEmpty() || n.Temp.isEmpty()) {
            ++unread;
            continue;
        }
        notes.push_back(std::move(n));
    }
    if (unread > 0)
        trouble = QString::number(unread) + (unread == 1 ? QStringLiteral(" note names") : QStringLiteral(" notes name")) +
                  QStringLiteral(" no file and target; passed over");
    return notes;
}

QByteArray ComposeUnfinished(const std::vector<UnfinishedNote>& notes) {
    QJsonArray list;
    for (const UnfinishedNote& n : notes)
        list.append(QJsonObject{{QStringLiteral("target"), n.Target},
                                {QStringLiteral("temp"), n.Temp},
                                {QStringLiteral("extension"), n.Extension},
                                {QStringLiteral("title"), n.Title},
                                {QStringLiteral("way"), int(n.Way)}});
    return QJsonDocument(list).toJson();
}

const QStringList& WritersEndings() {
    static const QStringList endings{QStringLiteral(".evq"), QStringLiteral(".kvm")};
    return endings;
}

QString NotAWritersNote(const UnfinishedNote& note) {
    // Every writer notes a whole path it was given and its TemporaryName; the kept name is
    // built from the extension, so one that is no file's ("/../x") could put it anywhere.
    if (!QDir::isAbsolutePath(note.Target) || QDir::cleanPath(note.Target) != note.Target || QFileInfo(note.Target).fileName().isEmpty())
        return QStringLiteral("its target ") + note.Target + QStringLiteral(" is no whole path of a file");
    if (note.Temp != TemporaryName(note.Target))
        return QStringLiteral("it is not the temporary name a writer gives ") + note.Target;
    static const QRegularExpression kFileExtension(QStringLiteral("^(\\.[A-Za-z0-9]{1,16})?$"));
    if (!kFileExtension.match(note.Extension).hasMatch())
        return QStringLiteral("its extension \"") + note.Extension + QStringLiteral("\" is no file's");
    // A target of another ending ("experiment", "results.csv") names a file of the user's own
    // next to a "<name>.data" that no writer made.
    const auto writers = [](const QString& name) {
        return std::any_of(WritersEndings().begin(), WritersEndings().end(),
                           [&](const QString& ending) { return name.endsWith(ending, Qt::CaseInsensitive); });
    };
    if (!writers(note.Target) || note.Extension.isEmpty() || !writers(note.Extension) ||
        !note.Target.endsWith(note.Extension, Qt::CaseInsensitive))
        return QStringLiteral("its target's ending is none a writer gives (") + WritersEndings().join(QStringLiteral(", ")) +
               QStringLiteral(")");
    return QString();
}

void SetBetweenJudgeAndAct(std::function<void(const QString& temp)> hook) { LeftoverBetweenJudgeAndAct() = std::move(hook); }

void SetAroundTheKeepingMove(std::function<void(KeepingStep step, const QString& temp, const QString& kept)> hook) {
    LeftoverAroundTheMove() = std::move(hook);
}

void NoteUnderWay(const QString& target, const QString& temp, const QString& extension, const Keeping& keeping) {
    std::vector<UnfinishedNote> notes;
    for (UnfinishedNote& n : ReadUnfinished())
        if (n.Temp != temp && NotAWritersNote(n).isEmpty() && LeftoverPathTaken(n.Temp)) notes.push_back(std::move(n));
    notes.push_back(UnfinishedNote{target, temp, extension, keeping.Title, keeping.Way});
    WriteUnfinished(notes);
}

void NoteDone(const QString& temp) {
    if (LeftoverPathTaken(temp) || !QFileInfo::exists(UnfinishedRecord())) return;
    std::vector<UnfinishedNote> notes = ReadUnfinished();
    const auto kept = std::remove_if(notes.begin(), notes.end(), [&](const UnfinishedNote& n) { return n.Temp == temp; });
    if (kept == notes.end()) return;
    notes.erase(kept, notes.end());
    WriteUnfinished(notes);
}

void KeepUnfinished() {
    const std::vector<UnfinishedNote> notes = ReadUnfinished();
    if (notes.empty()) return;
    std::vector<UnfinishedNote> left;
    for (const UnfinishedNote& n : notes) {
        const auto passOver = [&](const QString& why) {
            // The record may have been edited, copied from another machine or left by another
            // version: what it names is no leftover of a writer, and is not touched.
            MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: the note of ") + n.Temp + QStringLiteral(" for ") + n.Target +
                            QStringLiteral(" is passed over, ") + why,
                        MDebug::Warning);
        };
        if (const QString why = NotAWritersNote(n); !why.isEmpty()) {
            passOver(why);
            continue;
        }
        const QFileInfo temp(n.Temp);
        LeftoverFd folder;
        if (const QString why = LeftoverOpenWritersFolder(temp.path(), folder); !why.isEmpty()) {
            passOver(why);
            continue;
        }
        const QByteArray name = QFile::encodeName(temp.fileName());
        struct stat st {};
        if (!folder.IsOpen() || ::fstatat(folder.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;   // nothing there
        if (const QString why = LeftoverNotAWritersFile(st); !why.isEmpty()) {
            passOver(why);
            continue;
        }
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" was left by a writer that did not finish"),
                    MDebug::Warning);
        QString why;
        const LeftoverOutcome done = LeftoverClearAt(folder.Fd(), temp.path(), temp.fileName(), n.Target, n.Temp,
                                                     [](int fd) { return NumberedEntriesAt(fd); }, n.Extension, Keeping{n.Title, n.Way},
                                                     true, why);
        if (done == LeftoverOutcome::Cleared) continue;
        if (done == LeftoverOutcome::NotOurs) {
            passOver(why);
            continue;
        }
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" is left where it is, ") + why,
                    MDebug::Warning);
        // Not now (in use, changed meanwhile, or it could not be moved): the file is looked at
        // again at the next start.
        left.push_back(n);
    }
    WriteUnfinished(left);
}

QString KeepBeside(const QString& temp, const QString& target, const QString& extension, int& error) {
    const QString kept = FileMoves::MoveToFreeName(temp, KeptStem(target, extension), QStringLiteral("kept"), extension, error);
    if (!kept.isEmpty()) FileMoves::SyncFolderOf(kept);
    return kept;
}

QString ExtensionOf(const QString& target) {
    const QString suffix = QFileInfo(target).suffix();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

QString WayBackTo(OpenedBy way) {
    switch (way) {
    case OpenedBy::FileOpen: return QStringLiteral(", where File > Open finds it.");
    case OpenedBy::LoadMeasurement: return QStringLiteral(", where File > Load Measurement finds it.");
    case OpenedBy::NoCommand: break;
    }
    return QStringLiteral(". No command of ") + VersionInfo::Title() + QStringLiteral(" opens it; the decay-analysis program reads it.");
}

QString FolderInTheWay(const QString& temp) {
    return QStringLiteral("a folder named ") + QDir::toNativeSeparators(temp) + QStringLiteral(" stands where the file must be written");
}

Holds NumberedEntriesIn(const QString& path, const QString& storage) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return Holds::Nothing;
    LeftoverFd file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) return errno == ENOENT || errno == ELOOP ? Holds::Nothing : Holds::Unreadable;
    return NumberedEntriesAt(file.Fd(), storage);
}

Holds NumberedEntriesAt(int fd, const QString& storage) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return Holds::Nothing;
    // The compound-file engine opens by name: the process's own name of the open file reaches
    // that file and no other, whatever its folder's names are now.
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    struct stat via {};
    // Not reachable so (no /proc): what the file holds is unknown, and it may be a measurement.
    if (::stat(own.c_str(), &via) != 0 || !LeftoverSameFile(via, st)) return Holds::Unreadable;
    Cfb::File file;
    if (const Cfb::Status opened = Cfb::File::Open(own, true, file); !opened) {
        if (opened.Code == Cfb::Error::FileInUse) return Holds::Busy;
        // The system refused the read (this user may not, or the disk could not): what the file
        // holds is unknown, and it may be the only copy of a measurement.
        if ((opened.Code == Cfb::Error::Io || opened.Code == Cfb::Error::Broken) && opened.SysError != 0 && opened.SysError != ENOENT)
            return Holds::Unreadable;
        return Holds::Nothing;
    }
    Cfb::Storage root = file.Root();
    Cfb::Storage entries;
    if (!root.OpenStorage(storage.toStdU16String(), entries)) return Holds::Nothing;
    std::vector<Cfb::StatInfo> children;
    if (!entries.Enumerate(children)) return Holds::Nothing;
    for (const Cfb::StatInfo& child : children)
        if (LeftoverIsNumber(child.Name)) return Holds::Measurement;
    return Holds::Nothing;
}

QString KeptName(const QString& target, const QString& extension) {
    return FileMoves::FreeName(KeptStem(target, extension), QStringLiteral("kept"), extension);
}

bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const QString& title, QString& why) {
    return ClearTemporary(target, temp, judge, extension, Keeping{title, OpenedBy::FileOpen}, why);
}

bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const Keeping& keeping, QString& why) {
    why.clear();
    const QFileInfo at(temp);
    // The writer's folder as its own file will be made in it (a link on its path is the user's
    // choice), held open so that the look and the act are in that one folder.
    LeftoverFd folder(::open(QFile::encodeName(at.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // No folder: nothing lies there, and the new file's creation says why it cannot be made.
    if (!folder.IsOpen()) return true;
    return LeftoverClearAt(folder.Fd(), at.absolutePath(), at.fileName(), target, temp, judge, extension, keeping, false, why) ==
           LeftoverOutcome::Cleared;
}

}
