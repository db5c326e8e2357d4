// Stream data and element operations of the compound-file engine.
#include "CfbImpl.h"
#include <algorithm>
#include <cstring>

namespace Cfb {

namespace {
// Zeros for ZeroData, written at most 64 KiB per call, and for the zero padding StreamWrite adds
// after a small stream's last bytes.
const uint8_t kZeros[65536] = {};

// Calls f(fileOffset, length, bufferOffset) for each run of the stream range [off, off + n)
// that is contiguous in the file.
template <class F>
void ForPieces(const Impl& d, const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t off, uint64_t n, F f) {
    // An empty range never calls f, and the chain-length check below is skipped for it.
    if (n == 0) return;
    const bool mini = d.IsMini(e);
    // A mini stream counts in 64-byte units (shift 6); any other stream counts in whole sectors,
    // e.g. 512 bytes when Shift is 9.
    const uint32_t unitShift = mini ? 6 : d.Shift;
    const uint64_t unit = uint64_t(1) << unitShift;
    // The chain must reach the last unit touched: off 600 and n 500 with 512-byte units need
    // ceil(1100 / 512) = 3 entries, or the stream is refused as corrupt.
    if ((off + n + unit - 1) / unit > chain.size()) Fail(Error::Corrupt, "A stream's sector chain is too short");
    uint64_t runFile = 0, runLen = 0, runBuf = 0;
    uint64_t done = 0;
    while (done < n) {
        const uint64_t pos = off + done;
        const uint64_t idx = pos >> unitShift, within = pos & (unit - 1);
        const uint64_t len = std::min<uint64_t>(unit - within, n - done);
        uint64_t fileOff;
        if (mini) {
            // A mini sector is found through the mini stream, itself a regular chain: with
            // 512-byte sectors, mini sector 10 is byte 640 of it, so sector MiniStreamChain[1] at
            // offset 128.
            const uint64_t moff = uint64_t(chain[idx]) * kMiniSectorSize + within;
            const uint64_t ridx = moff >> d.Shift;
            if (ridx >= d.MiniStreamChain.size()) Fail(Error::Corrupt, "A mini sector lies outside the mini stream");
            fileOff = d.SectorOffset(d.MiniStreamChain[ridx]) + (moff & (d.SectorSize - 1));
        } else {
            // SectorOffset skips the header sector: sector s starts at (s + 1) << Shift.
            fileOff = d.SectorOffset(chain[idx]) + within;
        }
        // A piece that follows the current run directly in the file joins it; a run stops growing
        // once it has reached 16 MiB.
        if (runLen > 0 && runFile + runLen == fileOff && runLen < (1u << 24)) {
            runLen += len;
        } else {
            // runBuf records where in the caller's buffer the new run begins, so f can place its
            // bytes.
            if (runLen > 0) f(runFile, runLen, runBuf);
            runFile = fileOff;
            runLen = len;
            runBuf = done;
        }
        done += len;
    }
    // The last run is only emitted here, after the loop ends.
    if (runLen > 0) f(runFile, runLen, runBuf);
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
} // namespace

// Each run that is contiguous in the file becomes one ReadRaw into p at that run's buffer offset.
void Impl::ReadData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t off, uint8_t* p, size_t n) const {
    ForPieces(*this, e, chain, off, n,
              [&](uint64_t fo, uint64_t len, uint64_t bo) { ReadRaw(fo, p + bo, size_t(len)); });
}

// The chain must already cover [off, off + n); WriteData never allocates.
void Impl::WriteData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t off, const uint8_t* p,
                     size_t n) {
    ForPieces(*this, e, chain, off, n,
              [&](uint64_t fo, uint64_t len, uint64_t bo) { WriteRaw(fo, p + bo, size_t(len)); });
}

void Impl::ZeroData(const DirEntry& e, const std::vector<uint32_t>& chain, uint64_t from, uint64_t to) {
    if (to <= from) return;
    // Space past the end of the file reads as zeros already (the file is extended, not written).
    const uint64_t known = PhysLen;
    // Pieces starting at or past PhysLen are skipped and one crossing it is clipped: a piece at
    // 1000 of 600 bytes with PhysLen 1200 writes 200 zero bytes.
    ForPieces(*this, e, chain, from, to - from, [&](uint64_t fo, uint64_t len, uint64_t) {
        if (fo >= known) return;
        len = std::min(len, known - fo);
        while (len > 0) {
            const uint64_t k = std::min<uint64_t>(len, sizeof kZeros);
            WriteRaw(fo, kZeros, size_t(k));
            fo += k;
            len -= k;
        }
    });
}

