// Public face of the compound-file engine: handles, locking and the Status boundary.
#include "CfbFile.h"
#include "CfbImpl.h"
#include "OwnFileOpen.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Cfb {

namespace {
// The table of open files is never destroyed: files still open when the process exits (held by
// other static objects) close after static destruction has begun, and must find it intact.
std::mutex& OpenMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Keys are (device, inode) pairs, so two paths or links to one file count as one open file.
std::set<std::pair<uint64_t, uint64_t>>& OpenFiles() {
    static auto* files = new std::set<std::pair<uint64_t, uint64_t>>;
    return *files;
}

// Memory files never set HasLockKey, and clearing it after the erase makes a second call do
// nothing.
void ReleaseLock(Impl& d) {
    if (!d.HasLockKey) return;
    std::lock_guard<std::mutex> g(OpenMutex());
    OpenFiles().erase({d.LockKeyDev, d.LockKeyIno});
    d.HasLockKey = false;
}

// Writes what an open batch changed, then closes; the status is that of the writing.
Status CloseImpl(Impl& d) {
    // Closed makes a second close return success without writing again.
    if (d.Closed) return Status{};
    Status written;
    // A file whose last write failed closes with that failure: what it was asked to hold is not
    // all on disk.
    if (d.BrokenState && !d.ReadOnly)
        written = Status{Error::Broken, "An earlier write to the compound file failed; close and reopen it", d.BrokenSysError};
    // A batch commit that throws becomes the returned status, but the close still goes on: the
    // handle is marked closed, the descriptor dropped and the key released.
    if (d.BatchPending && !d.ReadOnly && !d.BrokenState) {
        try {
            d.CommitBatch();
        } catch (const Failure& e) {
            written = Status{e.Code, e.Text, e.SysError};
        } catch (const std::bad_alloc&) {
            written = Status{Error::Io, "Out of memory"};
        }
    }
    // The table entry is erased only after the descriptor, and with it the flock, is gone. Another
    // open of the same file in this process therefore sees the key and the lock vanish in that
    // order, and is never refused as open in another program.
    d.Closed = true;
    // Emptying the table first means handles still alive find Closed set, and their Close skips
    // the erase.
    d.OpenElems.clear();
    d.Io.reset(); // closes the descriptor, which drops the flock
    ReleaseLock(d);
    return written;
}

// Only a failure raised while the file was being changed (Mutating set) marks it broken. A refusal
// before any change leaves the file usable.
Status Caught(Impl* d, Error code, std::string text, int sysError = 0) {
    if (d && d->Mutating) {
        d->BrokenState = true;
        d->BrokenSysError = sysError;
        d->Mutating = false;
    }
    return Status{code, std::move(text), sysError};
}

// Runs one public operation on one or two files; whatever changed is written before return.
template <class F>
Status Run(Impl* d, F&& f, Impl* d2 = nullptr) {
    // An empty handle maps to Closed before anything runs. When a second file takes part, it is
    // committed before the first. If its commit throws, the first is not committed, and the catch
    // marks the first broken too if it was mutating. The second file's status is dropped; the
    // first's is returned.
    if (!d) return Status{Error::Closed, "The handle is not open"};
    try {
        d->CheckUsable();
        if (d2) d2->CheckUsable();
        f();
        if (d2 && d2->Mutating) {
            d2->CommitOrDefer();
            d2->EndMutation();
        }
        if (d->Mutating) {
            d->CommitOrDefer();
            d->EndMutation();
        }
        return Status{};
    } catch (const Failure& e) {
        if (d2) Caught(d2, e.Code, e.Text, e.SysError);
        return Caught(d, e.Code, e.Text, e.SysError);
    } catch (const std::bad_alloc&) {
        if (d2) Caught(d2, Error::Io, "");
        return Caught(d, Error::Io, "Out of memory");
    }
}

// Owns fd from the start: every early return closes it, and once the Impl exists its backend holds
// it and CloseImpl closes it.
Status OpenFd(const std::string& path, int fd, bool readOnly, bool create, File& out,
              std::shared_ptr<Impl>& impl) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status{Error::Io, "Not a regular file: " + path};
    }
    const std::pair<uint64_t, uint64_t> key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    {
        std::lock_guard<std::mutex> g(OpenMutex());
        // The table lookup and the flock both happen under one mutex, so two threads opening the
        // same file cannot both pass. LOCK_NB makes a lock held by another process fail at once
        // instead of waiting.
        if (OpenFiles().count(key)) {
            ::close(fd);
            return Status{Error::FileInUse, "The file is already open: " + path};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Status{Error::FileInUse, "The file is open in another program: " + path};
        }
        OpenFiles().insert(key);
    }
    impl = std::make_shared<Impl>();
    impl->Io = std::make_unique<FdBackend>(fd);
    impl->Path = path;
    impl->ReadOnly = readOnly;
    impl->LockKeyDev = key.first;
    impl->LockKeyIno = key.second;
    impl->HasLockKey = true;
    // On failure CloseImpl drops the descriptor and the key, and impl is reset so out stays
    // closed.
    Status s = Run(impl.get(), [&] {
        if (create) impl->InitNew();
        else impl->Load();
    });
    if (!s) {
        CloseImpl(*impl);
        impl.reset();
    }
    return s;
}

