#include "FileMoves.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileMoves {

int MoveNoReplaceAt(int fromFolder, const QString& from, int toFolder, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(fromFolder, f.constData(), toFolder, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
    // A filesystem without the no-replace rename: a hard link fails on anything at to.
    if (::linkat(fromFolder, f.constData(), toFolder, t.constData(), 0) != 0) return errno;
    if (::unlinkat(fromFolder, f.constData(), 0) != 0) {
        const int u = errno;
        ::unlinkat(toFolder, t.constData(), 0);
        return u;
    }
    return 0;
}

int MoveNoReplace(const QString& from, const QString& to) { return MoveNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to); }

QString FreeNameAt(int folder, const QString& stem, const QString& label, const QString& extension) {
    for (int n = 1;; ++n) {
        const QString name = stem + QStringLiteral(" (") + label + QLatin1Char(' ') + QString::number(n) + QLatin1Char(')') + extension;
        struct stat st {};
        // Anything that stands there, a dangling link too, takes the name; one that cannot be
        // looked at is tried, and the move says why it fails.
        if (::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return name;
    }
}

QString FreeName(const QString& stem, const QString& label, const QString& extension) {
    return FreeNameAt(AT_FDCWD, stem, label, extension);
}

QString MoveToFreeNameAt(int folder, const QString& from, const QString& stem, const QString& label, const QString& extension,
                         int& error) {
    error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QString name = FreeNameAt(folder, stem, label, extension);
        error = MoveNoReplaceAt(folder, from, folder, name);
        if (error == 0) return name;
    }
    return QString();
}

QString MoveToFreeName(const QString& from, const QString& stem, const QString& label, const QString& extension, int& error) {
    return MoveToFreeNameAt(AT_FDCWD, from, stem, label, extension, error);
}

void SyncFolder(int folder) {
    // A folder opened only as a place cannot be synced itself: it is opened for reading here.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}
