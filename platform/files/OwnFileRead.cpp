/*
 * Reads files by name only when a regular file stands there, opening them through OpenRegularFile
 * without waiting. Read, ReadHead, ReadTail and Open all start with OpenRegular, which turns the
 * open into Read, NotAFile, Missing or Failed; any outcome but Read returns at once with no
 * descriptor left open. Read then reads in sequence up to one byte past its bound. ReadHead and
 * ReadTail size their range from the file's length at the open and read it with pread through
 * ReadPart, which closes the descriptor itself.
 */
#include "OwnFileRead.h"
#include "OwnFileOpen.h"
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace OwnFileRead {

namespace {

// Opens path for reading without waiting and looks at what was opened: Read with the descriptor
// for a regular file, else the outcome.
Result OpenRegular(const QString& path, int& fd) {
    Result r;
    const Opened opened = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    fd = opened.Fd;
    r.Error = opened.Error;
    r.Stat = opened.Stat;
    if (opened.Fd >= 0) r.What = Outcome::Read;
    else if (opened.NotAFile) r.What = Outcome::NotAFile;
    else r.What = opened.Error == ENOENT ? Outcome::Missing : Outcome::Failed;
    return r;
}

// Reads count bytes from offset of a regular file opened by OpenRegular, and closes it.
Result ReadPart(Result r, int fd, qint64 offset, qint64 count) {
    // A negative count reads nothing and leaves Bytes empty with the outcome still Read.
    r.Bytes.resize(static_cast<qsizetype>(std::max<qint64>(0, count)));
    qsizetype got = 0;
    while (got < r.Bytes.size()) {
        const ssize_t n = ::pread(fd, r.Bytes.data() + got, size_t(r.Bytes.size() - got), offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.Error = errno;
            r.What = Outcome::Failed;
            r.Bytes.clear();
            ::close(fd);
            return r;
        }
        // A file that shrank since the open ends the loop early, and truncate keeps only the bytes
        // that arrived.
        if (n == 0) break;
        got += n;
    }
    r.Bytes.truncate(got);
    ::close(fd);
    return r;
}

} // namespace

Result Read(const QString& path, qint64 maxBytes, bool keepOpen) {
    int fd = -1;
    Result r = OpenRegular(path, fd);
    if (r.What != Outcome::Read) return r;
    const auto done = [&](Outcome what) {
        r.What = what;
        // Only with keepOpen and a Read or TooLarge outcome does the descriptor pass to the
        // caller; in every other case it is closed here.
        if (keepOpen && (what == Outcome::Read || what == Outcome::TooLarge)) r.Fd = fd;
        else ::close(fd);
        return r;
    };
    // The size at the open already rules out a file over the bound, before any byte is read.
    if (r.Stat.st_size > maxBytes) return done(Outcome::TooLarge);
    // One byte past the bound tells a file that grew meanwhile.
    r.Bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes, r.Stat.st_size + 65536) + 1));
    qsizetype got = 0;
    for (;;) {
        if (got == r.Bytes.size()) {
            // A buffer full at maxBytes + 1 bytes proves the file holds more than the bound, so
            // reading stops and the check below gives TooLarge.
            if (got > maxBytes) break;
            // The buffer doubles up to maxBytes + 1: with maxBytes 1000000 and a file empty at the
            // open it starts at 65537, and a file that grew meanwhile takes it to 131074.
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

Result ReadHead(const QString& path, qint64 headBytes) {
    int fd = -1;
    Result r = OpenRegular(path, fd);
    if (r.What != Outcome::Read) return r;
    const qint64 count = std::min<qint64>(headBytes, r.Stat.st_size);
    return ReadPart(std::move(r), fd, 0, count);
}

Result ReadTail(const QString& path, qint64 tailBytes) {
    int fd = -1;
    Result r = OpenRegular(path, fd);
    if (r.What != Outcome::Read) return r;
    // With a 100-byte file and tailBytes 30, from is 70 and count 30; with tailBytes 500, from is
    // 0 and count 100.
    const qint64 from = std::max<qint64>(0, r.Stat.st_size - tailBytes), count = r.Stat.st_size - from;
    return ReadPart(std::move(r), fd, from, count);
}

Result Open(QFile& file, const QString& path) {
    int fd = -1;
    Result r = OpenRegular(path, fd);
    if (r.What != Outcome::Read) return r;
    // AutoCloseHandle gives the descriptor to file once the open succeeds; when it fails, the
    // descriptor is still closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.What = Outcome::Failed;
        r.Error = EIO;
    }
    return r;
}

QString NotAFile(const QString& path) {
    struct stat st {};
    return NotAFileAt(QFile::encodeName(path).constData(), st) ? Kind(st.st_mode) : QString();
}

QString NotAFileWords(mode_t mode) { return QStringLiteral("it is ") + Kind(mode) + QStringLiteral(", not a file"); }

QString Why(const Result& result) {
    switch (result.What) {
    case Outcome::Read:
    case Outcome::TooLarge: return QString();
    case Outcome::NotAFile: return NotAFileWords(result.Stat.st_mode);
    case Outcome::Missing:
    case Outcome::Failed: break;
    }
    // Missing reaches here too, and is worded by the system's text for its ENOENT.
    return QString::fromLocal8Bit(std::strerror(result.Error));
}

QString RemoveNoFileAtLockName(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Nothing there, or a link to nothing: the lock makes its own file or fails, without waiting.
    if (::stat(native.constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return QString();
    // A name that cannot be removed counts as nothing removed.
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