// An open stream's cached chain is returned as a copy; otherwise the chain is walked for as many
// units as the size needs. Storages and empty streams give an empty chain.
std::vector<uint32_t> Impl::ChainOf(uint32_t id) const {
    auto it = OpenElems.find(id);
    if (it != OpenElems.end() && it->second.IsStream) return it->second.Chain;
    const DirEntry& e = Dir[id];
    if (e.Type != 2 || e.Size == 0) return {};
    if (IsMini(e)) return WalkMiniChain(e.Start, CeilDiv(e.Size, kMiniSectorSize));
    return WalkChain(e.Start, CeilDiv(e.Size, SectorSize));
}

// Sectors a stream of newSize needs beyond what it holds, for the size check done before
// anything changes.
static uint64_t GrowthSectors(const Impl& d, const DirEntry& e, size_t chainLen, uint64_t newSize) {
    // A target below the cutoff goes to the mini stream; the count taken is the new size in
    // regular sectors plus two, e.g. 100 bytes with 512-byte sectors gives 3.
    if (newSize < kMiniCutoff) return CeilDiv(newSize, d.SectorSize) + 2;
    const uint64_t need = CeilDiv(newSize, d.SectorSize);
    // A mini stream holds no regular sectors, so crossing the cutoff needs them all: 3000 to 5000
    // bytes with 512-byte sectors needs 10.
    const uint64_t have = d.IsMini(e) ? 0 : chainLen;
    return need > have ? need - have : 0;
}

void Impl::Resize(uint32_t id, std::vector<uint32_t>& chain, uint64_t newSize, uint64_t zeroTo) {
    const uint64_t old = Dir[id].Size;
    if (newSize == old) return;
    const bool oldMini = old < kMiniCutoff, newMini = newSize < kMiniCutoff;
    // Only a change across the cutoff with data in the stream moves bytes; an empty stream just
    // takes the other branch with an empty chain.
    if (oldMini != newMini && old > 0) {
        // Move the kept bytes between the mini stream and regular sectors.
        const uint64_t keep = std::min(old, newSize);
        std::vector<uint8_t> buf(static_cast<size_t>(keep));
        // The kept bytes are read before the old chain is freed, since freed units may be handed
        // out again by the extension below.
        ReadData(Dir[id], chain, 0, buf.data(), buf.size());
        if (oldMini) FreeMiniChain(chain);
        else FreeChain(chain);
        chain.clear();
        // The size is set before extending and writing, so IsMini on the entry picks the new kind
        // in WriteData and ZeroData.
        Dir[id].Size = newSize;
        if (newMini) ExtendMiniChain(chain, uint32_t(CeilDiv(newSize, kMiniSectorSize)));
        else ExtendChain(chain, uint32_t(CeilDiv(newSize, SectorSize)));
        WriteData(Dir[id], chain, 0, buf.data(), buf.size());
        // Bytes from keep up to zeroTo are zeroed; past zeroTo the caller writes. StreamWrite
        // passes its offset, so a 100-byte stream written at 200 gets zeros only over 100 to 200.
        ZeroData(Dir[id], chain, keep, std::min(zeroTo, newSize));
    } else {
        Dir[id].Size = newSize;
        const uint64_t unit = newMini ? kMiniSectorSize : SectorSize;
        // With 512-byte sectors, growing from 5000 to 6000 bytes needs 12 sectors against 10 held,
        // so two are appended.
        const uint32_t need = uint32_t(CeilDiv(newSize, unit));
        if (need > chain.size()) {
            if (newMini) ExtendMiniChain(chain, uint32_t(need - chain.size()));
            else ExtendChain(chain, uint32_t(need - chain.size()));
        } else if (newMini) {
            TruncateMiniChain(chain, need);
        } else {
            TruncateChain(chain, need);
        }
        if (newSize > old) {
            // Inside a batch, the unit holding the old end is moved before zeros land in it, so
            // the disk state keeps its bytes; newly appended units are fresh and are not copied.
            if (BatchDepth) CopyOnWrite(id, chain, old, std::min(zeroTo, newSize));
            ZeroData(Dir[id], chain, old, std::min(zeroTo, newSize));
        }
    }
    DirEntry& e = Dir[id];
    // Start follows the chain's first entry, kEndOfChain when empty; MarkDir makes the commit
    // write the entry.
    e.Start = chain.empty() ? kEndOfChain : chain[0];
    MarkDir(id);
}