// Estimates the sectors a copy of the subtree may need, used with RequireRoom so a copy too large
// fails before anything changes. Each entry counts one sector, plus its data rounded up to whole
// sectors, plus one more when it is under kMiniCutoff. With 512-byte sectors, a 1000-byte stream
// under the cutoff counts 1 + 2 + 1 = 4.
uint64_t SubtreeSectors(const Impl& d, uint32_t id) {
    uint64_t total = 0;
    std::vector<uint32_t> todo{id};
    while (!todo.empty()) {
        uint32_t x = todo.back();
        todo.pop_back();
        total += 1 + (d.Dir[x].Size + d.SectorSize - 1) / d.SectorSize + (d.Dir[x].Size < kMiniCutoff ? 1 : 0);
        if (d.Dir[x].Type == 1)
            for (uint32_t c : d.Children(x)) todo.push_back(c);
    }
    return total;
}
} // namespace

// Values outside the enum give "?".
const char* ErrorName(Error e) {
    switch (e) {
    case Error::None: return "None";
    case Error::NotFound: return "NotFound";
    case Error::AlreadyExists: return "AlreadyExists";
    case Error::FileInUse: return "FileInUse";
    case Error::ElementInUse: return "ElementInUse";
    case Error::Corrupt: return "Corrupt";
    case Error::Truncated: return "Truncated";
    case Error::TooLarge: return "TooLarge";
    case Error::InvalidName: return "InvalidName";
    case Error::InvalidArgument: return "InvalidArgument";
    case Error::ReadOnly: return "ReadOnly";
    case Error::Closed: return "Closed";
    case Error::Io: return "Io";
    case Error::Broken: return "Broken";
    }
    return "?";
}

// ---------------------------------------------------------------- File

File::File() = default;
// The status of the closing is dropped; call Close first to see it.
File::~File() { Close(); }
File::File(File&&) noexcept = default;
// Closes the current file before taking the other; a self-move does nothing.
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        Close();
        d = std::move(o.d);
    }
    return *this;
}

Status File::Create(const std::string& path, File& out, bool replace) {
    out.Close();
    // Without replace the file must be new: an existing file, or any link at that name, is
    // left alone (no link is followed to create its target).
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? 0 : O_EXCL | O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        // O_NOFOLLOW fails with ELOOP on a symbolic link, which is reported like an existing file.
        if (!replace && (err == EEXIST || err == ELOOP))
            return Status{Error::AlreadyExists, "The file already exists: " + path};
        return Status{Error::Io, "Cannot create " + path + ": " + std::strerror(err), err};
    }
    // OpenFd checks the in-process table and the flock before InitNew, so a file open here or
    // elsewhere is refused before anything is written to it.
    Status made = OpenFd(path, fd, false, true, out, out.d);
    // A new file whose start could not be written (a full disk) is no compound file: it goes
    // again. Only a file this call made, never one it replaced.
    if (!made && !replace) ::unlink(path.c_str());
    return made;
}

