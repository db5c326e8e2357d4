#pragma once
// Compound-file (MS-CFB) engine, direct mode, in place.
//
// Version 3 files (512-byte sectors) are created; version 3 and 4 files are opened. Every public
// call leaves the file consistent on disk before it returns, so a process that dies between
// calls, or a plain copy of an open file, leaves a readable file. A Batch (CfbBatch.h) makes many
// calls one unit on disk instead, written once when it ends. A file is open once at a time
// (in-process table plus flock), and an element (storage or stream) is open once at a time.
//
// Plain C++ without Qt, so the reader can be fuzzed on its own. Errors come back as a Status
// with a code and a text; nothing here logs. A file and its handles belong to one thread at a
// time. Space freed inside a file is reused; the file itself never shrinks.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Cfb {

enum class Error {
    None = 0,
    NotFound,        // no such file or element
    AlreadyExists,   // an element of that name exists
    FileInUse,       // the file is open already (this process or another)
    ElementInUse,    // the element (or one inside it) is open
    Corrupt,         // the file is not a valid compound file
    Truncated,       // the file ends before sectors its own FAT describes (cut short)
    TooLarge,        // the file would grow past the format's limit
    InvalidName,
    InvalidArgument,
    ReadOnly,
    Closed,          // the file or handle is closed
    Io,              // the operating system refused a read or write
    Broken,          // an earlier write failed part-way; reopen the file
};

struct Status {
    Error Code = Error::None;
    std::string Text;
    // The system's error number (errno) when a system call refused (Io, Broken); 0 otherwise.
    // It is what lets a message say why: "Permission denied", "No space left on device".
    int SysError = 0;
    bool Ok() const { return Code == Error::None; }
    explicit operator bool() const { return Ok(); }
};

enum class ElementType : uint8_t { Unknown = 0, Storage = 1, Stream = 2, Root = 5 };

using Clsid = std::array<uint8_t, 16>;

struct StatInfo {
    std::u16string Name;
    ElementType Type = ElementType::Unknown;
    uint64_t Size = 0;          // streams only
    Clsid Class{};              // storages only
    uint64_t Created = 0;       // FILETIME (100 ns since 1601), 0 when not set
    uint64_t Modified = 0;
    uint32_t StateBits = 0;
};

// Largest file a version 3 compound file may reach.
constexpr uint64_t kMaxFileSizeV3 = 0x7FFFFF00ull;

class Impl;
class Storage;
class Stream;

class File {
public:
    File();
    ~File();                       // closes the file; open handles then report Error::Closed
    File(File&&) noexcept;
    File& operator=(File&&) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates a version 3 file. With replace, an existing file not open elsewhere is replaced;
    // without it, an existing file (or a link) fails with Error::AlreadyExists, and a file it
    // made but could not write into is removed before the failure returns.
    static Status Create(const std::string& path, File& out, bool replace = true);
    static Status Open(const std::string& path, bool readOnly, File& out);
    // A file held in memory (tests and fuzzing). No locking.
    static Status OpenMemory(std::vector<uint8_t> bytes, bool readOnly, File& out);
    static Status CreateMemory(File& out);
    // Bytes of a memory file as they would be on disk.
    std::vector<uint8_t> MemoryBytes() const;

    bool IsOpen() const;
    bool IsReadOnly() const;
    Status Close();                // writes what an open batch changed first; Broken after a failed write
    Status Flush();                // writes what an open batch changed, then fsync; Broken after a failed write
    Storage Root();
    int MajorVersion() const;
    // Data a batch holds in memory before it writes it out early (16 MiB unless set).
    void SetBatchMemory(uint64_t bytes);

    // Checks the structure (chains, sector ownership, red-black trees, child order) and
    // returns one line per problem; empty when the file is sound.
    std::vector<std::string> CheckInvariants() const;

private:
    std::shared_ptr<Impl> d;
    friend class Storage;
    friend class Batch;
};

class Storage {
public:
    Storage();
    ~Storage();                    // closes the handle
    Storage(Storage&&) noexcept;
    Storage& operator=(Storage&&) noexcept;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    bool IsOpen() const;
    void Close();

    // With replace, an existing element of that name (and all it holds) is destroyed first.
    Status CreateStorage(const std::u16string& name, Storage& out, bool replace = false);
    Status OpenStorage(const std::u16string& name, Storage& out);
    Status CreateStream(const std::u16string& name, Stream& out, bool replace = false);
    Status OpenStream(const std::u16string& name, Stream& out);

    Status DestroyElement(const std::u16string& name);
    Status RenameElement(const std::u16string& oldName, const std::u16string& newName);
    // Moves or copies a child to another storage of this file or of another file.
    Status MoveElementTo(const std::u16string& name, Storage& dest, const std::u16string& newName,
                         bool copy);
    // Copies every child into dest: streams of the same name are replaced, storages merged.
    Status CopyTo(Storage& dest);

    // Children in the format's order: shorter names first, then by upper-case comparison.
    Status Enumerate(std::vector<StatInfo>& out) const;
    Status Stat(StatInfo& out) const;
    Status StatElement(const std::u16string& name, StatInfo& out) const;
    Status SetClass(const Clsid& clsid);
    Status SetTimes(uint64_t created, uint64_t modified);
    Status SetElementTimes(const std::u16string& name, uint64_t created, uint64_t modified);
    Status SetStateBits(uint32_t bits);

private:
    friend class File;
    friend class Impl;
    friend class Batch;
    Status OpenChild(const std::u16string& name, uint8_t type, bool create, bool replace, uint32_t& nid);
    std::shared_ptr<Impl> d;
    uint32_t id = 0xFFFFFFFFu;
    bool registered = false;       // counted in the open-element table (all but the root)
};

class Stream {
public:
    Stream();
    ~Stream();
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool IsOpen() const;
    void Close();
    uint64_t Size() const;
    // Reads up to n bytes at offset; *got receives the count (short at the end of the stream).
    Status Read(uint64_t offset, void* buf, size_t n, size_t* got) const;
    // Writes n bytes at offset, growing the stream when needed (a gap reads as zeros).
    Status Write(uint64_t offset, const void* buf, size_t n);
    Status SetSize(uint64_t size);
    Status Stat(StatInfo& out) const;

private:
    friend class Impl;
    friend class Storage;
    std::shared_ptr<Impl> d;
    uint32_t id = 0xFFFFFFFFu;
};

// Name order of the format: shorter first, then code units compared after upper-casing.
int CompareNames(std::u16string_view a, std::u16string_view b);
const char* ErrorName(Error e);

} // namespace Cfb
