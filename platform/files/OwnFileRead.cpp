#include "OwnFileRead.h"
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace OwnFileRead {

Result Read(const QString& path, qint64 maxBytes, bool keepOpen) {
    Result r;
    int fd = -1;
    do fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        r.Error = errno;
        r.What = r.Error == ENOENT ? Outcome::Missing : Outcome::Failed;
        return r;
    }
    const auto done = [&](Outcome what) {
        r.What = what;
        if (keepOpen && (what == Outcome::Read || what == Outcome::TooLarge)) r.Fd = fd;
        else ::close(fd);
        return r;
    };
    if (::fstat(fd, &r.Stat) != 0) {
        r.Error = errno;
        return done(Outcome::Failed);
    }
    if (!S_ISREG(r.Stat.st_mode)) return done(Outcome::NotAFile);
    if (r.Stat.st_size > maxBytes) return done(Outcome::TooLarge);
    // One byte past the bound tells a file that grew meanwhile.
    r.Bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes, r.Stat.st_size + 65536) + 1));
    qsizetype got = 0;
    for (;;) {
        if (got == r.Bytes.size()) {
            if (got > maxBytes) break;
            r.Bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes + 1, 2 * qint64(got))));
        }
        const ssize_t n = ::read(fd, r.Bytes.data() + got, size_t(r.Bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.Error = errno;
            r.Bytes.clear();
            return done(Outcome::Failed);
        }
        if (n == 0) break;
        got += n;
    }
    r.Bytes.truncate(got);
    if (got > maxBytes) {
        r.Bytes.clear();
        return done(Outcome::TooLarge);
    }
    return done(Outcome::Read);
}

QString RemoveNoFileAtLockName(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Nothing there, or a link to nothing: the lock makes its own file or fails, without waiting.
    if (::stat(native.constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return QString();
    if (::unlink(native.constData()) != 0) return QString();
    return Kind(st.st_mode);
}

QString Kind(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    return QStringLiteral("no file");
}

}
