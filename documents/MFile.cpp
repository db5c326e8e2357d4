#include "MFile.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "Storage.h"
#include "Stream.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace MFile {

bool PathExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool IsFolder(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        MDebug::LogMessage(QStringLiteral("MFile.IsFolder: %1 - no such folder").arg(path), 2);
        return false;
    }
    return info.isDir();
}

bool FileExists(const QString& path) {
    const bool exists = PathExists(path);
    const bool folder = IsFolder(path);
    return exists && !folder;
}

namespace {
// Removes the file when it is there; raises error 70 when the platform refuses.
void RemoveOnce(const QString& path) {
    QFile f(path);
    if (!f.remove())
        throw AppError(VbErr::PermissionDenied, QStringLiteral("MFile.KillFile"),
                       QStringLiteral("Permission denied: %1 (%2)").arg(path, f.errorString()));
}

bool Gone(const QString& path) {
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}
}

namespace {
std::function<void(qint32)>& KillFilePause() {
    static std::function<void(qint32)> pause;
    return pause;
}
}

void SetKillFilePause(std::function<void(qint32 waitMs)> pause) { KillFilePause() = std::move(pause); }

void KillFile(const QString& path, qint32 waitMs) {
    for (int attempt = 0; attempt < 5 && FileExists(path); ++attempt) {
        RemoveOnce(path);
        if (waitMs > 0) {
            if (KillFilePause()) KillFilePause()(waitMs);
            else QThread::msleep(static_cast<unsigned long>(waitMs));
        }
    }
    if (FileExists(path)) MGlobals::FatalError(QStringLiteral("MFile.KillFile: failed to kill file ") + path);
}

bool KillUserFile(const QString& path, qint32 waitMs) {
    for (int attempt = 0; attempt < 5 && !Gone(path); ++attempt) {
        if (QFileInfo(path).isDir()) return false;
        QFile::remove(path);
        if (Gone(path)) return true;
        if (waitMs > 0) QThread::msleep(static_cast<unsigned long>(waitMs));
    }
    if (Gone(path)) return true;
    MDebug::LogMessage(QStringLiteral("MFile.KillUserFile: failed to delete ") + path, 1);
    return false;
}

void SplitPath(const QString& fullPath, QString& fileName, QString& folder) {
    const qsizetype cut = std::max(fullPath.lastIndexOf(QLatin1Char('\\')), fullPath.lastIndexOf(QLatin1Char('/')));
    fileName = fullPath.mid(cut + 1);
    folder = fullPath.left(cut + 1);
}

QString FileNamePart(const QString& path) {
    QString name, folder;
    SplitPath(path, name, folder);
    return name;
}

QString StripExtension(const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

QString BareName(const QString& path) { return StripExtension(FileNamePart(path)); }

void WriteFileReplacing(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // A target that is a link would otherwise be replaced by a plain file behind the user's back.
    file.setDirectWriteFallback(false);
    const auto fail = [&](const QString& doing) {
        throw AppError(75, QStringLiteral("MFile.WriteFileReplacing"),
                       QStringLiteral("Path/File access error (%1 %2: %3)").arg(doing, path, file.errorString()));
    };
    if (path.isEmpty() || QFileInfo(path).isDir()) fail(QStringLiteral("cannot write"));
    if (!file.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot create"));
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        fail(QStringLiteral("cannot write"));
    }
    if (!file.commit()) fail(QStringLiteral("cannot replace"));
}

void CreateDataSetSkeleton(Storage& root, const QString& name, const QString& measurement) {
    const auto information = root.CreateStorage(QStringLiteral("Information"));
    root.CreateStorage(QStringLiteral("Prompts"));
    root.CreateStorage(QStringLiteral("Decays"));
    root.CreateStorage(QStringLiteral("Fits"));
    root.CreateStream(QStringLiteral("Version"))->WriteData(QStringLiteral("version 1.0"));
    information->CreateStream(QStringLiteral("Name"))->WriteData(name);
    information->CreateStream(QStringLiteral("Measurement"))->WriteData(measurement);
    float tcal = 0.0f;
    const qint16 range = MGlobals::TACRangeIndex;
    const auto& table = MGlobals::TCalTable;
    if (table.IsDimensioned() && range >= table.LBound() && range <= table.UBound()) tcal = table(range);
    information->CreateStream(QStringLiteral("TCal"))->WriteData(QVariant::fromValue(tcal));
}

} // namespace MFile