// A read wholly inside the read-ahead is served from it; a miss of kSmallRead or more goes
// straight to the file, leaving the read-ahead as it was.
void Impl::StreamRead(uint32_t id, uint64_t off, uint8_t* p, size_t n) {
    OpenElement& oe = OpenElems.at(id);
    const DirEntry& e = Dir[id];
    const bool held = off >= oe.AheadOff && off + n <= oe.AheadOff + oe.Ahead.size();
    if (!held && n >= kSmallRead) {
        ReadData(e, oe.Chain, off, p, n);
        return;
    }
    if (!held) {
        // A small miss refills the read-ahead from off, up to 32 KiB or the stream's end: at 9000
        // in a 10000-byte stream it takes 1000 bytes.
        const size_t len = size_t(std::min<uint64_t>(e.Size - off, kReadAhead));
        oe.Ahead.clear(); // emptied first, so a failed read leaves nothing stale behind
        std::vector<uint8_t> ahead(len);
        ReadData(e, oe.Chain, off, ahead.data(), len);
        oe.Ahead = std::move(ahead);
        oe.AheadOff = off;
    }
    std::memcpy(p, oe.Ahead.data() + (off - oe.AheadOff), n);
}

void Impl::StreamWrite(uint32_t id, uint64_t off, const uint8_t* p, size_t n) {
    CheckWritable();
    // Every write drops the read-ahead, so no read returns bytes from before the write.
    OpenElems.at(id).Ahead.clear();
    if (n == 0) return;
    const uint64_t end = off + n;
    // end < off catches a wrap of off + n.
    if (end < off || (Major == 3 && end > kMaxFileSizeV3) || end > (uint64_t(1) << 44))
        Fail(Error::TooLarge, "The compound file would grow past its 2 GB limit");
    OpenElement& oe = OpenElems.at(id);
    // Room for growth and for batch copies is requested before BeginMutation, so a refusal leaves
    // the file unchanged; n = 1000 with 512-byte sectors asks for 4 copies.
    const uint64_t grow = end > Dir[id].Size ? GrowthSectors(*this, Dir[id], oe.Chain.size(), end) : 0;
    // Inside a batch the sectors written over are copied first.
    const uint64_t copies = BatchDepth ? CeilDiv(n, SectorSize) + 2 : 0;
    if (grow + copies > 0) RequireRoom(grow + copies);
    BeginMutation();
    if (end > Dir[id].Size) Resize(id, oe.Chain, end, off);
    // Run after Resize, so it sees the grown chain and skips the units just allocated.
    if (BatchDepth) CopyOnWrite(id, oe.Chain, off, end);
    WriteData(Dir[id], oe.Chain, off, p, n);
    // A small stream's last mini sector, fresh in this batch, is written whole (zeros after the
    // end): the mini sectors of streams made one after the other then go out in one write.
    const uint64_t tail = end & (kMiniSectorSize - 1);
    // The padding is written only when this write ends the stream and its last mini sector was
    // handed out in this batch.
    if (BatchDepth && end == Dir[id].Size && tail != 0 && IsMini(Dir[id]) && Flagged(FreshMiniFlag, oe.Chain.back())) {
        WriteData(Dir[id], oe.Chain, end, kZeros, size_t(kMiniSectorSize - tail));
    }
}

