#include "CfbImpl.h"
#include <algorithm>
#include <chrono>
#include <cstring>

namespace Cfb {

namespace {
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)); Put32(p + 4, uint32_t(v >> 32)); }

constexpr uint32_t kDirEntrySize = 128;

void EncodeEntry(const DirEntry& e, uint8_t* p) {
    std::memset(p, 0, kDirEntrySize);
    if (e.Type != 0) {
        size_t n = std::min<size_t>(e.Name.size(), 31);
        for (size_t i = 0; i < n; ++i) Put16(p + 2 * i, uint16_t(e.Name[i]));
        Put16(p + 64, uint16_t((n + 1) * 2));
    }
    p[66] = e.Type;
    p[67] = e.Type ? e.Color : 0;
    Put32(p + 68, e.Left);
    Put32(p + 72, e.Right);
    Put32(p + 76, e.Child);
    std::memcpy(p + 80, e.Class.data(), 16);
    Put32(p + 96, e.StateBits);
    Put64(p + 100, e.Created);
    Put64(p + 108, e.Modified);
    Put32(p + 116, e.Type ? e.Start : 0);
    Put64(p + 120, e.Size);
}
} // namespace

void Fail(Error code, std::string text, int sysError) { throw Failure{code, std::move(text), sysError}; }

void Impl::FailBeyond(uint64_t s, const char* text) const { Fail(s < Fat.size() ? Error::Truncated : Error::Corrupt, text); }

uint64_t NowFiletime() {
    using namespace std::chrono;
    auto t = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return uint64_t(t / 100) + 116444736000000000ull;
}

Impl::~Impl() {
    for (uint8_t* b : CommitBlocks) BlockPool::Give(b);
}

void Impl::CheckUsable() const {
    if (Closed) Fail(Error::Closed, "The compound file is closed");
}

void Impl::CheckWritable() const {
    CheckUsable();
    if (ReadOnly) Fail(Error::ReadOnly, "The compound file is open read-only");
    if (BrokenState)
        Fail(Error::Broken, "An earlier write to the compound file failed; close and reopen it", BrokenSysError);
}

void Impl::BeginMutation() {
    CheckWritable();
    Mutating = true;
}

void Impl::ReadRaw(uint64_t off, void* p, size_t n) const {
    if (n == 0) return;
    auto* out = static_cast<uint8_t*>(p);
    const bool cached = ReadCacheLen > 0 && off >= ReadCacheOff && off + n <= ReadCacheOff + ReadCacheLen;
    if (HeldBack(off, n)) {
        // Nothing to read from the file: the whole range waits in the batch's data.
    } else if (cached || n <= kSmallFileRead) {
        if (!cached) {
            const uint64_t start = off & ~uint64_t(4095);
            ReadCacheLen = 0; // a failed read leaves no stretch behind
            ReadCache.resize(kFileReadAhead);
            if (!Io->Read(start, ReadCache.data(), ReadCache.size()))
                Fail(Error::Io, "Reading the compound file failed", Io->LastError());
            ReadCacheOff = start;
            ReadCacheLen = ReadCache.size();
        }
        std::memcpy(out, ReadCache.data() + (off - ReadCacheOff), n);
    } else if (!Io->Read(off, p, n)) {
        Fail(Error::Io, "Reading the compound file failed", Io->LastError());
    }
    // Bytes written in the open batch and not yet out read as written.
    WriteBehind.Overlay(off, out, n);
}

bool Impl::HeldBack(uint64_t off, size_t n) const { return WriteBehind.Holds(off, n); }

void Impl::DiskWrite(uint64_t off, const void* p, size_t n) {
    if (!Io->Write(off, p, n)) {
        ReadCacheLen = 0;
        Fail(Error::Io, "Writing the compound file failed", Io->LastError());
    }
    DiskLen = std::max(DiskLen, off + n);
    const uint64_t from = std::max(off, ReadCacheOff), to = std::min(off + n, ReadCacheOff + ReadCacheLen);
    if (from < to) std::memcpy(ReadCache.data() + (from - ReadCacheOff), static_cast<const uint8_t*>(p) + (from - off), size_t(to - from));
}

void Impl::DiskResize(uint64_t size) {
    ReadCacheLen = 0;
    if (!Io->Resize(size))
        Fail(Error::Io, size ? "Extending the compound file failed" : "Truncating the compound file failed", Io->LastError());
    DiskLen = size;
}

void Impl::WriteRaw(uint64_t off, const void* p, size_t n) {
    if (BatchDepth > 0) HoldWrite(off, static_cast<const uint8_t*>(p), n);
    else DiskWrite(off, p, n);
    PhysLen = std::max(PhysLen, off + n);
}

void Impl::HoldWrite(uint64_t off, const uint8_t* p, size_t n) {
    WriteBehind.Put(off, p, n);
    if (WriteBehind.Bytes() > WriteBehindLimit) FlushWriteBehind();
}

void Impl::WriteSectorBytes(uint32_t sector, const uint8_t* p) {
    WriteRaw(SectorOffset(sector), p, SectorSize);
}

// ---------------------------------------------------------------- new file

void Impl::InitNew() {
    Major = 3;
    Shift = 9;
    SectorSize = 512;
    Eps = SectorSize / 4;
    DiskResize(0);
    PhysLen = 0;
    // Sector 0 holds the FAT, sector 1 the directory.
    Fat.assign(Eps, kFreeSect);
    Fat[0] = kFatSect;
    Fat[1] = kEndOfChain;
    FatSectors = {0};
    DirChain = {1};
    SectorCount = 2;
    Dir.assign(SectorSize / kDirEntrySize, DirEntry{});
    DirEntry& root = Dir[0];
    root.Name = u"Root Entry";
    root.Type = 5;
    root.Color = kBlack;
    root.Start = kEndOfChain;
    root.Modified = NowFiletime();
    FreeCount = 0;
    FreeHint = SectorCount;
    Dir[0].TreeBits = 7;
    MarkFat(0);
    DirtyDir.Mark(0);
    DirtyHeader = true;
    Commit();
}

