#include "FileMoves.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FileMoves {

int MoveNoReplace(const QString& from, const QString& to) {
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

QString FreeName(const QString& stem, const QString& label, const QString& extension) {
    for (int n = 1;; ++n) {
        const QString name = stem + QStringLiteral(" (") + label + QLatin1Char(' ') + QString::number(n) + QLatin1Char(')') + extension;
        const QFileInfo at(name);
        if (!at.exists() && !at.isSymLink()) return name;
    }
}

QString MoveToFreeName(const QString& from, const QString& stem, const QString& label, const QString& extension, int& error) {
    error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QString name = FreeName(stem, label, extension);
        error = MoveNoReplace(from, name);
        if (error == 0) return name;
    }
    return QString();
}

void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}
