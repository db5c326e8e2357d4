// The engine's large structures (directory, FAT tables, a commit's sectors, a batch's data) are
// made of 2 MiB blocks that a file gives back when it goes and the next file takes over: a new
// file does not have the system clear fresh pages for them, and nothing the blocks held before
// ever reaches the new file.
#include "BlockPool.h"
#include "CfbBatch.h"
#include "CfbImpl.h"
#include "CfbTestUtil.h"
#include "ChunkedTable.h"
#include "WriteBehind.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_BP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_BP_TEST_ASAN 1
#endif
#endif

namespace {

// Takes every block waiting, so what follows starts from fresh mappings (cleared by the system);
// gives them back when it goes.
class BpDrained {
public:
    BpDrained() {
        while (Cfb::BlockPool::Count() > 0) Held.push_back(Cfb::BlockPool::Take(false));
    }
    ~BpDrained() {
        for (uint8_t* b : Held) Cfb::BlockPool::Give(b);
    }

private:
    std::vector<uint8_t*> Held;
};

// Fills the pool to its bound with blocks holding `fill` in every byte, as blocks another file
// wrote all over would.
void BpFillPool(uint8_t fill) {
    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < Cfb::BlockPool::kMaxBlocks; ++i) blocks.push_back(Cfb::BlockPool::Take(i > 0));
    for (uint8_t* b : blocks) {
        Cfb::BlockPool::Use(b, Cfb::BlockPool::kBlockSize);
        std::memset(b, fill, Cfb::BlockPool::kBlockSize);
        Cfb::BlockPool::Give(b);
    }
    ASSERT_EQ(Cfb::BlockPool::Count(), Cfb::BlockPool::kMaxBlocks);
}

constexpr uint64_t kBpCreated = 0x01D0000000000001ull, kBpModified = 0x01D0000000000002ull;

// A file whose directory runs past its first block, with large and small streams, written partly
// in batches (held data, early writes past the batch memory) and partly call by call, some of it
// removed again, every time set so that two runs write the same bytes.
std::vector<uint8_t> BpWriteSample() {
    Cfb::File f;
    EXPECT_TRUE(Cfb::File::CreateMemory(f).Ok());
    f.SetBatchMemory(uint64_t(512) << 10);
    Cfb::Storage root = f.Root();
    const size_t storages = Cfb::ChunkedTable<Cfb::DirEntry>::kPerChunk / 3 + 500;
    for (size_t first = 0; first < storages; first += 1000) {
        Cfb::Batch batch(f);
        for (size_t n = first; n < std::min(storages, first + 1000); ++n) {
            const std::u16string name = CfbTest::U("P" + std::to_string(n));
            Cfb::Storage point;
            Cfb::Stream data, small;
            EXPECT_TRUE(root.CreateStorage(name, point).Ok());
            EXPECT_TRUE(point.CreateStream(u"Data", data).Ok());
            const std::string bytes = CfbTest::Pattern(n % 10 == 0 ? 5000 + n % 700 : 100 + n % 300, uint32_t(n));
            EXPECT_TRUE(data.Write(0, bytes.data(), bytes.size()).Ok());
            EXPECT_TRUE(point.CreateStream(u"RT", small).Ok());
            EXPECT_TRUE(small.Write(0, bytes.data(), 4 + n % 50).Ok());
            EXPECT_TRUE(point.SetTimes(kBpCreated, kBpModified).Ok());
        }
        EXPECT_TRUE(batch.End().Ok());
    }
    for (size_t n = 0; n < storages; n += 97) EXPECT_TRUE(root.DestroyElement(CfbTest::U("P" + std::to_string(n))).Ok());
    Cfb::Stream grown;
    EXPECT_TRUE(root.CreateStream(u"Grown", grown).Ok());
    EXPECT_TRUE(grown.SetSize(3 << 20).Ok());
    EXPECT_TRUE(root.SetTimes(kBpCreated, kBpModified).Ok());
    grown.Close();
    root.Close();
    const std::vector<uint8_t> bytes = f.MemoryBytes();
    EXPECT_TRUE(f.Close().Ok());
    return bytes;
}

TEST(CfbBlockPool, AFileMadeInBlocksAnotherFileFilledIsTheSameFile) {
    std::vector<uint8_t> fresh;
    {
        BpDrained drained;
        fresh = BpWriteSample();
    }
    ASSERT_GT(fresh.size(), size_t(4) << 20);
    for (const uint8_t fill : {uint8_t(0x5A), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(fill));
        BpFillPool(fill);
        const std::vector<uint8_t> reused = BpWriteSample();
        ASSERT_EQ(reused.size(), fresh.size());
        const auto diff = std::mismatch(reused.begin(), reused.end(), fresh.begin());
        EXPECT_TRUE(diff.first == reused.end()) << "first difference at byte " << (diff.first - reused.begin());
    }
}