// ---------------------------------------------------------------- loading

void Impl::Load() {
    const LoadHeader h = ReadHeader();
    ReadFatLocations(h);
    ReadFat(h);
    std::vector<uint8_t> owned(SectorCount, 0);
    ClaimFatAndDifatSectors(owned);
    ReadDirectory(h.FirstDir, owned);
    const std::vector<uint8_t> reached = LinkDirectoryTree();
    ReadMiniStream(h.FirstMiniFat, owned);
    const std::vector<uint8_t> miniOwned = ClaimStreamSectors(reached, owned);
    CountFreeSectors(owned, miniOwned);
    DirFreeHint = 1;
}

Impl::LoadHeader Impl::ReadHeader() {
    LoadHeader out;
    uint8_t* h = out.Bytes;
    const uint64_t len = Io->Size();
    PhysLen = DiskLen = len;
    if (len < 512) Fail(Error::Corrupt, "The file is too short to be a compound file");
    ReadRaw(0, h, 512);
    if (std::memcmp(h, kSignature, 8) != 0) Fail(Error::Corrupt, "The file is not a compound file");
    if (Get16(h + 28) != 0xFFFE) Fail(Error::Corrupt, "The compound file has a bad byte-order mark");
    Major = Get16(h + 26);
    const uint16_t shift = Get16(h + 30);
    if (!((Major == 3 && shift == 9) || (Major == 4 && shift == 12)))
        Fail(Error::Corrupt, "Unsupported compound file version or sector size");
    if (Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff)
        Fail(Error::Corrupt, "Unsupported mini sector size or cutoff");
    Shift = shift;
    SectorSize = 1u << Shift;
    Eps = SectorSize / 4;
    if (len < SectorSize) Fail(Error::Truncated, "The compound file is truncated");
    const uint64_t fileSectors64 = (len - SectorSize + SectorSize - 1) / SectorSize;
    if (fileSectors64 >= kMaxRegSect) Fail(Error::Corrupt, "The compound file is too large");
    out.FileSectors = uint32_t(fileSectors64);
    out.NumFat = Get32(h + 44);
    out.FirstDir = Get32(h + 48);
    TransactionSig = Get32(h + 52);
    out.FirstMiniFat = Get32(h + 60);
    out.FirstDifat = Get32(h + 68);
    out.NumDifat = Get32(h + 72);
    if (out.NumFat == 0 || out.NumFat > out.FileSectors) Fail(Error::Corrupt, "The compound file's FAT size is invalid");
    if (out.NumDifat > out.FileSectors) Fail(Error::Corrupt, "The compound file's DIFAT size is invalid");
    return out;
}

// FAT sector locations: 109 in the header, the rest in the DIFAT chain.
void Impl::ReadFatLocations(const LoadHeader& h) {
    const uint32_t numFat = h.NumFat;
    const uint32_t fileSectors = h.FileSectors;
    FatSectors.clear();
    for (uint32_t i = 0; i < kHeaderDifat && FatSectors.size() < numFat; ++i)
        FatSectors.push_back(Get32(h.Bytes + 76 + 4 * i));
    DifatSectors.clear();
    {
        std::vector<uint8_t> seen(fileSectors, 0);
        std::vector<uint8_t> buf(SectorSize);
        uint32_t s = h.FirstDifat;
        while (FatSectors.size() < numFat) {
            if (s >= fileSectors || seen[s]) Fail(Error::Corrupt, "The compound file's DIFAT chain is broken");
            if (DifatSectors.size() >= h.NumDifat) Fail(Error::Corrupt, "The compound file's DIFAT is too short");
            seen[s] = 1;
            DifatSectors.push_back(s);
            ReadRaw(SectorOffset(s), buf.data(), SectorSize);
            for (uint32_t i = 0; i + 1 < Eps && FatSectors.size() < numFat; ++i)
                FatSectors.push_back(Get32(buf.data() + 4 * i));
            s = Get32(buf.data() + 4 * (Eps - 1));
        }
    }
    // A FAT sector the FAT itself could describe but the file does not reach: the file was cut
    // short. One beyond even that is a wild number.
    const uint64_t described = uint64_t(numFat) * Eps;
    for (uint32_t fs : FatSectors)
        if (fs >= fileSectors)
            Fail(fs < described ? Error::Truncated : Error::Corrupt, "A FAT sector lies outside the compound file");
}

// The FAT itself, read in runs of adjacent sectors; it sets how many sectors are in use.
void Impl::ReadFat(const LoadHeader& h) {
    Fat.assign(size_t(h.NumFat) * Eps, kFreeSect);
    for (size_t i = 0; i < FatSectors.size();) {
        size_t j = i + 1;
        while (j < FatSectors.size() && FatSectors[j] == FatSectors[j - 1] + 1 && j - i < 256) ++j;
        std::vector<uint8_t> buf((j - i) * SectorSize);
        ReadRaw(SectorOffset(FatSectors[i]), buf.data(), buf.size());
        for (size_t k = 0; k < (j - i) * Eps; ++k) Fat[i * Eps + k] = Get32(buf.data() + 4 * k);
        i = j;
    }
    SectorCount = uint32_t(std::min<uint64_t>(h.FileSectors, Fat.size()));
}

void Impl::ClaimChain(std::vector<uint8_t>& owned, const std::vector<uint32_t>& chain, const char* what) {
    for (uint32_t s : chain) {
        if (owned[s]) Fail(Error::Corrupt, std::string("A sector is used twice (") + what + ")");
        owned[s] = 1;
    }
}