// Errors map as follows: ENOENT gives NotFound; any other errno gives Io with the system's text; a
// failure with error 0 means the path is not a regular file.
Status File::Open(const std::string& path, bool readOnly, File& out) {
    out.Close();
    // The open never waits: a named pipe at the name would hold the caller for good.
    const OwnFileRead::Opened opened = OwnFileRead::OpenRegularFile(path.c_str(), readOnly ? O_RDONLY : O_RDWR);
    if (opened.Fd < 0) {
        const int err = opened.Error;
        if (err == ENOENT) return Status{Error::NotFound, "The file does not exist: " + path};
        if (err != 0) return Status{Error::Io, "Cannot open " + path + ": " + std::strerror(err), err};
        return Status{Error::Io, "Not a regular file: " + path};
    }
    return OpenFd(path, opened.Fd, readOnly, false, out, out.d);
}

// There is no lock key, so ReleaseLock does nothing for memory files. On failure the Impl is
// dropped and out stays closed.
Status File::OpenMemory(std::vector<uint8_t> bytes, bool readOnly, File& out) {
    out.Close();
    auto impl = std::make_shared<Impl>();
    impl->Io = std::make_unique<MemoryBackend>(std::move(bytes));
    impl->ReadOnly = readOnly;
    Status s = Run(impl.get(), [&] { impl->Load(); });
    if (s) out.d = std::move(impl);
    return s;
}

Status File::CreateMemory(File& out) {
    out.Close();
    auto impl = std::make_shared<Impl>();
    impl->Io = std::make_unique<MemoryBackend>(std::vector<uint8_t>{});
    Status s = Run(impl.get(), [&] { impl->InitNew(); });
    if (s) out.d = std::move(impl);
    return s;
}

// Empty for a closed file and for a file on disk, where the cast to MemoryBackend fails.
std::vector<uint8_t> File::MemoryBytes() const {
    if (!d || d->Closed) return {};
    auto* m = dynamic_cast<MemoryBackend*>(d->Io.get());
    return m ? m->Bytes() : std::vector<uint8_t>{};
}

bool File::IsOpen() const { return d && !d->Closed; }
bool File::IsReadOnly() const { return d && d->ReadOnly; }
int File::MajorVersion() const { return d ? d->Major : 0; }
void File::SetBatchMemory(uint64_t bytes) {
    if (d) d->WriteBehindLimit = bytes;
}

// Handles still sharing the Impl keep it alive, but from here on they see Closed.
Status File::Close() {
    if (!d) return Status{};
    Status s = CloseImpl(*d);
    d.reset();
    return s;
}

Status File::Flush() {
    if (!d) return Status{Error::Closed, "The compound file is closed"};
    // A read-only file returns success without syncing. BeginMutation around CommitBatch means a
    // failed batch write marks the file Broken through Caught.
    return Run(d.get(), [&] {
        if (d->ReadOnly) return;
        // A file whose last write failed is not on disk as its writer left it: no flush makes it so.
        d->CheckWritable();
        if (d->BatchPending) {
            d->BeginMutation();
            d->CommitBatch();
            d->EndMutation();
        }
        if (!d->Io->Sync()) Fail(Error::Io, "Flushing the compound file failed", d->Io->LastError());
    });
}

// The root has id 0 and is never registered, so it can be handed out any number of times, and
// closing it leaves the open-element table alone.
Storage File::Root() {
    Storage s;
    if (d && !d->Closed) {
        s.d = d;
        s.id = 0;
    }
    return s;
}

std::vector<std::string> File::CheckInvariants() const {
    if (!d || d->Closed) return {"closed"};
    try {
        return d->Check();
    } catch (const Failure& f) {
        return {f.Text};
    }
}

// ---------------------------------------------------------------- Storage

Storage::Storage() = default;
Storage::~Storage() { Close(); }
// The source is left with kNoStream and unregistered, so its later Close erases nothing.
Storage::Storage(Storage&& o) noexcept : d(std::move(o.d)), id(o.id), registered(o.registered) {
    o.id = kNoStream;
    o.registered = false;
}
Storage& Storage::operator=(Storage&& o) noexcept {
    if (this != &o) {
        Close();
        d = std::move(o.d);
        id = o.id;
        registered = o.registered;
        o.id = kNoStream;
        o.registered = false;
    }
    return *this;
}

bool Storage::IsOpen() const { return d && !d->Closed; }