// Gives every unit (sector, or mini sector of a mini stream) of [from, to) the disk state may
// still hold a fresh place, copying the bytes of it the coming write leaves alone, so a writer
// that dies before the batch is written leaves that state whole.
void Impl::CopyOnWrite(uint32_t id, std::vector<uint32_t>& chain, uint64_t from, uint64_t to) {
    // Units past the stream's size are never copied.
    to = std::min(to, Dir[id].Size);
    if (to <= from || chain.empty()) return;
    const bool mini = IsMini(Dir[id]);
    const uint32_t shift = mini ? 6 : Shift;
    const uint64_t unit = uint64_t(1) << shift;
    // With 512-byte sectors, from 600 to 2000 touches units 1 to 3, capped at the chain's last
    // index.
    const uint64_t first = from >> shift, last = std::min<uint64_t>((to - 1) >> shift, chain.size() - 1);
    const std::vector<uint8_t>& fresh = mini ? FreshMiniFlag : FreshFlag;
    if (!mini) {
        uint64_t count = 0;
        // Only units the disk state may hold need a copy; if none do, nothing changes.
        for (uint64_t i = first; i <= last; ++i) count += Flagged(fresh, chain[i]) ? 0 : 1;
        if (count == 0) return;
        if (count > FreeCount) GrowFat(count - FreeCount); // FAT sectors first: the copies stay together
    }
    std::vector<uint8_t> buf;
    for (uint64_t i = first; i <= last; ++i) {
        const uint32_t old = chain[i];
        if (Flagged(fresh, old)) continue;
        const uint64_t unitStart = i << shift, unitEnd = std::min(unitStart + unit, Dir[id].Size);
        // A unit the write covers whole is not read; a partial one is read through the old chain
        // before it changes, e.g. unit 512 to 1024 for a write from 600.
        const bool whole = from <= unitStart && to >= unitEnd;
        if (!whole) {
            buf.resize(size_t(unitEnd - unitStart));
            ReadData(Dir[id], chain, unitStart, buf.data(), buf.size());
        }
        // The new unit takes the old one's successor and the predecessor is relinked to it; the
        // old unit is freed, held until the batch is written.
        const uint32_t next = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
        uint32_t moved;
        if (mini) {
            moved = AllocMiniSector();
            SetMiniFat(moved, next);
            if (i > 0) SetMiniFat(chain[i - 1], moved);
            FreeMiniChain({old});
        } else {
            moved = AllocSector();
            SetFat(moved, next);
            if (i > 0) SetFat(chain[i - 1], moved);
            FreeChain({old});
        }
        // Moving the first unit changes where the entry's chain starts.
        if (i == 0) {
            Dir[id].Start = moved;
            MarkDir(id);
        }
        chain[i] = moved;
        // The bytes read earlier are written to the new unit through the updated chain.
        if (!whole) WriteData(Dir[id], chain, unitStart, buf.data(), buf.size());
    }
}

// ---------------------------------------------------------------- elements

uint32_t Impl::CreateElement(uint32_t storage, const std::u16string& name, uint8_t type, bool replace) {
    // Every refusal comes before RequireRoom and BeginMutation; an existing element of that name
    // is destroyed only when replace is set and nothing inside it is open.
    CheckWritable();
    if (!ValidName(name)) Fail(Error::InvalidName, "The element name is invalid");
    PrepareTree(storage);
    const uint32_t existing = Find(storage, name);
    if (existing != kNoStream) {
        if (!replace) Fail(Error::AlreadyExists, "An element of that name exists");
        if (AnyOpenWithin(existing)) Fail(Error::ElementInUse, "The element is open");
    }
    RequireRoom(2);
    BeginMutation();
    if (existing != kNoStream) DestroyTree(storage, existing);
    const uint32_t id = AllocDirEntry();
    DirEntry& e = Dir[id];
    e.Name = name;
    e.Type = type;
    // A storage gets Start 0 and creation times; a stream keeps the entry's defaults, Start
    // kEndOfChain and zero times.
    if (type == 1) {
        e.Start = 0;
        e.Created = e.Modified = NowFiletime();
        Dir[id].TreeBits = 7;
    }
    Insert(storage, id);
    return id;
}

bool Impl::IsWithin(uint32_t id, uint32_t ancestor) const {
    // Owner links are followed upward, at most Dir.size() + 1 steps, so a cycle in damaged links
    // still ends; an element counts as within itself.
    size_t steps = 0;
    for (uint32_t x = id; x != kNoStream && steps <= Dir.size(); x = Dir[x].Owner, ++steps)
        if (x == ancestor) return true;
    return false;
}