// Some writers leave FAT and DIFAT sectors unmarked; mark them so they are never handed out.
void Impl::ClaimFatAndDifatSectors(std::vector<uint8_t>& owned) {
    for (uint32_t fs : FatSectors) {
        if (fs >= SectorCount || owned[fs]) Fail(Error::Corrupt, "The compound file's FAT sectors overlap");
        owned[fs] = 1;
        if (Fat[fs] != kFatSect) {
            Fat[fs] = kFatSect;
            if (!ReadOnly) MarkFat(fs / Eps);
        }
    }
    for (uint32_t ds : DifatSectors) {
        if (ds >= SectorCount || owned[ds]) Fail(Error::Corrupt, "The compound file's DIFAT sectors overlap");
        owned[ds] = 1;
        if (Fat[ds] != kDifSect) {
            Fat[ds] = kDifSect;
            if (!ReadOnly) MarkFat(ds / Eps);
        }
    }
}

// The directory's entries as stored, read in runs of adjacent sectors; the root must be there.
void Impl::ReadDirectory(uint32_t firstDir, std::vector<uint8_t>& owned) {
    DirChain = WalkChain(firstDir, 1);
    ClaimChain(owned, DirChain, "directory");
    const uint32_t perSector = SectorSize / kDirEntrySize;
    if (uint64_t(DirChain.size()) * perSector > 0x7FFFFFFFull)
        Fail(Error::Corrupt, "The compound file's directory is too large");
    Dir.assign(DirChain.size() * perSector, DirEntry{});
    {
        std::vector<uint8_t> buf;
        size_t runStart = 0, runEnd = 0; // directory sectors [runStart, runEnd) are in buf
        for (size_t i = 0; i < DirChain.size(); ++i) {
            if (i >= runEnd) {
                runStart = i;
                runEnd = i + 1;
                while (runEnd < DirChain.size() && DirChain[runEnd] == DirChain[runEnd - 1] + 1 && runEnd - runStart < 512)
                    ++runEnd;
                buf.resize((runEnd - runStart) * SectorSize);
                ReadRaw(SectorOffset(DirChain[runStart]), buf.data(), buf.size());
            }
            for (uint32_t k = 0; k < perSector; ++k) {
                const uint8_t* p = buf.data() + (i - runStart) * SectorSize + k * kDirEntrySize;
                DirEntry& e = Dir[i * perSector + k];
                e.Type = p[66];
                if (e.Type == 0) continue;
                uint16_t nameLen = Get16(p + 64);
                // Names are checked when the entry is reached from the root.
                if (nameLen >= 2 && nameLen <= 64 && nameLen % 2 == 0) {
                    char16_t name[32];
                    const uint32_t chars = nameLen / 2u - 1;
                    for (uint32_t c = 0; c < chars; ++c) name[c] = char16_t(Get16(p + 2 * c));
                    e.Name.assign(name, chars); // one allocation at most
                } else {
                    e.Name.clear();
                    e.Type = 0x80 | e.Type; // flagged bad: refused if reachable
                }
                e.Color = p[67] == kRed ? kRed : kBlack;
                e.Left = Get32(p + 68);
                e.Right = Get32(p + 72);
                e.Child = Get32(p + 76);
                std::memcpy(e.Class.data(), p + 80, 16);
                e.StateBits = Get32(p + 96);
                e.Created = Get64(p + 100);
                e.Modified = Get64(p + 108);
                e.Start = Get32(p + 116);
                e.Size = Get64(p + 120);
                if (Major == 3) e.Size &= 0xFFFFFFFFull; // old writers left junk in the high half
            }
        }
    }
    if (Dir.empty() || Dir[0].Type != 5) Fail(Error::Corrupt, "The compound file has no root entry");
}

// Walks the sibling trees from the root, giving each entry its parent and storage; every entry
// is reached at most once. Returns which entries were reached.
std::vector<uint8_t> Impl::LinkDirectoryTree() {
    std::vector<uint8_t> reached(Dir.size(), 0);
    reached[0] = 1;
    std::vector<uint32_t> storages{0};
    std::vector<uint32_t> stack;
    while (!storages.empty()) {
        uint32_t st = storages.back();
        storages.pop_back();
        stack.clear();
        auto visit = [&](uint32_t id, uint32_t parent) {
            if (id == kNoStream) return;
            if (id >= Dir.size()) Fail(Error::Corrupt, "A directory entry points outside the directory");
            if (reached[id]) Fail(Error::Corrupt, "The compound file's directory contains a loop");
            reached[id] = 1;
            DirEntry& e = Dir[id];
            if (e.Type != 1 && e.Type != 2) Fail(Error::Corrupt, "A directory entry has an invalid type or name");
            if (!ValidName(e.Name)) Fail(Error::Corrupt, "A directory entry has an invalid name");
            e.Parent = parent;
            e.Owner = st;
            stack.push_back(id);
        };
        visit(Dir[st].Child, kNoStream);
        while (!stack.empty()) {
            uint32_t id = stack.back();
            stack.pop_back();
            const DirEntry& e = Dir[id];
            if (e.Type == 1) storages.push_back(id);
            else if (e.Child != kNoStream) Fail(Error::Corrupt, "A stream entry has children");
            visit(e.Left, id);
            visit(e.Right, id);
        }
    }
    // Unreached entries are treated as free slots only when marked unused; others stay as found.
    for (size_t i = 0; i < Dir.size(); ++i)
        if (!reached[i] && (Dir[i].Type & 0x80)) Dir[i].Type = 0x7F; // unusable, never reused
    return reached;
}