void Storage::Close() {
    // CloseImpl has already emptied the table of a closed file, and unregistered handles such as
    // the root were never in it.
    if (d && registered && !d->Closed) d->OpenElems.erase(id);
    d.reset();
    id = kNoStream;
    registered = false;
}

namespace {
// A null result makes Run report Closed.
Impl* Usable(const std::shared_ptr<Impl>& d) { return d ? d.get() : nullptr; }

// Type 0 accepts either kind of element; a mismatched kind is reported as NotFound.
uint32_t FindChild(Impl& d, uint32_t storage, const std::u16string& name, uint8_t type) {
    if (!ValidName(name)) Fail(Error::InvalidName, "The element name is invalid");
    uint32_t id = d.Find(storage, name);
    if (id == kNoStream) Fail(Error::NotFound, "No element of that name");
    if (type && d.Dir[id].Type != type)
        Fail(Error::NotFound, type == 1 ? "The element is not a storage" : "The element is not a stream");
    return id;
}

// An element may be open only once. A stream's sector chain is cached in its entry when it is
// opened.
void Register(Impl& d, uint32_t id, bool isStream) {
    if (d.OpenElems.count(id)) Fail(Error::ElementInUse, "The element is already open");
    OpenElement oe;
    oe.IsStream = isStream;
    if (isStream) oe.Chain = d.ChainOf(id);
    d.OpenElems.emplace(id, std::move(oe));
}
} // namespace

// Creates or finds a child (type 1 storage, 2 stream) and counts it open; the caller binds its
// handle to the id on success.
Status Storage::OpenChild(const std::u16string& name, uint8_t type, bool create, bool replace, uint32_t& nid) {
    // nid starts at kNoStream so a failed call leaves nothing to bind.
    Impl* p = Usable(d);
    nid = kNoStream;
    return Run(p, [&] {
        nid = create ? p->CreateElement(id, name, type, replace) : FindChild(*p, id, name, type);
        Register(*p, nid, type == 2);
    });
}

Status Storage::CreateStorage(const std::u16string& name, Storage& out, bool replace) {
    out.Close();
    uint32_t nid;
    Status s = OpenChild(name, 1, true, replace, nid);
    // The handle is bound only on success, and is counted as registered so its Close removes it
    // from the table.
    if (s) { out.d = d; out.id = nid; out.registered = true; }
    return s;
}

Status Storage::OpenStorage(const std::u16string& name, Storage& out) {
    out.Close();
    uint32_t nid;
    Status s = OpenChild(name, 1, false, false, nid);
    if (s) { out.d = d; out.id = nid; out.registered = true; }
    return s;
}

Status Storage::CreateStream(const std::u16string& name, Stream& out, bool replace) {
    out.Close();
    uint32_t nid;
    Status s = OpenChild(name, 2, true, replace, nid);
    if (s) { out.d = d; out.id = nid; }
    return s;
}

Status Storage::OpenStream(const std::u16string& name, Stream& out) {
    out.Close();
    uint32_t nid;
    Status s = OpenChild(name, 2, false, false, nid);
    if (s) { out.d = d; out.id = nid; }
    return s;
}

// All checks, and PrepareTree, come before BeginMutation, so a refused call leaves the file usable
// rather than Broken.
Status Storage::DestroyElement(const std::u16string& name) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->CheckWritable();
        uint32_t x = FindChild(*p, id, name, 0);
        if (p->AnyOpenWithin(x)) Fail(Error::ElementInUse, "The element is open");
        p->PrepareTree(id);
        p->BeginMutation();
        p->DestroyTree(id, x);
    });
}

Status Storage::RenameElement(const std::u16string& oldName, const std::u16string& newName) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->CheckWritable();
        uint32_t x = FindChild(*p, id, oldName, 0);
        if (!ValidName(newName)) Fail(Error::InvalidName, "The new element name is invalid");
        uint32_t other = p->Find(id, newName);
        if (other != kNoStream && other != x) Fail(Error::AlreadyExists, "An element of that name exists");
        if (p->AnyOpenWithin(x)) Fail(Error::ElementInUse, "The element is open");
        p->PrepareTree(id);
        p->BeginMutation();
        // The sibling tree is ordered by name, so the entry is taken out and reinserted under its
        // new name. A new name that finds x itself is allowed.
        p->Remove(id, x);
        p->Dir[x].Name = newName;
        p->Insert(id, x);
    });
}

