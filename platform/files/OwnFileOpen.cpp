// Qt-free, so that the compound-file engine's fuzzed readers link it alone.
#include "OwnFileOpen.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace OwnFileRead {

Opened OpenRegularFile(const char* path, int flags, mode_t mode) {
    Opened o;
    int fd = -1;
    do fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        o.Error = errno;
        // What refuses an open of its own (a socket) is named by what stands at the name.
        if (o.Error != ENOENT) o.NotAFile = NotAFileAt(path, o.Stat);
        return o;
    }
    if (::fstat(fd, &o.Stat) != 0) {
        o.Error = errno;
        ::close(fd);
        return o;
    }
    if (!S_ISREG(o.Stat.st_mode)) {
        o.NotAFile = true;
        ::close(fd);
        return o;
    }
    // A regular file's reads and writes never wait; the flag goes so that nothing using it
    // thinks so.
    if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    o.Fd = fd;
    return o;
}

bool NotAFileAt(const char* path, struct stat& st) {
    struct stat there {};
    if (::stat(path, &there) != 0 || S_ISREG(there.st_mode)) return false;
    st = there;
    return true;
}

}