// The mini stream's chain (the root's) and the mini FAT.
void Impl::ReadMiniStream(uint32_t firstMiniFat, std::vector<uint8_t>& owned) {
    DirEntry& root = Dir[0];
    root.Parent = kNoStream;
    if (root.Size % kMiniSectorSize != 0) root.Size -= root.Size % kMiniSectorSize;
    const uint64_t rootSectors = (root.Size + SectorSize - 1) / SectorSize;
    if (rootSectors > SectorCount) FailBeyond(rootSectors - 1, "The mini stream is larger than the file");
    MiniStreamChain = root.Size ? WalkChain(root.Start, rootSectors) : std::vector<uint32_t>{};
    if (root.Size == 0 && root.Start != kEndOfChain && root.Start < SectorCount) {
        // Some writers keep the mini stream's sectors even when its size is zero; others leave
        // a meaningless start there. Either way nothing is stored in it.
        try {
            MiniStreamChain = WalkChain(root.Start, 0);
        } catch (const Failure&) {
            MiniStreamChain.clear();
        }
    }
    if (MiniStreamChain.empty()) root.Start = kEndOfChain;
    ClaimChain(owned, MiniStreamChain, "mini stream");
    MiniFatChain = firstMiniFat == kEndOfChain || firstMiniFat == kFreeSect ? std::vector<uint32_t>{}
                                                                             : WalkChain(firstMiniFat, 1);
    ClaimChain(owned, MiniFatChain, "mini FAT");
    MiniFat.assign(MiniFatChain.size() * Eps, kFreeSect);
    {
        std::vector<uint8_t> buf(SectorSize);
        for (size_t i = 0; i < MiniFatChain.size(); ++i) {
            ReadRaw(SectorOffset(MiniFatChain[i]), buf.data(), SectorSize);
            for (uint32_t k = 0; k < Eps; ++k) MiniFat[i * Eps + k] = Get32(buf.data() + 4 * k);
        }
    }
    if (MiniSectorCount() > MiniFat.size()) {
        // A mini stream longer than its FAT describes: only the described part is usable.
        root.Size = uint64_t(MiniFat.size()) * kMiniSectorSize;
    }
}

// Every stream's chain must hold its size; no sector belongs to two owners. Returns which mini
// sectors the streams own.
std::vector<uint8_t> Impl::ClaimStreamSectors(const std::vector<uint8_t>& reached, std::vector<uint8_t>& owned) {
    std::vector<uint8_t> miniOwned(MiniSectorCount(), 0);
    for (size_t i = 1; i < Dir.size(); ++i) {
        DirEntry& e = Dir[i];
        if (!reached[i] || e.Type != 2) continue;
        if (e.Size == 0) continue;
        if (IsMini(e)) {
            const uint64_t count = miniOwned.size();
            uint64_t n = 0;
            for (uint32_t m = e.Start; m != kEndOfChain; m = MiniFat[m], ++n) {
                if (m >= count) Fail(Error::Corrupt, "A mini sector chain leaves the mini stream");
                if (miniOwned[m]) Fail(Error::Corrupt, "A mini sector chain loops or shares sectors with another");
                miniOwned[m] = 1;
            }
            if (n < (e.Size + kMiniSectorSize - 1) / kMiniSectorSize)
                Fail(Error::Corrupt, "A mini sector chain is shorter than its stream");
        } else {
            if (Major == 3 && e.Size > kMaxFileSizeV3) Fail(Error::Corrupt, "A stream is larger than the file");
            const uint64_t need = (e.Size + SectorSize - 1) / SectorSize;
            if (need > SectorCount) FailBeyond(need - 1, "A stream is larger than the file");
            // Walked in place (no copy of the chain): a repeat is a loop or a shared sector.
            uint64_t n = 0;
            for (uint32_t sct = e.Start; sct != kEndOfChain; sct = Fat[sct], ++n) {
                if (sct >= SectorCount) FailBeyond(sct, "A sector chain leaves the compound file");
                if (owned[sct]) Fail(Error::Corrupt, "A sector chain loops or shares sectors with another");
                owned[sct] = 1;
            }
            if (n < need) Fail(Error::Corrupt, "A sector chain is shorter than its stream");
        }
    }
    return miniOwned;
}

// Free space, and sectors a sloppy writer marked free although they are in use.
void Impl::CountFreeSectors(const std::vector<uint8_t>& owned, const std::vector<uint8_t>& miniOwned) {
    FreeCount = 0;
    FreeHint = SectorCount;
    for (uint32_t s = 0; s < SectorCount; ++s) {
        if (Fat[s] == kFreeSect) {
            if (owned[s]) Fail(Error::Corrupt, "A sector in use is marked free");
            ++FreeCount;
            FreeHint = std::min(FreeHint, s);
        }
    }
    MiniFreeCount = 0;
    MiniFreeHint = uint32_t(MiniSectorCount());
    for (uint32_t m = 0; m < MiniSectorCount(); ++m) {
        if (MiniFat[m] == kFreeSect) {
            if (miniOwned[m]) Fail(Error::Corrupt, "A mini sector in use is marked free");
            ++MiniFreeCount;
            MiniFreeHint = std::min(MiniFreeHint, m);
        }
    }
}

std::vector<uint32_t> Impl::WalkChain(uint32_t start, uint64_t minSectors) const {
    std::vector<uint32_t> chain;
    uint32_t s = start;
    while (s != kEndOfChain) {
        if (s >= SectorCount) FailBeyond(s, "A sector chain leaves the compound file");
        if (chain.size() >= SectorCount) Fail(Error::Corrupt, "A sector chain contains a loop");
        chain.push_back(s);
        s = Fat[s];
    }
    if (chain.size() < minSectors) Fail(Error::Corrupt, "A sector chain is shorter than its stream");
    return chain;
}

std::vector<uint32_t> Impl::WalkMiniChain(uint32_t start, uint64_t minSectors) const {
    std::vector<uint32_t> chain;
    const uint64_t count = MiniSectorCount();
    uint32_t m = start;
    while (m != kEndOfChain) {
        if (m >= count) Fail(Error::Corrupt, "A mini sector chain leaves the mini stream");
        if (chain.size() >= count) Fail(Error::Corrupt, "A mini sector chain contains a loop");
        chain.push_back(m);
        m = MiniFat[m];
    }
    if (chain.size() < minSectors) Fail(Error::Corrupt, "A mini sector chain is shorter than its stream");
    return chain;
}