bool Impl::AnyOpenWithin(uint32_t id) const {
    // Each open element is walked up its owners, so the cost grows with the number open times
    // their depth.
    for (const auto& [k, v] : OpenElems)
        if (IsWithin(k, id)) return true;
    return false;
}

void Impl::DestroyTree(uint32_t storage, uint32_t id) {
    // The element leaves its sibling tree first; then its subtree is freed with an explicit stack,
    // each stream's chain by its own kind.
    Remove(storage, id);
    std::vector<uint32_t> todo{id};
    while (!todo.empty()) {
        const uint32_t x = todo.back();
        todo.pop_back();
        if (Dir[x].Type == 2) {
            std::vector<uint32_t> chain = ChainOf(x);
            if (IsMini(Dir[x])) FreeMiniChain(chain);
            else FreeChain(chain);
        } else if (Dir[x].Type == 1) {
            for (uint32_t c : Children(x)) todo.push_back(c);
        }
        FreeDirEntry(x);
    }
}

StatInfo Impl::StatOf(uint32_t id) const {
    const DirEntry& e = Dir[id];
    StatInfo s;
    s.Name = e.Name;
    s.Type = ElementType(e.Type);
    // Storages and the root report size 0.
    s.Size = e.Type == 2 ? e.Size : 0;
    s.Class = e.Class;
    s.Created = e.Created;
    s.Modified = e.Modified;
    s.StateBits = e.StateBits;
    return s;
}

// Copies one element (recursively for a storage) into dstStorage of dst, which may be this file.
void Impl::CopyElement(uint32_t srcId, Impl& dst, uint32_t dstStorage, const std::u16string& name) {
    struct Item { uint32_t Src, DstStorage; std::u16string Name; };
    std::vector<Item> todo{{srcId, dstStorage, name}};
    std::vector<uint8_t> buf;
    while (!todo.empty()) {
        Item it = std::move(todo.back());
        todo.pop_back();
        const DirEntry src = Dir[it.Src]; // a copy: dst may be this file and grow the directory
        const uint32_t existing = dst.Find(it.DstStorage, it.Name);
        uint32_t nid;
        // A storage copied onto a storage of the same name merges into it; any other clash
        // replaces the existing element, refused when something inside it is open.
        if (existing != kNoStream && src.Type == 1 && dst.Dir[existing].Type == 1) {
            nid = existing; // storages merge
        } else {
            if (existing != kNoStream && dst.AnyOpenWithin(existing))
                Fail(Error::ElementInUse, "An element to be replaced is open");
            nid = dst.CreateElement(it.DstStorage, it.Name, src.Type, true);
        }
        DirEntry& d = dst.Dir[nid];
        d.Class = src.Class;
        d.StateBits = src.StateBits;
        d.Created = src.Created;
        d.Modified = src.Modified;
        dst.MarkDir(nid);
        if (src.Type == 2 && src.Size > 0) {
            const std::vector<uint32_t> schain = ChainOf(it.Src);
            std::vector<uint32_t> dchain;
            // zeroTo 0 allocates the full chain without zero fill, since the loop below writes
            // every byte.
            dst.Resize(nid, dchain, src.Size, 0);
            // Data moves in pieces of at most 1 MiB, so the buffer stays bounded whatever the
            // stream's size.
            const uint64_t step = 1u << 20;
            buf.resize(size_t(std::min<uint64_t>(src.Size, step)));
            for (uint64_t off = 0; off < src.Size; off += step) {
                const size_t n = size_t(std::min(step, src.Size - off));
                ReadData(src, schain, off, buf.data(), n);
                dst.WriteData(dst.Dir[nid], dchain, off, buf.data(), n);
            }
        } else if (src.Type == 1) {
            // Children are queued with their own names under the new storage and are copied in
            // reverse order of listing.
            for (uint32_t c : Children(it.Src)) todo.push_back({c, nid, Dir[c].Name});
        }
    }
}

void Impl::CopyChildren(uint32_t srcStorage, Impl& dst, uint32_t dstStorage) {
    // Each child keeps its name in dstStorage and follows the same merge and replace rules.
    for (uint32_t c : Children(srcStorage)) CopyElement(c, dst, dstStorage, Dir[c].Name);
}

} // namespace Cfb
