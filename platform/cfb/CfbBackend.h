#pragma once
// Byte storage under a compound file: a file descriptor or a memory buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Cfb {

// One piece of a vectored write: the pieces land one after the other.
struct WritePart {
    const uint8_t* Bytes;
    size_t Len;
};
// The most pieces one vectored write takes.
constexpr size_t kMaxWriteParts = 512;

class Backend {
public:
    virtual ~Backend() = default;
    // Reads n bytes at off; bytes past the end read as zero. False on an I/O error.
    virtual bool Read(uint64_t off, void* p, size_t n) = 0;
    virtual bool Write(uint64_t off, const void* p, size_t n) = 0;
    // Writes the parts one after the other from off (at most kMaxWriteParts).
    virtual bool WriteParts(uint64_t off, const std::vector<WritePart>& parts) {
        for (const WritePart& w : parts) {
            if (!Write(off, w.Bytes, w.Len)) return false;
            off += w.Len;
        }
        return true;
    }
    virtual uint64_t Size() = 0;
    virtual bool Resize(uint64_t size) = 0;
    // Makes room on the medium for the bytes from off to off + len (the file grows to hold
    // them, as zeros), so that writes there cannot run out of space; False when the medium has
    // none.
    virtual bool Reserve(uint64_t off, uint64_t len) { return off + len <= Size() || Resize(off + len); }
    virtual bool Sync() = 0;
    // The system's error number of the last call that returned false (0 when none says why).
    virtual int LastError() const { return 0; }
};

class FdBackend : public Backend {
public:
    explicit FdBackend(int fd) : fd_(fd) {}
    ~FdBackend() override;
    bool Read(uint64_t off, void* p, size_t n) override;
    bool Write(uint64_t off, const void* p, size_t n) override;
    bool WriteParts(uint64_t off, const std::vector<WritePart>& parts) override; // one pwritev
    uint64_t Size() override;
    bool Resize(uint64_t size) override;
    bool Reserve(uint64_t off, uint64_t len) override;
    bool Sync() override;
    int LastError() const override { return err_; }
    int Fd() const { return fd_; }
private:
    bool Refused();   // keeps errno and answers false
    int fd_;
    int err_ = 0;
};

class MemoryBackend : public Backend {
public:
    explicit MemoryBackend(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Read(uint64_t off, void* p, size_t n) override;
    bool Write(uint64_t off, const void* p, size_t n) override;
    uint64_t Size() override { return bytes_.size(); }
    bool Resize(uint64_t size) override;
    bool Sync() override { return true; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
private:
    std::vector<uint8_t> bytes_;
};

} // namespace Cfb