// ---------------------------------------------------------------- commit

namespace {
// Dirty structure sectors at most this far apart in a stretch of adjacent sectors of the same
// structure go out in one write with the clean ones between them (re-encoded, so unchanged on
// disk): a few kilobytes more to copy cost less than another system call.
constexpr size_t kCommitGapSectors = 8;

using CommitPiece = Impl::CommitPiece;

// What pads data that ends past the file's end to the end of its sector (at most 4 KiB).
const uint8_t kCommitPadZeros[4096] = {};

// The batch's data as pieces in file order, each padded to a whole sector where it ends past the
// file's end (a file whose writer dies before the structures are written then never ends inside
// a sector). The zeros stop where the next piece of data begins: pieces go out in stretches, not
// in order, and a later stretch must not blank what an earlier one wrote.
void GatherHeldData(const WriteBehindData& held, uint64_t diskLen, uint32_t sectorSize, uint64_t& physLen,
                    std::vector<CommitPiece>& out) {
    const auto& pieces = held.Pieces();
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        const uint64_t off = it->first, end = off + it->second.Len;
        out.push_back({off, it->second.Bytes, it->second.Len, true});
        if (end <= diskLen || (end & (sectorSize - 1)) == 0) continue;
        uint64_t padTo = end + (sectorSize - (end & (sectorSize - 1)));
        if (const auto next = std::next(it); next != pieces.end()) padTo = std::min(padTo, next->first);
        if (padTo > end) out.push_back({end, kCommitPadZeros, size_t(padTo - end), true});
        physLen = std::max(physLen, padTo);
    }
}

// Writes pieces sorted by offset, each run of touching pieces in one gathered write; the runs of
// data alone first, those holding structures after them (they describe the data). Of those, the
// runs that grow the file go before the ones written over sectors the file on disk already
// holds, and the file reaches growTo before them too: a disk that has no more room refuses the
// commit while the file on disk is still the one the last commit left, whole.
void WriteCommitRuns(Impl& d, const std::vector<CommitPiece>& pieces, uint64_t growTo = 0) {
    struct Run {
        size_t First, Count;
        int Order;   // 0 data alone, 1 structures in new room, 2 structures over the file's own
    };
    const uint64_t oldLen = d.DiskLen;
    std::vector<Run> runs;
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i + 1;
        bool data = pieces[i].Data;
        // A run never spans the file's old end: what lies over the file is written on its own.
        while (j < pieces.size() && j - i < kMaxWriteParts && pieces[j].Off == pieces[j - 1].Off + pieces[j - 1].Len &&
               (pieces[j].Off < oldLen) == (pieces[i].Off < oldLen)) {
            data = data && pieces[j].Data;
            ++j;
        }
        runs.push_back({i, j - i, data ? 0 : pieces[i].Off >= oldLen ? 1 : 2});
        i = j;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.Order < b.Order; });
    std::vector<WritePart> parts;
    for (const Run& r : runs) {
        if (r.Order == 2 && d.DiskLen < growTo) d.DiskResize(growTo);
        parts.clear();
        for (size_t k = 0; k < r.Count; ++k) parts.push_back({pieces[r.First + k].Bytes, pieces[r.First + k].Len});
        d.DiskWriteParts(pieces[r.First].Off, parts);
        d.PhysLen = std::max(d.PhysLen, d.DiskLen);
    }
}
} // namespace

void Impl::FlushWriteBehind() {
    if (WriteBehind.empty()) return;
    std::vector<CommitPiece>& pieces = CommitPieces;
    pieces.clear();
    pieces.reserve(2 * WriteBehind.Pieces().size());
    GatherHeldData(WriteBehind, DiskLen, SectorSize, PhysLen, pieces);
    WriteCommitRuns(*this, pieces);
    WriteBehind.Clear(WriteBehindLimit);
}

