// The data a batch holds before it goes to the file: read back as written whatever the order and
// overlap of the writes, never moved once held (a batch costs what it writes, however large),
// sent to the file in gathered writes of adjacent stretches, and held in blocks kept from file to
// file without one file's bytes ever reaching another.
#include "CfbBatch.h"
#include "CfbImpl.h"
#include "CfbTestUtil.h"
#include "WriteBehind.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> WbBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 131 + seed * 17 + 1) % 251);
    return v;
}

struct WbWrite {
    uint64_t Off;
    size_t Len;
};

struct WbCase {
    const char* Name;
    std::vector<WbWrite> Writes;
};

// The held bytes against a plain model of the range, byte by byte and range by range.
void WbExpectMatches(const Cfb::WriteBehindData& held, const std::vector<int>& model, const char* name) {
    // Pieces are ordered, never overlap, and hold exactly the bytes written.
    uint64_t lastEnd = 0, total = 0;
    for (const auto& [off, piece] : held.Pieces()) {
        EXPECT_GE(off, lastEnd) << name;
        EXPECT_GT(piece.Len, 0u) << name;
        lastEnd = off + piece.Len;
        total += piece.Len;
    }
    const uint64_t written = uint64_t(std::count_if(model.begin(), model.end(), [](int b) { return b >= 0; }));
    EXPECT_EQ(total, written) << name;
    EXPECT_EQ(held.Bytes(), written) << name;

    std::vector<uint8_t> seen(model.size(), 0xEE);
    held.Overlay(0, seen.data(), seen.size());
    const size_t every = model.size() > 65536 ? 61 : 1; // a block-sized model: a sample of the bytes
    for (size_t i = 0; i < model.size(); ++i) {
        const int want = model[i] >= 0 ? model[i] : 0xEE;
        ASSERT_EQ(int(seen[i]), want) << name << " byte " << i;
        if (i % every == 0 || (i > 0 && (model[i] >= 0) != (model[i - 1] >= 0))) {
            ASSERT_EQ(held.Holds(i, 1), model[i] >= 0) << name << " byte " << i;
        }
    }
    // Ranges: held when every byte is, across pieces that touch.
    for (size_t from = 0; from < model.size(); from += 97 * every)
        for (size_t len : {size_t(1), size_t(63), size_t(700), size_t(5000)}) {
            if (from + len > model.size()) continue;
            const bool all = std::all_of(model.begin() + long(from), model.begin() + long(from + len), [](int b) { return b >= 0; });
            ASSERT_EQ(held.Holds(from, len), all) << name << " range " << from << "+" << len;
        }
}

TEST(CfbWriteBehind, HeldBytesReadBackAsLastWritten) {
    const uint64_t block = Cfb::WriteBehindData::kBlockSize;
    const std::vector<WbCase> cases = {
        {"apart", {{100, 50}, {400, 20}, {1000, 600}}},
        {"touching after", {{100, 50}, {150, 30}, {180, 1}}},
        {"touching before", {{300, 50}, {250, 50}, {200, 50}}},
        {"inside one piece", {{100, 500}, {200, 10}, {100, 1}, {599, 1}}},
        {"over pieces and gaps", {{100, 10}, {130, 10}, {160, 10}, {90, 200}}},
        {"filling a gap exactly", {{0, 64}, {128, 64}, {64, 64}}},
        {"descending", {{900, 64}, {700, 64}, {500, 64}, {300, 64}, {100, 64}}},
        {"overlapping both ends", {{200, 100}, {150, 100}, {250, 100}, {120, 300}}},
        {"one larger than a block", {{512, size_t(block) + 1000}, {1000, 10}}},
        {"across a block's end", {{0, size_t(block) - 100}, {size_t(block), 300}, {size_t(block) - 200, 150}}},
    };
    for (const WbCase& c : cases) {
        Cfb::WriteBehindData held;
        uint64_t end = 0;
        for (const WbWrite& w : c.Writes) end = std::max(end, w.Off + w.Len);
        std::vector<int> model(size_t(end) + 600, -1);
        uint32_t seed = 1;
        for (const WbWrite& w : c.Writes) {
            const auto bytes = WbBytes(w.Len, seed++);
            held.Put(w.Off, bytes.data(), bytes.size());
            for (size_t i = 0; i < w.Len; ++i) model[size_t(w.Off) + i] = bytes[i];
        }
        WbExpectMatches(held, model, c.Name);
    }
}

