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
#include <vector>
#include <cerrno>
#include <cstring>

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

// A temporary file a writer made, as the record notes it.
struct UnfinishedNote {
    QString Target, Temp, Extension, Title;
    OpenedBy Way = OpenedBy::FileOpen;
};

// The record is the program's own and small (a note per file being written): one far larger
// is no record of ours and is read as empty.
constexpr qint64 kUnfinishedRecordMax = 1024 * 1024;

std::vector<UnfinishedNote> ReadUnfinished() {
    std::vector<UnfinishedNote> notes;
    QFile file(UnfinishedRecord());
    if (!file.exists()) return notes;
    if (file.size() > kUnfinishedRecordMax || !file.open(QIODevice::ReadOnly)) {
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + file.fileName() + QStringLiteral(" cannot be read, passed over"),
                    MDebug::Warning);
        return notes;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        UnfinishedNote n{o.value(QStringLiteral("target")).toString(), o.value(QStringLiteral("temp")).toString(),
                         o.value(QStringLiteral("extension")).toString(), o.value(QStringLiteral("title")).toString()};
        const int way = o.value(QStringLiteral("way")).toInt();
        n.Way = way == int(OpenedBy::LoadMeasurement) ? OpenedBy::LoadMeasurement
                : way == int(OpenedBy::NoCommand)     ? OpenedBy::NoCommand
                                                      : OpenedBy::FileOpen;
        if (!n.Target.isEmpty() && !n.Temp.isEmpty()) notes.push_back(n);
    }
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
        QJsonArray list;
        for (const UnfinishedNote& n : notes)
            list.append(QJsonObject{{QStringLiteral("target"), n.Target},
                                    {QStringLiteral("temp"), n.Temp},
                                    {QStringLiteral("extension"), n.Extension},
                                    {QStringLiteral("title"), n.Title},
                                    {QStringLiteral("way"), int(n.Way)}});
        MFile::WriteFileReplacing(path, QJsonDocument(list).toJson());
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("LeftoverFile: the record of files being written could not be written, ") + e.Description,
                    MDebug::Warning);
    }
}

} // namespace

QString UnfinishedRecord() { return AppPaths::ProgramFolder() + QStringLiteral("/Unfinished files.json"); }

void NoteUnderWay(const QString& target, const QString& temp, const QString& extension, const Keeping& keeping) {
    std::vector<UnfinishedNote> notes;
    for (UnfinishedNote& n : ReadUnfinished())
        if (n.Temp != temp && LeftoverPathTaken(n.Temp)) notes.push_back(std::move(n));
    notes.push_back(UnfinishedNote{target, temp, extension, keeping.Title, keeping.Way});
    WriteUnfinished(notes);
}

void KeepUnfinished() {
    const std::vector<UnfinishedNote> notes = ReadUnfinished();
    if (notes.empty()) return;
    std::vector<UnfinishedNote> left;
    for (const UnfinishedNote& n : notes) {
        if (!LeftoverPathTaken(n.Temp)) continue;
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" was left by a writer that did not finish"),
                    MDebug::Warning);
        QString why;
        if (ClearTemporary(n.Target, n.Temp, [](const QString& p) { return NumberedEntriesIn(p); }, n.Extension,
                           Keeping{n.Title, n.Way}, why))
            continue;
        MDebug::Log(QStringLiteral("LeftoverFile.KeepUnfinished: ") + n.Temp + QStringLiteral(" is left where it is, ") + why,
                    MDebug::Warning);
        // Not ours to clear (a folder), or not now (in use, or it could not be moved): a
        // file is looked at again at the next start.
        if (!QFileInfo(n.Temp).isDir()) left.push_back(n);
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