void Impl::Commit() {
    // Everything a commit writes is gathered first: the batch's data, then the directory, mini
    // FAT, FAT and DIFAT sectors in stretches of adjacent sectors; pieces that touch go out in
    // one vectored write. Stretches of data alone go first, those holding structures after
    // them (they describe the data), the header last.
    std::vector<uint32_t> dirDirty = DirtyDir.TakeSorted(), miniDirty = DirtyMiniFat.TakeSorted();
    std::vector<uint32_t> fatDirty;
    fatDirty.swap(FatDirtyList);
    for (uint32_t i : fatDirty) FatDirtyFlag[i] = 0;
    std::sort(fatDirty.begin(), fatDirty.end());
    std::vector<uint32_t> difatDirty(DirtyDifat.begin(), DirtyDifat.end());
    DirtyDifat.clear();

    // Groups of structure sectors: [first, last] indices into one chain, adjacent on disk.
    struct Group {
        int Kind; // 0 directory, 1 mini FAT, 2 FAT, 3 DIFAT
        uint32_t First, Last;
    };
    std::vector<Group> groups;
    size_t sectors = 0;
    auto gather = [&](int kind, const std::vector<uint32_t>& dirty, const std::vector<uint32_t>& chain) {
        for (size_t i = 0; i < dirty.size();) {
            if (dirty[i] >= chain.size()) { ++i; continue; }
            uint32_t first = dirty[i], last = first;
            size_t j = i + 1;
            for (; j < dirty.size() && dirty[j] < chain.size() && dirty[j] - last <= kCommitGapSectors; ++j) {
                bool adjacent = true;
                for (uint32_t k = last; k < dirty[j] && adjacent; ++k) adjacent = chain[k + 1] == chain[k] + 1;
                if (!adjacent) break;
                last = dirty[j];
            }
            groups.push_back({kind, first, last});
            sectors += last - first + 1;
            i = j;
        }
    };
    gather(0, dirDirty, DirChain);
    gather(1, miniDirty, MiniFatChain);
    gather(2, fatDirty, FatSectors);
    for (uint32_t d : difatDirty)
        if (d < DifatSectors.size()) {
            groups.push_back({3, d, d});
            ++sectors;
        }

    // The sectors are encoded one after the other into the commit's blocks; a stretch that goes
    // on into the next block becomes two pieces, which still go out in one gathered write.
    size_t block = 0, used = 0;
    auto place = [&]() -> uint8_t* {
        if (used == BlockPool::kBlockSize) {
            ++block;
            used = 0;
        }
        if (block == CommitBlocks.size()) {
            CommitBlocks.reserve(block + 1);
            CommitBlocks.push_back(BlockPool::Take(block > 0));
        }
        uint8_t* out = CommitBlocks[block] + used;
        BlockPool::Use(out, SectorSize);
        used += SectorSize;
        return out;
    };
    std::vector<CommitPiece>& pieces = CommitPieces;
    pieces.clear();
    pieces.reserve(groups.size() + sectors * SectorSize / BlockPool::kBlockSize + 2 * WriteBehind.Pieces().size());
    for (const Group& g : groups) {
        const uint32_t* chain = g.Kind == 0 ? DirChain.data() : g.Kind == 1 ? MiniFatChain.data()
                                              : g.Kind == 2 ? FatSectors.data() : DifatSectors.data();
        CommitPiece* piece = nullptr;
        for (uint32_t i = g.First; i <= g.Last; ++i) {
            uint8_t* out = place();
            if (g.Kind == 0) {
                EncodeDirSector(i, out);
            } else if (g.Kind == 1 || g.Kind == 2) {
                const uint32_t* table = &(g.Kind == 1 ? MiniFat : Fat)[size_t(i) * Eps];
                for (uint32_t k = 0; k < Eps; ++k) Put32(out + 4 * k, table[k]);
            } else {
                size_t idx = kHeaderDifat + size_t(i) * (Eps - 1);
                for (uint32_t k = 0; k + 1 < Eps; ++k, ++idx)
                    Put32(out + 4 * k, idx < FatSectors.size() ? FatSectors[idx] : kFreeSect);
                Put32(out + 4 * (Eps - 1), i + 1 < DifatSectors.size() ? DifatSectors[i + 1] : kEndOfChain);
            }
            if (piece && piece->Bytes + piece->Len == out) {
                piece->Len += SectorSize;
            } else {
                pieces.push_back({SectorOffset(chain[i]), out, SectorSize, false});
                piece = &pieces.back();
            }
        }
    }
    GatherHeldData(WriteBehind, DiskLen, SectorSize, PhysLen, pieces);
    std::sort(pieces.begin(), pieces.end(), [](const CommitPiece& x, const CommitPiece& y) { return x.Off < y.Off; });
    // Sectors handed out but never written (a stream grown by SetSize) must exist in the file.
    uint64_t need = SectorOffset(SectorCount);
    for (const CommitPiece& p : pieces) need = std::max(need, p.Off + p.Len);
    // The room for everything the commit adds to the file is made before anything is written:
    // the structure sectors rewritten in place describe the new ones, so a medium that fills
    // part-way through would leave them pointing past the file's end. Without room, nothing of
    // the commit reaches the disk and the file keeps its last committed state. Where a medium
    // cannot reserve ahead, the writes that grow the file still go before those over it.
    if (need > DiskLen && !Io->Reserve(DiskLen, need - DiskLen)) {
        ReadCacheLen = 0;
        Fail(Error::Io, "Writing the compound file failed", Io->LastError());
    }
    WriteCommitRuns(*this, pieces, need);
    WriteBehind.Clear(WriteBehindLimit);
    for (size_t b = 0; b < CommitBlocks.size() && b <= block; ++b)
        BlockPool::Forget(CommitBlocks[b], b < block ? BlockPool::kBlockSize : used);

    if (DiskLen < need) DiskResize(need); // the file grows under what was written, never over it
    PhysLen = std::max(PhysLen, need);
    if (DirtyHeader) {
        uint8_t h[512] = {};
        std::memcpy(h, kSignature, 8);
        Put16(h + 24, 0x003E);
        Put16(h + 26, Major);
        Put16(h + 28, 0xFFFE);
        Put16(h + 30, uint16_t(Shift));
        Put16(h + 32, 6);
        Put32(h + 40, Major == 4 ? uint32_t(DirChain.size()) : 0);
        Put32(h + 44, uint32_t(FatSectors.size()));
        Put32(h + 48, DirChain.empty() ? kEndOfChain : DirChain[0]);
        Put32(h + 52, TransactionSig);
        Put32(h + 56, kMiniCutoff);
        Put32(h + 60, MiniFatChain.empty() ? kEndOfChain : MiniFatChain[0]);
        Put32(h + 64, uint32_t(MiniFatChain.size()));
        Put32(h + 68, DifatSectors.empty() ? kEndOfChain : DifatSectors[0]);
        Put32(h + 72, uint32_t(DifatSectors.size()));
        for (uint32_t i = 0; i < kHeaderDifat; ++i)
            Put32(h + 76 + 4 * i, i < FatSectors.size() ? FatSectors[i] : kFreeSect);
        DiskWrite(0, h, 512);
        PhysLen = std::max<uint64_t>(PhysLen, 512);
        DirtyHeader = false;
    }
}

void Impl::DiskWriteParts(uint64_t off, const std::vector<WritePart>& parts) {
    if (parts.size() == 1) {
        DiskWrite(off, parts[0].Bytes, parts[0].Len);
        return;
    }
    if (!Io->WriteParts(off, parts)) {
        ReadCacheLen = 0;
        Fail(Error::Io, "Writing the compound file failed", Io->LastError());
    }
    for (const WritePart& w : parts) {
        DiskLen = std::max(DiskLen, off + w.Len);
        const uint64_t from = std::max(off, ReadCacheOff), to = std::min(off + w.Len, ReadCacheOff + ReadCacheLen);
        if (from < to) std::memcpy(ReadCache.data() + (from - ReadCacheOff), w.Bytes + (from - off), size_t(to - from));
        off += w.Len;
    }
}

