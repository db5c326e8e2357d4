#include "LeftoverFile.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CfbFile.h"
#include "FileMoves.h"
#include "MDebug.h"
#include "MFile.h"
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
#include <sys/stat.h>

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
    QFile file(UnfinishedRecord());
    if (!file.exists()) return {};
    const auto passedOver = [&](const QString& why) {
        MDebug::Log(QStringLiteral("LeftoverFile: the record ") + file.fileName() + QStringLiteral(" ") + why, MDebug::Warning);
    };
    if (file.size() > kUnfinishedRecordMax) {
        passedOver(QStringLiteral("cannot be read: it holds ") + QString::number(file.size()) +
                   QStringLiteral(" bytes, more than any record of files being written; passed over"));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        passedOver(QStringLiteral("cannot be read: ") + file.errorString() + QStringLiteral("; passed over"));
        return {};
    }
    QString trouble;
    std::vector<UnfinishedNote> notes = ParseUnfinished(file.read(kUnfinishedRecordMax + 1), trouble);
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
    return QString();
}

QString NotAWritersFile(const QString& temp) {
    const QByteArray native = QFile::encodeName(temp);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return QString();
    if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a link");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is no regular file (a pipe, a device or a socket)");
    // A folder on the way that is a link leads somewhere the writer never wrote.
    const QString folder = QFileInfo(temp).path();
    if (QFileInfo(folder).canonicalFilePath() != folder) return QStringLiteral("its folder is reached through a link");
    return QString();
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
        QString notOurs = NotAWritersNote(n);
        if (notOurs.isEmpty() && !LeftoverPathTaken(n.Temp)) continue;
        if (notOurs.isEmpty()) notOurs = NotAWritersFile(n.Temp);
        if (!notOurs.isEmpty()) {
            // The record may have been edited, copied from another machine or left by another
            // version: what it names is no leftover of a writer, and is not touched.
            MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: the note of ") + n.Temp + QStringLiteral(" for ") + n.Target +
                            QStringLiteral(" is passed over, ") + notOurs,
                        MDebug::Warning);
            continue;
        }
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" was left by a writer that did not finish"),
                    MDebug::Warning);
        QString why;
        if (ClearTemporary(n.Target, n.Temp, [](const QString& p) { return NumberedEntriesIn(p); }, n.Extension,
                           Keeping{n.Title, n.Way}, why))
            continue;
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" is left where it is, ") + why,
                    MDebug::Warning);
        // Not now (in use, or it could not be moved): the file is looked at again at the next start.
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
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() == 0) return Holds::Nothing;
    Cfb::File file;
    if (const Cfb::Status st = Cfb::File::Open(QFile::encodeName(path).toStdString(), true, file); !st) {
        if (st.Code == Cfb::Error::FileInUse) return Holds::Busy;
        // The system refused the read (this user may not, or the disk could not): what the file
        // holds is unknown, and it may be the only copy of a measurement.
        if ((st.Code == Cfb::Error::Io || st.Code == Cfb::Error::Broken) && st.SysError != 0 && st.SysError != ENOENT)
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
    if (!LeftoverPathTaken(temp)) return true;
    const QFileInfo info(temp);
    if (info.isDir() && !info.isSymLink()) {
        // Not ours to remove, nor a leftover of any writer: the user is told what is in the way.
        why = FolderInTheWay(temp);
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" is a folder, left as it is"),
                    MDebug::Warning);
        return false;
    }
    const Holds holds = info.isSymLink() ? Holds::Nothing : judge(temp);
    if (holds == Holds::Busy) {
        why = QStringLiteral("File in use: ") + QDir::toNativeSeparators(temp) + QStringLiteral(" is open in another program");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" is open in another program, left as it is"),
                    MDebug::Warning);
        return false;
    }
    if (holds == Holds::Nothing) {
        if (MFile::KillUserFile(temp)) {
            MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" holds no measured decay, deleted"));
            return true;
        }
        why = QStringLiteral("Permission denied");
        return false;
    }
    const QString holding = holds == Holds::Unreadable ? QStringLiteral(" cannot be read, so it may hold measured decays")
                                                       : QStringLiteral(" holds measured decays");
    int e = 0;
    const QString kept = KeepBeside(temp, target, extension, e);
    if (kept.isEmpty() && e == EEXIST) {
        why = QStringLiteral("File already exists (no free name beside ") + QDir::toNativeSeparators(target) +
              QStringLiteral(" to keep the measured decays of ") + QDir::toNativeSeparators(temp) + QStringLiteral(")");
        return false;
    }
    if (kept.isEmpty()) {
        why = QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(" (") + QDir::toNativeSeparators(temp) + holding +
              QStringLiteral(" and could not be kept beside ") + QDir::toNativeSeparators(target) + QStringLiteral(")");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: could not move ") + temp + QStringLiteral(" beside ") + target +
                        QStringLiteral(", ") + QString::fromLocal8Bit(std::strerror(e)),
                    MDebug::Warning);
        return false;
    }
    MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + holding + QStringLiteral(", kept as ") + kept, MDebug::Warning);
    const QString left = holds == Holds::Unreadable
                             ? QStringLiteral(" did not finish and left ") + QDir::toNativeSeparators(temp) +
                                   QStringLiteral(", which cannot be read, so it may hold measured decays")
                             : QStringLiteral(" did not finish and left its measured decays in ") + QDir::toNativeSeparators(temp);
    Ui::Prompt::Current().MsgBox(QStringLiteral("An earlier scan or save to ") + QDir::toNativeSeparators(target) + left +
                                     QStringLiteral(". That file is kept as ") + QDir::toNativeSeparators(kept) + WayBackTo(keeping.Way),
                                 Ui::Exclamation, keeping.Title);
    return true;
}

}
