#include "CfbBackend.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Cfb {

FdBackend::~FdBackend() {
    if (fd_ >= 0) ::close(fd_);
}

bool FdBackend::Refused() {
    err_ = errno;
    return false;
}

bool FdBackend::Read(uint64_t off, void* p, size_t n) {
    auto* out = static_cast<uint8_t*>(p);
    while (n > 0) {
        ssize_t r = ::pread(fd_, out, n, off_t(off));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Refused();
        }
        if (r == 0) { // past the end
            std::memset(out, 0, n);
            return true;
        }
        out += r;
        off += uint64_t(r);
        n -= size_t(r);
    }
    return true;
}

bool FdBackend::Write(uint64_t off, const void* p, size_t n) {
    auto* in = static_cast<const uint8_t*>(p);
    while (n > 0) {
        ssize_t r = ::pwrite(fd_, in, n, off_t(off));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Refused();
        }
        if (r == 0) { // nothing written and no error given: the medium took no more
            err_ = ENOSPC;
            return false;
        }
        in += r;
        off += uint64_t(r);
        n -= size_t(r);
    }
    return true;
}

bool FdBackend::WriteParts(uint64_t off, const std::vector<WritePart>& parts) {
    iovec iov[kMaxWriteParts];
    size_t count = 0;
    for (const WritePart& w : parts) {
        if (count == kMaxWriteParts) {
            err_ = 0;
            return false;
        }
        if (w.Len > 0) iov[count++] = {const_cast<uint8_t*>(w.Bytes), w.Len};
    }
    size_t first = 0;
    while (first < count) {
        ssize_t r = ::pwritev(fd_, iov + first, int(count - first), off_t(off));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Refused();
        }
        if (r == 0) { // nothing written and no error given: the medium took no more
            err_ = ENOSPC;
            return false;
        }
        off += uint64_t(r);
        // A short write: carry on from where it stopped.
        size_t done = size_t(r);
        while (first < count && done >= iov[first].iov_len) done -= iov[first++].iov_len;
        if (first < count) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    return true;
}

uint64_t FdBackend::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return uint64_t(st.st_size);
}

bool FdBackend::Resize(uint64_t size) { return ::ftruncate(fd_, off_t(size)) == 0 || Refused(); }

bool FdBackend::Reserve(uint64_t off, uint64_t len) {
    if (len == 0) return true;
    const int e = ::posix_fallocate(fd_, off_t(off), off_t(len));
    if (e == 0) return true;
    // A medium that cannot reserve space ahead leaves it to the writes to find out.
    if (e == EINVAL || e == EOPNOTSUPP) return Backend::Reserve(off, len);
    err_ = e;
    return false;
}

bool FdBackend::Sync() { return ::fsync(fd_) == 0 || Refused(); }

bool MemoryBackend::Read(uint64_t off, void* p, size_t n) {
    auto* out = static_cast<uint8_t*>(p);
    if (off >= bytes_.size()) {
        std::memset(out, 0, n);
        return true;
    }
    size_t avail = size_t(std::min<uint64_t>(n, bytes_.size() - off));
    std::memcpy(out, bytes_.data() + off, avail);
    if (avail < n) std::memset(out + avail, 0, n - avail);
    return true;
}

bool MemoryBackend::Write(uint64_t off, const void* p, size_t n) {
    if (off + n > bytes_.size()) bytes_.resize(size_t(off + n));
    std::memcpy(bytes_.data() + off, p, n);
    return true;
}

bool MemoryBackend::Resize(uint64_t size) {
    bytes_.resize(size_t(size));
    return true;
}

} // namespace Cfb