void Impl::EncodeDirSector(uint32_t index, uint8_t* out) const {
    const uint32_t perSector = SectorSize / kDirEntrySize;
    uint8_t* buf = out;
    for (uint32_t k = 0; k < perSector; ++k) {
        const DirEntry& e = Dir[size_t(index) * perSector + k];
        if (e.Type == 0x7F) { // an unreadable entry found on load: write it back unchanged in spirit
            EncodeEntry(DirEntry{}, buf + k * kDirEntrySize);
            continue;
        }
        EncodeEntry(e, buf + k * kDirEntrySize);
    }
}

// ---------------------------------------------------------------- allocation

void Impl::RequireRoom(uint64_t extraSectors) {
    uint64_t fresh = extraSectors > FreeCount ? extraSectors - FreeCount : 0;
    // The new sectors, the FAT sectors describing them and the DIFAT sectors listing those.
    uint64_t total = uint64_t(SectorCount) + fresh + fresh / (Eps - 1) + 2 + fresh / (uint64_t(Eps) * (Eps - 1)) + 2;
    if (Major == 3) {
        if ((total + 1) * SectorSize > kMaxFileSizeV3)
            Fail(Error::TooLarge, "The compound file would grow past its 2 GB limit");
    } else if (total >= kMaxRegSect) {
        Fail(Error::TooLarge, "The compound file would grow past its size limit");
    }
}

void Impl::SetFat(uint32_t s, uint32_t v) {
    Fat[s] = v;
    MarkFat(s / Eps);
}

void Impl::SetMiniFat(uint32_t m, uint32_t v) {
    MiniFat[m] = v;
    DirtyMiniFat.Mark(m / Eps);
}

uint32_t Impl::AllocSector() {
    if (FreeCount > 0) {
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t s = pass ? 0 : FreeHint; s < SectorCount; ++s) {
                if (Fat[s] == kFreeSect && !Flagged(HeldFlag, s)) {
                    FreeHint = s + 1;
                    --FreeCount;
                    SetFat(s, kEndOfChain);
                    if (BatchDepth) Flag(FreshFlag, FreshList, s);
                    return s;
                }
            }
        }
        FreeCount = 0; // the count was wrong; append instead
    }
    GrowFat(1);
    if (Major == 3 && SectorOffset(SectorCount + 1) > kMaxFileSizeV3)
        Fail(Error::TooLarge, "The compound file would grow past its 2 GB limit");
    if (SectorCount + 1 >= kMaxRegSect) Fail(Error::TooLarge, "The compound file would grow past its size limit");
    const uint32_t s = SectorCount++;
    FreeHint = SectorCount;
    SetFat(s, kEndOfChain);
    if (BatchDepth) Flag(FreshFlag, FreshList, s);
    return s;
}

// Appends FAT (and DIFAT) sectors until the FAT covers `extra` more sectors after them. Done
// before a run of data sectors is appended, so the FAT sectors do not split the run.
void Impl::GrowFat(uint64_t extra) {
    uint64_t total = uint64_t(SectorCount) + extra;
    if (uint64_t(FatSectors.size()) * Eps >= total &&
        DifatSectors.size() * uint64_t(Eps - 1) + kHeaderDifat >= FatSectors.size())
        return;
    // A large file gets its FAT sectors a few at a time, so they lie together on disk (fewer
    // reads on open, fewer writes per call), except close to the size limit.
    uint64_t slack = std::min<uint64_t>(FatSectors.size() / 8, 63);
    const uint64_t projected = total + extra / (Eps - 1) + 2 + slack;
    if (Major == 3 && ((projected + 1) << Shift) + (1u << 20) > kMaxFileSizeV3) slack = 0;
    total += slack * Eps;
    std::vector<uint32_t> newFat, newDifat;
    for (;;) {
        const uint64_t fatNeeded = (total + Eps - 1) / Eps;
        const uint64_t difatNeeded = fatNeeded > kHeaderDifat ? (fatNeeded - kHeaderDifat + Eps - 2) / (Eps - 1) : 0;
        const uint64_t haveFat = FatSectors.size() + newFat.size();
        const uint64_t haveDifat = DifatSectors.size() + newDifat.size();
        if (haveFat >= fatNeeded && haveDifat >= difatNeeded) break;
        if (SectorCount + 1 >= kMaxRegSect || (Major == 3 && SectorOffset(SectorCount + 1) > kMaxFileSizeV3))
            Fail(Error::TooLarge, "The compound file would grow past its 2 GB limit");
        if (haveFat < fatNeeded) newFat.push_back(SectorCount++);
        else newDifat.push_back(SectorCount++);
        ++total;
    }
    if (newFat.empty() && newDifat.empty()) return;
    for (uint32_t fs : newFat) {
        FatSectors.push_back(fs);
        Fat.resize(FatSectors.size() * size_t(Eps), kFreeSect);
        MarkFat(uint32_t(FatSectors.size() - 1));
        if (FatSectors.size() > kHeaderDifat)
            DirtyDifat.insert(uint32_t((FatSectors.size() - 1 - kHeaderDifat) / (Eps - 1)));
    }
    for (uint32_t fs : newFat) SetFat(fs, kFatSect);
    for (uint32_t ds : newDifat) {
        DifatSectors.push_back(ds);
        SetFat(ds, kDifSect);
        const uint32_t d = uint32_t(DifatSectors.size() - 1);
        DirtyDifat.insert(d); // written whole, with the end-of-chain mark
        if (d > 0) DirtyDifat.insert(d - 1); // its predecessor now points at it
    }
    DirtyHeader = true;
}

