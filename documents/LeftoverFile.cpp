#include "LeftoverFile.h"
#include "CfbFile.h"
#include "MDebug.h"
#include "MFile.h"
#include "Prompt.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// Moves from to to unless something is at to (a file, a link, a folder). 0 or the errno.
int LeftoverMoveNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
    // A filesystem without the no-replace rename: a hard link fails on anything at to.
    if (::link(f.constData(), t.constData()) != 0) return errno;
    if (::unlink(f.constData()) != 0) {
        const int u = errno;
        ::unlink(t.constData());
        return u;
    }
    return 0;
}

} // namespace

Holds NumberedEntriesIn(const QString& path, const QString& storage) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return Holds::Nothing;
    Cfb::File file;
    if (const Cfb::Status st = Cfb::File::Open(QFile::encodeName(path).toStdString(), true, file); !st)
        return st.Code == Cfb::Error::FileInUse ? Holds::Busy : Holds::Nothing;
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
    QString stem = target;
    if (!extension.isEmpty() && stem.endsWith(extension, Qt::CaseInsensitive)) stem.chop(extension.size());
    for (int n = 1;; ++n) {
        const QString name = stem + QStringLiteral(" (kept %1)").arg(n) + extension;
        if (!LeftoverPathTaken(name)) return name;
    }
}

bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const QString& title, QString& why) {
    why.clear();
    if (!LeftoverPathTaken(temp)) return true;
    const Holds holds = QFileInfo(temp).isSymLink() ? Holds::Nothing : judge(temp);
    if (holds == Holds::Busy) {
        why = QStringLiteral("File in use: ") + QDir::toNativeSeparators(temp) + QStringLiteral(" is open in another program");
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" is open in another program, left as it is"),
                    MDebug::Warning);
        return false;
    }
    if (holds == Holds::Nothing) {
        if (MFile::KillUserFile(temp)) return true;
        why = QStringLiteral("Permission denied");
        return false;
    }
    // Another writer may take the free name between the look and the move: the move never
    // replaces it, and the next free name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString kept = KeptName(target, extension);
        const int e = LeftoverMoveNoReplace(temp, kept);
        if (e == EEXIST) continue;
        if (e != 0) {
            why = QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(" (") + QDir::toNativeSeparators(temp) +
                  QStringLiteral(" holds measured decays and could not be kept as ") + QDir::toNativeSeparators(kept) +
                  QStringLiteral(")");
            MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: could not move ") + temp + QStringLiteral(" to ") + kept +
                            QStringLiteral(", ") + QString::fromLocal8Bit(std::strerror(e)),
                        MDebug::Warning);
            return false;
        }
        MFile::SyncFolderOf(kept);
        MDebug::Log(QStringLiteral("LeftoverFile.ClearTemporary: ") + temp + QStringLiteral(" holds measured decays, kept as ") + kept,
                    MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("An earlier scan or save to ") + QDir::toNativeSeparators(target) +
                                         QStringLiteral(" did not finish and left its measured decays in ") +
                                         QDir::toNativeSeparators(temp) + QStringLiteral(". That file is kept as ") +
                                         QDir::toNativeSeparators(kept) + QStringLiteral(", where File > Open finds it."),
                                     Ui::Exclamation, title);
        return true;
    }
    why = QStringLiteral("File already exists (no free name beside ") + QDir::toNativeSeparators(target) +
          QStringLiteral(" to keep the measured decays of ") + QDir::toNativeSeparators(temp) + QStringLiteral(")");
    return false;
}

}