// The source needs to be writable only for a move. When the files differ, q runs as Run's second
// file, so it is checked and committed along with p.
Status Storage::MoveElementTo(const std::u16string& name, Storage& dest, const std::u16string& newName, bool copy) {
    Impl* p = Usable(d);
    Impl* q = Usable(dest.d);
    if (!p || !q) return Status{Error::Closed, "The handle is not open"};
    const bool same = p == q;
    return Run(
        p,
        [&] {
            if (!copy) p->CheckWritable();
            q->CheckWritable();
            uint32_t x = FindChild(*p, id, name, 0);
            if (!ValidName(newName)) Fail(Error::InvalidName, "The new element name is invalid");
            // Refuses when the destination storage is the moved element or lies inside it.
            if (same && p->IsWithin(dest.id, x))
                Fail(Error::InvalidArgument, "A storage cannot be moved or copied into itself");
            if (!copy && p->AnyOpenWithin(x)) Fail(Error::ElementInUse, "The element is open");
            uint32_t there = q->Find(dest.id, newName);
            if (!copy) p->PrepareTree(id);
            q->PrepareTree(dest.id);
            // Find returning x itself in the same storage means the new name matches the old one
            // under the format's comparison.
            if (same && !copy && dest.id == id && there == x) {
                // Same place: a rename to another case.
                p->BeginMutation();
                p->Remove(id, x);
                p->Dir[x].Name = newName;
                p->Insert(id, x);
                return;
            }
            if (there != kNoStream) Fail(Error::AlreadyExists, "An element of that name exists in the destination");
            // A move within one file only relinks the entry into the destination tree; no data is
            // copied.
            if (same && !copy) {
                p->BeginMutation();
                p->Remove(id, x);
                p->Dir[x].Name = newName;
                p->Insert(dest.id, x);
                return;
            }
            // Room is checked before CopyElement, so a destination too small fails before it
            // changes. A move destroys the source only after the copy succeeds.
            q->RequireRoom(SubtreeSectors(*p, x));
            p->CopyElement(x, *q, dest.id, newName);
            if (!copy) {
                p->BeginMutation();
                p->DestroyTree(id, x);
            }
        },
        same ? nullptr : q);
}

Status Storage::CopyTo(Storage& dest) {
    Impl* p = Usable(d);
    Impl* q = Usable(dest.d);
    if (!p || !q) return Status{Error::Closed, "The handle is not open"};
    const bool same = p == q;
    return Run(
        p,
        [&] {
            q->CheckWritable();
            if (same && p->IsWithin(dest.id, id))
                Fail(Error::InvalidArgument, "A storage cannot be copied into itself");
            // Streams of the same name are replaced and storages merged by CopyChildren.
            q->RequireRoom(SubtreeSectors(*p, id));
            p->CopyChildren(id, *q, dest.id);
        },
        same ? nullptr : q);
}

Status Storage::Enumerate(std::vector<StatInfo>& out) const {
    out.clear();
    Impl* p = Usable(d);
    return Run(p, [&] {
        // When TreeBstOk holds, Children gives the order directly; otherwise SortedChildren is
        // used, so a file with a misordered tree still lists in the format's order.
        const std::vector<uint32_t> kids = p->TreeBstOk(id) ? p->Children(id) : p->SortedChildren(id);
        out.reserve(kids.size());
        for (uint32_t k : kids) out.push_back(p->StatOf(k));
    });
}

Status Storage::Stat(StatInfo& out) const {
    Impl* p = Usable(d);
    return Run(p, [&] { out = p->StatOf(id); });
}

Status Storage::StatElement(const std::u16string& name, StatInfo& out) const {
    Impl* p = Usable(d);
    return Run(p, [&] { out = p->StatOf(FindChild(*p, id, name, 0)); });
}

Status Storage::SetClass(const Clsid& clsid) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->BeginMutation();
        p->Dir[id].Class = clsid;
        // MarkDir records the changed entry so the commit writes it.
        p->MarkDir(id);
    });
}