void Impl::ExtendChain(std::vector<uint32_t>& chain, uint32_t count) {
    if (count > FreeCount) GrowFat(count - FreeCount);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t s = AllocSector();
        if (!chain.empty()) SetFat(chain.back(), s);
        chain.push_back(s);
    }
}

void Impl::FreeChain(const std::vector<uint32_t>& chain) {
    for (uint32_t s : chain) {
        SetFat(s, kFreeSect);
        if (BatchDepth) {
            Flag(HeldFlag, HeldList, s); // the disk may still hold it until the batch is written
            continue;
        }
        ++FreeCount;
        FreeHint = std::min(FreeHint, s);
    }
}

void Impl::TruncateChain(std::vector<uint32_t>& chain, uint32_t count) {
    if (chain.size() <= count) return;
    std::vector<uint32_t> tail(chain.begin() + count, chain.end());
    chain.resize(count);
    if (!chain.empty()) SetFat(chain.back(), kEndOfChain);
    FreeChain(tail);
}

uint32_t Impl::AllocMiniSector() {
    const uint32_t count = uint32_t(MiniSectorCount());
    if (MiniFreeCount > 0) {
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t m = pass ? 0 : MiniFreeHint; m < count; ++m) {
                if (MiniFat[m] == kFreeSect && !Flagged(HeldMiniFlag, m)) {
                    MiniFreeHint = m + 1;
                    --MiniFreeCount;
                    SetMiniFat(m, kEndOfChain);
                    if (BatchDepth) Flag(FreshMiniFlag, FreshMiniList, m);
                    return m;
                }
            }
        }
        MiniFreeCount = 0;
    }
    // The mini stream grows by whole sectors and by an eighth of itself at a time: its size
    // lives in the root entry, and a stream of small streams written one by one would otherwise
    // rewrite that entry with every one of them. The mini sectors not handed out stay free.
    const uint32_t m = count;
    const uint32_t perSector = SectorSize / kMiniSectorSize;
    uint64_t grown = uint64_t(count) + std::clamp<uint64_t>(count / 8, 1, 4096);
    grown = (grown + perSector - 1) / perSector * perSector;
    if (grown > kMaxRegSect) grown = uint64_t(count) + 1;
    while (MiniFat.size() < grown) {
        ExtendChain(MiniFatChain, 1);
        MiniFat.resize(MiniFatChain.size() * size_t(Eps), kFreeSect);
        DirtyMiniFat.Mark(uint32_t(MiniFatChain.size() - 1));
        DirtyHeader = true;
    }
    DirEntry& root = Dir[0];
    root.Size = grown * kMiniSectorSize;
    const uint64_t needSectors = (root.Size + SectorSize - 1) / SectorSize;
    if (MiniStreamChain.size() < needSectors) {
        ExtendChain(MiniStreamChain, uint32_t(needSectors - MiniStreamChain.size()));
    }
    MiniFreeCount += grown - count - 1;
    Dir[0].Start = MiniStreamChain[0];
    MarkDir(0);
    MiniFreeHint = m + 1;
    SetMiniFat(m, kEndOfChain);
    if (BatchDepth) Flag(FreshMiniFlag, FreshMiniList, m);
    return m;
}

void Impl::ExtendMiniChain(std::vector<uint32_t>& chain, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t m = AllocMiniSector();
        if (!chain.empty()) SetMiniFat(chain.back(), m);
        chain.push_back(m);
    }
}

void Impl::FreeMiniChain(const std::vector<uint32_t>& chain) {
    for (uint32_t m : chain) {
        SetMiniFat(m, kFreeSect);
        if (BatchDepth) {
            Flag(HeldMiniFlag, HeldMiniList, m);
            continue;
        }
        ++MiniFreeCount;
        MiniFreeHint = std::min(MiniFreeHint, m);
    }
}

void Impl::TruncateMiniChain(std::vector<uint32_t>& chain, uint32_t count) {
    if (chain.size() <= count) return;
    std::vector<uint32_t> tail(chain.begin() + count, chain.end());
    chain.resize(count);
    if (!chain.empty()) SetMiniFat(chain.back(), kEndOfChain);
    FreeMiniChain(tail);
}

// ---------------------------------------------------------------- directory entries

void Impl::MarkDir(uint32_t id) { DirtyDir.Mark(id / (SectorSize / kDirEntrySize)); }

uint32_t Impl::AllocDirEntry() {
    for (uint32_t i = std::max<uint32_t>(DirFreeHint, 1); i < Dir.size(); ++i) {
        if (Dir[i].Type == 0) {
            DirFreeHint = i + 1;
            Dir[i] = DirEntry{};
            MarkDir(i);
            return i;
        }
    }
    const uint32_t perSector = SectorSize / kDirEntrySize;
    if (Dir.size() + perSector > kMaxRegSect) Fail(Error::TooLarge, "The directory is full");
    // A large directory grows several sectors at a time, so that entries made one after the
    // other sit in adjacent sectors and are written together.
    const uint32_t grow = uint32_t(std::clamp<size_t>(DirChain.size() / 4, 1, 32));
    const uint32_t firstSector = uint32_t(DirChain.size());
    ExtendChain(DirChain, grow);
    const uint32_t first = uint32_t(Dir.size());
    Dir.resize(Dir.size() + size_t(perSector) * grow);
    for (uint32_t i = firstSector; i < DirChain.size(); ++i) DirtyDir.Mark(i);
    if (Major == 4) DirtyHeader = true;
    DirFreeHint = first + 1;
    return first;
}

void Impl::FreeDirEntry(uint32_t id) {
    Dir[id] = DirEntry{};
    MarkDir(id);
    DirFreeHint = std::min(DirFreeHint, id);
    SortedKids.erase(id);
}

} // namespace Cfb