// The bytes held first stay where they were put while the batch grows around them, and writes
// that follow one another stay one piece: the batch's data is copied once on the way in and
// handed to the file as it lies.
TEST(CfbWriteBehind, HeldBytesNeverMoveAsTheBatchGrows) {
    Cfb::WriteBehindData held;
    const auto first = WbBytes(4104, 1);
    held.Put(512, first.data(), first.size());
    const uint8_t* where = held.Pieces().begin()->second.Bytes;
    // A small stream written in 64-byte steps right after it, then data before it and far on.
    const auto step = WbBytes(64, 2);
    for (uint64_t off = 512 + 4104; off < 512 + 4104 + 64 * 100; off += 64) held.Put(off, step.data(), step.size());
    const auto before = WbBytes(512, 3);
    held.Put(0, before.data(), before.size());
    const auto point = WbBytes(4104, 4);
    for (uint64_t k = 0; k < 200; ++k) held.Put(uint64_t(1) << 20 | (k * 4608), point.data(), point.size());

    auto it = held.Pieces().find(512);
    ASSERT_NE(it, held.Pieces().end());
    EXPECT_EQ(it->second.Bytes, where);
    EXPECT_EQ(it->second.Len, 4104u + 64 * 100); // the steps lengthened the piece in place
    EXPECT_EQ(std::memcmp(where, first.data(), first.size()), 0);
    EXPECT_EQ(held.Pieces().size(), 2u + 200u); // all in the first block

    // Written over where it lies.
    const auto again = WbBytes(100, 5);
    held.Put(600, again.data(), again.size());
    EXPECT_EQ(held.Pieces().find(512)->second.Bytes, where);
    EXPECT_EQ(std::memcmp(where + 88, again.data(), again.size()), 0);
}

TEST(CfbWriteBehind, ClearKeepsTheBlocksABatchMayFill) {
    const size_t block = Cfb::WriteBehindData::kBlockSize;
    Cfb::WriteBehindData held;
    const auto big = WbBytes(5 * block - 10, 1);
    held.Put(0, big.data(), big.size());
    EXPECT_EQ(held.BlockCount(), 5u);
    held.Clear(16 * uint64_t(block));
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.Bytes(), 0u);
    EXPECT_EQ(held.BlockCount(), 5u);
    // The next batch fills the same blocks instead of new ones.
    held.Put(block, big.data(), big.size());
    EXPECT_EQ(held.BlockCount(), 5u);
    std::vector<uint8_t> back(big.size());
    held.Overlay(block, back.data(), back.size());
    EXPECT_EQ(back, big);
    // A smaller allowance gives the rest back.
    held.Clear(uint64_t(block));
    EXPECT_EQ(held.BlockCount(), 2u);
    held.Clear(0);
    EXPECT_EQ(held.BlockCount(), 1u);
}

// A memory file that counts the calls that reach it.
class WbCountingBackend : public Cfb::MemoryBackend {
public:
    WbCountingBackend() : MemoryBackend({}) {}
    bool Write(uint64_t off, const void* p, size_t n) override {
        ++Writes;
        return MemoryBackend::Write(off, p, n);
    }
    bool WriteParts(uint64_t off, const std::vector<Cfb::WritePart>& parts) override {
        ++Gathered;
        MostParts = std::max(MostParts, parts.size());
        for (const Cfb::WritePart& w : parts) {
            if (!MemoryBackend::Write(off, w.Bytes, w.Len)) return false;
            off += w.Len;
        }
        return true;
    }
    size_t Writes = 0, Gathered = 0, MostParts = 0;
};