Status Storage::SetTimes(uint64_t created, uint64_t modified) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->BeginMutation();
        p->Dir[id].Created = created;
        p->Dir[id].Modified = modified;
        p->MarkDir(id);
    });
}

Status Storage::SetElementTimes(const std::u16string& name, uint64_t created, uint64_t modified) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->CheckWritable();
        // The lookup runs before BeginMutation, so a missing name leaves the file usable.
        uint32_t x = FindChild(*p, id, name, 0);
        p->BeginMutation();
        p->Dir[x].Created = created;
        p->Dir[x].Modified = modified;
        p->MarkDir(x);
    });
}

Status Storage::SetStateBits(uint32_t bits) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->BeginMutation();
        p->Dir[id].StateBits = bits;
        p->MarkDir(id);
    });
}

// ---------------------------------------------------------------- Stream

Stream::Stream() = default;
Stream::~Stream() { Close(); }
Stream::Stream(Stream&& o) noexcept : d(std::move(o.d)), id(o.id) { o.id = kNoStream; }
Stream& Stream::operator=(Stream&& o) noexcept {
    if (this != &o) {
        Close();
        d = std::move(o.d);
        id = o.id;
        o.id = kNoStream;
    }
    return *this;
}

bool Stream::IsOpen() const { return d && !d->Closed; }

void Stream::Close() {
    // Streams are always registered when bound, so any open stream's id is erased here.
    if (d && !d->Closed) d->OpenElems.erase(id);
    d.reset();
    id = kNoStream;
}

// A closed handle reports 0.
uint64_t Stream::Size() const { return IsOpen() ? d->Dir[id].Size : 0; }

Status Stream::Read(uint64_t offset, void* buf, size_t n, size_t* got) const {
    if (got) *got = 0;
    Impl* p = Usable(d);
    return Run(p, [&] {
        const DirEntry& e = p->Dir[id];
        // An offset at or past the end, or n of 0, succeeds with *got 0.
        if (offset >= e.Size || n == 0) return;
        // For a stream of 100 bytes, offset 90 and n 50 give k = 10.
        const size_t k = size_t(std::min<uint64_t>(n, e.Size - offset));
        p->StreamRead(id, offset, static_cast<uint8_t*>(buf), k);
        if (got) *got = k;
    });
}

Status Stream::Write(uint64_t offset, const void* buf, size_t n) {
    Impl* p = Usable(d);
    return Run(p, [&] { p->StreamWrite(id, offset, static_cast<const uint8_t*>(buf), n); });
}

Status Stream::SetSize(uint64_t size) {
    Impl* p = Usable(d);
    return Run(p, [&] {
        p->CheckWritable();
        // Version 3 files stop at kMaxFileSizeV3; any version stops at 2^44 bytes.
        if ((p->Major == 3 && size > kMaxFileSizeV3) || size > (uint64_t(1) << 44))
            Fail(Error::TooLarge, "The compound file would grow past its 2 GB limit");
        OpenElement& oe = p->OpenElems.at(id);
        // Ahead is cleared before any resize.
        oe.Ahead.clear();
        const uint64_t old = p->Dir[id].Size;
        if (size == old) return;
        // Growth asks for room first. A stream staying under kMiniCutoff asks for its full sector
        // count plus 2, whatever it holds now. A larger one asks only for the sectors its regular
        // chain lacks, and a mini stream counts as holding none. Inside a batch 2 more are added.
        // With 512-byte sectors, a regular stream of 3 sectors growing to 5000 bytes asks for 10 -
        // 3 = 7. Shrinking asks for nothing.
        if (size > old) {
            uint64_t need = (size + p->SectorSize - 1) / p->SectorSize;
            uint64_t have = p->IsMini(p->Dir[id]) ? 0 : oe.Chain.size();
            p->RequireRoom((size < kMiniCutoff ? need + 2 : (need > have ? need - have : 0)) + (p->BatchDepth ? 2 : 0));
        }
        p->BeginMutation();
        p->Resize(id, oe.Chain, size, size);
    });
}

Status Stream::Stat(StatInfo& out) const {
    Impl* p = Usable(d);
    return Run(p, [&] { out = p->StatOf(id); });
}

} // namespace Cfb