// The blocks of a file that is gone wait for the next file, which takes them before it maps new
// ones; the pool keeps a bound.
TEST(CfbBlockPool, AFilesTablesServeTheNextFile) {
    BpDrained drained;
    const size_t perChunk = Cfb::ChunkedTable<Cfb::DirEntry>::kPerChunk;
    auto write = [&] {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::CreateMemory(f).Ok());
        Cfb::Storage root = f.Root();
        Cfb::Stream s;
        // Call by call, no batch: the blocks are the directory's, the FAT's and the commit's.
        for (size_t n = 0; n < perChunk + 100; ++n) ASSERT_TRUE(root.CreateStream(CfbTest::U("S" + std::to_string(n)), s).Ok());
        root.Close();
        ASSERT_TRUE(f.Close().Ok());
    };
    write();
    const size_t kept = Cfb::BlockPool::Count();
    EXPECT_GE(kept, 4u); // two of the directory, the FAT, the commit's
    write();
    EXPECT_EQ(Cfb::BlockPool::Count(), kept); // took the same number back, mapped none more

    std::vector<uint8_t*> many;
    for (size_t i = 0; i < Cfb::BlockPool::kMaxBlocks + 3; ++i) many.push_back(Cfb::BlockPool::Take(true));
    EXPECT_EQ(Cfb::BlockPool::Count(), 0u);
    for (uint8_t* b : many) Cfb::BlockPool::Give(b);
    EXPECT_EQ(Cfb::BlockPool::Count(), Cfb::BlockPool::kMaxBlocks);
}

// A table grown into a block that held other entries, or shrunk and grown again, holds only the
// entries it was given.
TEST(CfbBlockPool, ATableNeverShowsWhatItsBlocksHeld) {
    using Table = Cfb::ChunkedTable<uint32_t>;
    const size_t perChunk = Table::kPerChunk;
    BpFillPool(0x77);
    Table t;
    t.resize(perChunk + 10, 5u);
    auto countOther = [&](size_t from, uint32_t v) {
        size_t other = 0;
        for (size_t i = from; i < t.size(); ++i) other += t[i] != v;
        return other;
    };
    EXPECT_EQ(countOther(0, 5u), 0u);
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint32_t(i);
    t.resize(3);
    EXPECT_EQ(t.size(), 3u);
    t.resize(perChunk + 2, 9u);
    EXPECT_EQ(t[2], 2u);
    EXPECT_EQ(countOther(3, 9u), 0u);
    t.assign(4, 1u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i], 1u);
}

// Under the address sanitizer the bytes of a block that no structure holds are unreadable: a read
// past what a table or a batch's data holds, or of a block given back, stops the program where
// it happens instead of letting another file's bytes out.
TEST(CfbBlockPool, BytesNotHeldAreUnreadableUnderTheSanitizer) {
#ifndef KV_BP_TEST_ASAN
    GTEST_SKIP() << "needs the address sanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BpFillPool(0x33);
    auto peek = [](const void* p) {
        const volatile uint8_t* b = static_cast<const volatile uint8_t*>(p);
        return int(*b);
    };
    {
        Cfb::ChunkedTable<uint32_t> t;
        t.resize(10, 1u);
        EXPECT_EQ(peek(&t[9]), 1);
        EXPECT_DEATH(peek(&t[9] + 1), "AddressSanitizer");
        t.resize(2);
        EXPECT_DEATH(peek(&t[1] + 1), "AddressSanitizer");
    }
    {
        Cfb::WriteBehindData held;
        const uint8_t bytes[100] = {7};
        held.Put(4096, bytes, sizeof bytes);
        const uint8_t* piece = held.Pieces().begin()->second.Bytes;
        EXPECT_EQ(peek(piece), 7);
        EXPECT_DEATH(peek(piece + sizeof bytes), "AddressSanitizer");
        held.Clear(0);
        EXPECT_DEATH(peek(piece), "AddressSanitizer");
    }
    uint8_t* given = Cfb::BlockPool::Take(false);
    Cfb::BlockPool::Use(given, 64);
    given[63] = 5;
    EXPECT_EQ(peek(given + 63), 5);
    EXPECT_DEATH(peek(given + 64), "AddressSanitizer");
    Cfb::BlockPool::Give(given);
    EXPECT_DEATH(peek(given), "AddressSanitizer");
#endif
}

} // namespace