// Data a batch holds past its allowance goes out early; a thousand points' decays, each ending
// inside its last sector, go out padded to whole sectors in a few gathered writes, not one
// write each.
TEST(CfbWriteBehind, EarlyWriteIsGathered) {
    Cfb::Impl d;
    auto backend = std::make_unique<WbCountingBackend>();
    WbCountingBackend* io = backend.get();
    d.Io = std::move(backend);
    d.InitNew();
    d.Commit();
    const uint64_t start = d.DiskLen;
    ASSERT_EQ(start % 512, 0u);
    d.WriteBehindLimit = uint64_t(4) << 20; // more than the points below: one early write
    d.BatchDepth = 1;
    const size_t points = 1000, stride = 9 * 512;
    const auto decay = WbBytes(4104, 7);
    for (size_t k = 0; k < points; ++k) d.WriteRaw(start + k * stride, decay.data(), decay.size());
    EXPECT_EQ(d.DiskLen, start); // held, nothing written yet
    std::vector<uint8_t> back(decay.size());
    d.ReadRaw(start + 500 * stride, back.data(), back.size());
    EXPECT_EQ(back, decay);

    io->Writes = io->Gathered = 0;
    d.FlushWriteBehind();
    // 2,000 parts (each decay and the zeros after it), at most kMaxWriteParts a write.
    EXPECT_EQ(io->Writes, 0u);
    EXPECT_EQ(io->Gathered, (2 * points + Cfb::kMaxWriteParts - 1) / Cfb::kMaxWriteParts);
    EXPECT_LE(io->MostParts, Cfb::kMaxWriteParts);
    EXPECT_TRUE(d.WriteBehind.empty());

    const std::vector<uint8_t>& file = io->Bytes();
    ASSERT_EQ(file.size(), start + points * stride); // ends on a whole sector
    for (size_t k = 0; k < points; ++k) {
        const uint8_t* at = file.data() + start + k * stride;
        ASSERT_EQ(std::memcmp(at, decay.data(), decay.size()), 0) << k;
        ASSERT_TRUE(std::all_of(at + decay.size(), at + stride, [](uint8_t b) { return b == 0; })) << k;
    }
    d.BatchDepth = 0;
}

} // namespace

