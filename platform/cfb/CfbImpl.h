#pragma once
// Internals of the compound-file engine: the whole FAT, mini FAT and directory are held in
// memory (memory grows with them, not with the stream data); data goes straight to the file.
// Internal failures are thrown as Failure and turned into a Status at the public boundary.
#include "ChunkedTable.h"
#include "CfbBackend.h"
#include "CfbFile.h"
#include "EntryName.h"
#include "WriteBehind.h"
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace Cfb {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint8_t kRed = 0;
constexpr uint8_t kBlack = 1;

struct Failure {
    Error Code;
    std::string Text;
    int SysError = 0;   // errno of the system call that refused, when one did
};
[[noreturn]] void Fail(Error code, std::string text, int sysError = 0);

struct DirEntry {
    EntryName Name;
    uint8_t Type = 0;            // 0 unused, 1 storage, 2 stream, 5 root
    uint8_t Color = kBlack;
    uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
    Clsid Class{};
    uint32_t StateBits = 0;
    uint64_t Created = 0, Modified = 0;
    uint32_t Start = kEndOfChain;
    uint64_t Size = 0;
    // In memory only.
    uint32_t Parent = kNoStream; // parent in the sibling tree (kNoStream at the tree's root)
    uint32_t Owner = kNoStream;  // storage holding this entry
    // A storage's sibling tree: checked, ordered, balanced (CfbTree.cpp); others are rebuilt
    // before they are changed.
    uint8_t TreeBits = 0;
};

struct OpenElement {
    bool IsStream = false;
    std::vector<uint32_t> Chain; // cached sector chain (mini sectors for a mini stream)
    // The bytes after a small read, read with it: a reader takes a stream in a few small pieces
    // (an array's bounds, then its values), and each read of the file costs a system call.
    std::vector<uint8_t> Ahead;
    uint64_t AheadOff = 0;
};

// A read of a stream below kSmallRead reads up to kReadAhead of the stream; a read of the file
// up to kSmallFileRead reads the stretch of kFileReadAhead around it. Larger reads go straight
// to their place.
constexpr size_t kSmallRead = 4096;
constexpr size_t kReadAhead = 32768;
constexpr size_t kSmallFileRead = 8192;
constexpr size_t kFileReadAhead = 65536;

class Impl {
public:
    ~Impl();
    std::unique_ptr<Backend> Io;
    std::string Path;
    bool ReadOnly = false;
    bool Closed = false;
    bool BrokenState = false;
    int BrokenSysError = 0;   // why the write that broke the file failed (errno), reported with Broken
    bool Mutating = false;
    uint64_t LockKeyDev = 0, LockKeyIno = 0;
    bool HasLockKey = false;

    uint16_t Major = 3;
    uint32_t Shift = 9, SectorSize = 512, Eps = 128; // entries per FAT sector
    uint32_t SectorCount = 0;     // sectors in use range (all covered by the FAT)
    uint64_t PhysLen = 0;         // length of the file as far as we know
    // A sector's worth of entries (Eps) never straddles two of the tables' blocks.
    ChunkedTable<uint32_t> Fat, MiniFat;
    std::vector<uint32_t> FatSectors, DifatSectors;
    std::vector<uint32_t> MiniFatChain;
    std::vector<uint32_t> DirChain, MiniStreamChain;
    ChunkedTable<DirEntry> Dir;
    uint32_t TransactionSig = 0;
    uint64_t FreeCount = 0;       // free sectors below SectorCount
    uint32_t FreeHint = 0;
    uint64_t MiniFreeCount = 0;   // free mini sectors inside the mini stream
    uint32_t MiniFreeHint = 0;
    uint32_t DirFreeHint = 1;

    // Sector indices (of the directory, of the mini FAT) changed since the last commit.
    struct DirtySet {
        std::vector<uint8_t> Flag;
        std::vector<uint32_t> List;
        void Mark(uint32_t i) {
            if (i >= Flag.size()) Flag.resize(size_t(i) + 1 + Flag.size() / 2, 0);
            if (!Flag[i]) {
                Flag[i] = 1;
                List.push_back(i);
            }
        }
        std::vector<uint32_t> TakeSorted() {
            std::vector<uint32_t> out;
            out.swap(List);
            for (uint32_t i : out) Flag[i] = 0;
            std::sort(out.begin(), out.end());
            return out;
        }
    };
    DirtySet DirtyMiniFat, DirtyDir;
    std::vector<uint8_t> FatDirtyFlag;  // per FAT sector; the list keeps the marked ones
    std::vector<uint32_t> FatDirtyList;
    void MarkFat(uint32_t index) {
        if (index >= FatDirtyFlag.size()) FatDirtyFlag.resize(size_t(index) + 1 + FatDirtyFlag.size() / 2, 0);
        if (!FatDirtyFlag[index]) {
            FatDirtyFlag[index] = 1;
            FatDirtyList.push_back(index);
        }
    }
    bool DirtyHeader = false;
    std::set<uint32_t> DirtyDifat; // DIFAT sectors by index

    // Batches (CfbBatch.h). Inside one, sectors and mini sectors freed are held (marked free in
    // memory but not handed out) until the batch is written, and those handed out are fresh:
    // only they may be written over; any other is copied first (CopyOnWrite).
    uint32_t BatchDepth = 0;
    bool BatchPending = false;     // changes not yet written
    std::vector<uint8_t> HeldFlag, HeldMiniFlag, FreshFlag, FreshMiniFlag;
    std::vector<uint32_t> HeldList, HeldMiniList, FreshList, FreshMiniList;
    static bool Flagged(const std::vector<uint8_t>& f, uint32_t i) { return i < f.size() && f[i]; }
    static void Flag(std::vector<uint8_t>& f, std::vector<uint32_t>& list, uint32_t i) {
        if (i >= f.size()) f.resize(size_t(i) + 1 + f.size() / 2, 0);
        if (!f[i]) {
            f[i] = 1;
            list.push_back(i);
        }
    }
    // Data written inside a batch waits here and goes out in one gathered write per stretch of
    // adjacent bytes, before the batch's structures. It only ever lands where the disk state
    // holds nothing, so it may go out earlier as well (past WriteBehindLimit bytes).
    WriteBehindData WriteBehind;
    uint64_t WriteBehindLimit = uint64_t(16) << 20;
    void HoldWrite(uint64_t off, const uint8_t* p, size_t n);
    void FlushWriteBehind();
    bool HeldBack(uint64_t off, size_t n) const; // the whole range waits in WriteBehind

    // The file itself: its length on disk, and the last stretch read (small reads of a file
    // read mostly in order, such as one curve after the other, then cost one system call per
    // stretch). Writes through DiskWrite keep the stretch true.
    uint64_t DiskLen = 0;
    mutable std::vector<uint8_t> ReadCache;
    mutable uint64_t ReadCacheOff = 0, ReadCacheLen = 0;
    void DiskWrite(uint64_t off, const void* p, size_t n);
    void DiskWriteParts(uint64_t off, const std::vector<WritePart>& parts); // one vectored write
    void DiskResize(uint64_t size);
    void CommitOrDefer();          // after a call that changed the file
    void CommitBatch();            // writes a batch's changes and releases what it held
    void ForgetBatchSpace();
    void CopyOnWrite(uint32_t id, std::vector<uint32_t>& chain, uint64_t from, uint64_t to);

    std::unordered_map<uint32_t, OpenElement> OpenElems;
    // The walks that check a sibling tree reuse these instead of allocating per storage.
    std::vector<uint32_t> TreeWalk;
    std::vector<std::pair<uint32_t, int>> TreePaths;

    // --- file level (CfbImpl.cpp)
    void InitNew();
    void Load();
    // Load's steps, in its order: each refuses what it finds damaged with Error::Corrupt.
    // `owned` marks the sectors something already holds, so a second owner is found.
    struct LoadHeader {
        uint8_t Bytes[512];
        uint32_t FileSectors = 0, NumFat = 0, FirstDir = 0, FirstMiniFat = 0, FirstDifat = 0, NumDifat = 0;
    };
    LoadHeader ReadHeader();
    void ReadFatLocations(const LoadHeader& h);
    void ReadFat(const LoadHeader& h);
    static void ClaimChain(std::vector<uint8_t>& owned, const std::vector<uint32_t>& chain, const char* what);
    void ClaimFatAndDifatSectors(std::vector<uint8_t>& owned);
    void ReadDirectory(uint32_t firstDir, std::vector<uint8_t>& owned);
    std::vector<uint8_t> LinkDirectoryTree();
    void ReadMiniStream(uint32_t firstMiniFat, std::vector<uint8_t>& owned);
    std::vector<uint8_t> ClaimStreamSectors(const std::vector<uint8_t>& reached, std::vector<uint8_t>& owned);
    void CountFreeSectors(const std::vector<uint8_t>& owned, const std::vector<uint8_t>& miniOwned);
    void Commit();
    void BeginMutation();
    void EndMutation() { Mutating = false; }
    void CheckWritable() const;
    void CheckUsable() const;
    void WriteSectorBytes(uint32_t sector, const uint8_t* p);
    void ReadRaw(uint64_t off, void* p, size_t n) const;
    void WriteRaw(uint64_t off, const void* p, size_t n);
    uint64_t SectorOffset(uint32_t s) const { return (uint64_t(s) + 1) << Shift; }

    // allocation
    void RequireRoom(uint64_t extraSectors);
    uint32_t AllocSector();
    void GrowFat(uint64_t extra);
    void SetFat(uint32_t s, uint32_t v);
    void SetMiniFat(uint32_t m, uint32_t v);
    void FreeChain(const std::vector<uint32_t>& chain);
    void FreeMiniChain(const std::vector<uint32_t>& chain);
    void ExtendChain(std::vector<uint32_t>& chain, uint32_t count);    // append sectors
    void TruncateChain(std::vector<uint32_t>& chain, uint32_t count);  // keep count sectors
    uint32_t AllocMiniSector();
    void ExtendMiniChain(std::vector<uint32_t>& chain, uint32_t count);
    void TruncateMiniChain(std::vector<uint32_t>& chain, uint32_t count);
    std::vector<uint32_t> WalkChain(uint32_t start, uint64_t minSectors) const;
    // A reference to sector s, past the sectors the file holds: the file was cut short when its
    // FAT describes s, and is damaged when not even the FAT reaches that far.
    [[noreturn]] void FailBeyond(uint64_t s, const char* text) const;
    std::vector<uint32_t> WalkMiniChain(uint32_t start, uint64_t minSectors) const;
    uint64_t MiniSectorCount() const { return Dir[0].Size / kMiniSectorSize; }

    // directory entries
    uint32_t AllocDirEntry();
    void FreeDirEntry(uint32_t id);
    void MarkDir(uint32_t id);
    void EncodeDirSector(uint32_t index, uint8_t* out) const;
    // Where a commit encodes the structure sectors it writes: pooled blocks kept until the file
    // goes, filled from the first at every commit.
    std::vector<uint8_t*> CommitBlocks;
    // What a commit (or data going out early) writes, by file offset; kept, so a batch's
    // thousands of pieces do not take fresh memory at every commit.
    struct CommitPiece {
        uint64_t Off;
        const uint8_t* Bytes;
        size_t Len;
        bool Data; // stream data (no structure describes it until the structures follow)
    };
    std::vector<CommitPiece> CommitPieces;

    // sibling trees (CfbTree.cpp)
    uint32_t Find(uint32_t storage, const std::u16string& name);
    void Insert(uint32_t storage, uint32_t id);
    void Remove(uint32_t storage, uint32_t id);
    std::vector<uint32_t> Children(uint32_t storage) const;
    const std::vector<uint32_t>& SortedChildren(uint32_t storage);
    // Sorted children of storages whose foreign tree is not a balanced ordered tree.
    std::unordered_map<uint32_t, std::vector<uint32_t>> SortedKids;
    void PrepareTree(uint32_t storage);
    bool TreeBstOk(uint32_t storage);
    void Rebuild(uint32_t storage);
    uint8_t ColorOf(uint32_t id) const { return id == kNoStream ? kBlack : Dir[id].Color; }
    void RotateLeft(uint32_t storage, uint32_t x);
    void RotateRight(uint32_t storage, uint32_t x);
    void Transplant(uint32_t storage, uint32_t u, uint32_t v);
    void InsertFixup(uint32_t storage, uint32_t z);
    void DeleteFixup(uint32_t storage, uint32_t x, uint32_t xParent);
    void SetColor(uint32_t id, uint8_t c);

    // stream data (CfbOps.cpp)
    bool IsMini(const DirEntry& e) const { return e.Type == 2 && e.Size < kMiniCutoff; }
    void ReadData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t off, uint8_t* p,
                  size_t n) const;
    void WriteData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t off,
                   const uint8_t* p, size_t n);
    void ZeroData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t from, uint64_t to);
    void Resize(uint32_t id, std::vector<uint32_t>& chain, uint64_t newSize, uint64_t zeroTo);
    void StreamWrite(uint32_t id, uint64_t off, const uint8_t* p, size_t n);
    void StreamRead(uint32_t id, uint64_t off, uint8_t* p, size_t n);
    std::vector<uint32_t> ChainOf(uint32_t id) const;

    // element operations
    uint32_t CreateElement(uint32_t storage, const std::u16string& name, uint8_t type, bool replace);
    void DestroyTree(uint32_t storage, uint32_t id);
    bool IsWithin(uint32_t id, uint32_t ancestor) const;
    bool AnyOpenWithin(uint32_t id) const;
    void CopyElement(uint32_t srcId, Impl& dst, uint32_t dstStorage, const std::u16string& name);
    void CopyChildren(uint32_t srcStorage, Impl& dst, uint32_t dstStorage);
    StatInfo StatOf(uint32_t id) const;

    std::vector<std::string> Check() const;
};

bool ValidName(std::u16string_view name);
uint64_t NowFiletime();

} // namespace Cfb