namespace {

// Blocks a file's data gives up wait for the next file's data, up to a bound: a new file written
// on a loaded machine does not have the system clear fresh pages for its batches, and a process
// that wrote one large file keeps no more than one batch's blocks.
TEST(CfbWriteBehind, BlocksOfDataThatIsGoneServeTheNextData) {
    const size_t block = Cfb::WriteBehindData::kBlockSize;
    const auto bytes = WbBytes(block, 3);
    auto fill = [&](Cfb::WriteBehindData& held, size_t blocks) {
        for (size_t k = 0; k < blocks; ++k) held.Put(k * block, bytes.data(), bytes.size());
        EXPECT_EQ(held.BlockCount(), blocks);
    };
    // Whatever earlier data left waiting is taken first, so the pool starts empty.
    Cfb::WriteBehindData drain;
    fill(drain, Cfb::BlockPool::Count());
    ASSERT_EQ(Cfb::BlockPool::Count(), 0u);

    std::vector<const uint8_t*> first;
    {
        Cfb::WriteBehindData a;
        fill(a, 3);
        for (const auto& [off, piece] : a.Pieces()) first.push_back(piece.Bytes);
    }
    EXPECT_EQ(Cfb::BlockPool::Count(), 3u);
    {
        Cfb::WriteBehindData b;
        fill(b, 3);
        EXPECT_EQ(Cfb::BlockPool::Count(), 0u);
        for (const auto& [off, piece] : b.Pieces())
            EXPECT_NE(std::find(first.begin(), first.end(), piece.Bytes), first.end()) << off;
        std::vector<uint8_t> back(bytes.size());
        b.Overlay(2 * block, back.data(), back.size());
        EXPECT_EQ(back, bytes);
    }
    // A batch that shrinks gives its spare blocks to the pool too; the pool keeps a bound.
    {
        Cfb::WriteBehindData big;
        fill(big, Cfb::BlockPool::kMaxBlocks + 4);
        big.Clear(0);
        EXPECT_EQ(big.BlockCount(), 1u);
        EXPECT_EQ(Cfb::BlockPool::Count(), Cfb::BlockPool::kMaxBlocks);
    }
    EXPECT_EQ(Cfb::BlockPool::Count(), Cfb::BlockPool::kMaxBlocks);
}

// A file written after another in the same process is made in the blocks the first one held;
// none of the first file's bytes reaches the second, whether in the gaps its writes leave, in the
// sectors a stream grown by SetSize never wrote, in the mini stream or in the zeros that round
// data up to a sector, and whether the data goes out early or at the end of the batch.
TEST(CfbWriteBehind, ANewFileNeverShowsWhatAnEarlierFileHeld) {
    const size_t block = Cfb::WriteBehindData::kBlockSize;
    for (const uint64_t batchMemory : {uint64_t(16) << 20, uint64_t(256) << 10}) {
        SCOPED_TRACE(batchMemory);
        {
            Cfb::File a;
            ASSERT_TRUE(Cfb::File::CreateMemory(a).Ok());
            Cfb::Storage root = a.Root();
            Cfb::Batch batch(a);
            const std::string full(3 * block + 1000, '\xAA');
            Cfb::Stream big, small;
            ASSERT_TRUE(root.CreateStream(u"Big", big).Ok());
            ASSERT_TRUE(big.Write(0, full.data(), full.size()).Ok());
            for (int i = 0; i < 200; ++i) {
                ASSERT_TRUE(root.CreateStream(CfbTest::U("Small" + std::to_string(i)), small).Ok());
                ASSERT_TRUE(small.Write(0, full.data(), 3000).Ok());
            }
            ASSERT_TRUE(batch.End().Ok());
            small.Close();
            big.Close();
            root.Close();
            ASSERT_TRUE(a.Close().Ok());
        }
        ASSERT_GT(Cfb::BlockPool::Count(), 0u); // waiting for the next file

        CfbTest::Node model;
        Cfb::File b;
        ASSERT_TRUE(Cfb::File::CreateMemory(b).Ok());
        b.SetBatchMemory(batchMemory);
        {
            Cfb::Storage root = b.Root();
            Cfb::Batch batch(b);
            auto write = [&](const std::u16string& name, uint64_t off, size_t len, uint32_t seed) {
                Cfb::Stream s;
                if (!root.OpenStream(name, s)) {
                    ASSERT_TRUE(root.CreateStream(name, s).Ok());
                }
                const std::string d = CfbTest::Pattern(len, seed);
                ASSERT_TRUE(s.Write(off, d.data(), d.size()).Ok());
                CfbTest::Node& leaf = model.Kids[name];
                leaf.IsStorage = false;
                if (leaf.Data.size() < off + len) leaf.Data.resize(size_t(off + len), '\0');
                leaf.Data.replace(size_t(off), len, d);
            };
            // Large: pieces with gaps between them, ending inside a sector.
            write(u"Sparse", 0, 100, 1);
            write(u"Sparse", 10000, 50, 2);
            write(u"Sparse", 70001, 3000, 3);
            write(u"Sparse", size_t(block) + 7, 700000, 4);
            // Grown by SetSize, then written in its middle only.
            {
                Cfb::Stream grown;
                ASSERT_TRUE(root.CreateStream(u"Grown", grown).Ok());
                ASSERT_TRUE(grown.SetSize(2 * block).Ok());
                model.Kids[u"Grown"].IsStorage = false;
                model.Kids[u"Grown"].Data.assign(2 * block, '\0');
            }
            write(u"Grown", block - 11, 33, 5);
            // Small (in the mini stream), with a gap, and one grown without a write.
            write(u"Mini", 0, 10, 6);
            write(u"Mini", 2000, 10, 7);
            {
                Cfb::Stream hole;
                ASSERT_TRUE(root.CreateStream(u"MiniHole", hole).Ok());
                ASSERT_TRUE(hole.SetSize(1500).Ok());
                model.Kids[u"MiniHole"].IsStorage = false;
                model.Kids[u"MiniHole"].Data.assign(1500, '\0');
            }
            write(u"MiniAfter", 0, 77, 8);
            // Read back inside the batch, from the held data and what is already out.
            EXPECT_EQ(CfbTest::Diff(model, CfbTest::DumpStorage(root)), "");
            ASSERT_TRUE(batch.End().Ok());
            root.Close();
        }
        EXPECT_EQ(CfbTest::Diff(model, CfbTest::Dump(b)), "");
        const std::vector<uint8_t> bytes = b.MemoryBytes();
        ASSERT_TRUE(b.Close().Ok());
        // The patterns written hold no run of 0xAA; none of the file may.
        const uint8_t run[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(run), std::end(run)), bytes.end());
    }
}

} // namespace
