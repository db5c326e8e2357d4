#include "BlockPool.h"
#include "BigAllocator.h"
#include <mutex>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_POOL_ASAN 1
#endif
#endif
#ifdef KV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Cfb {

namespace {

struct BlockStore {
    std::mutex Mutex;
    std::vector<uint8_t*> Free;
};

// Never destroyed: a static object holding blocks may give them back after the end of main.
BlockStore& Store() {
    static BlockStore* store = new BlockStore;
    return *store;
}

} // namespace

void BlockPool::Use(void* p, size_t n) {
#ifdef KV_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void BlockPool::Forget(void* p, size_t n) {
#ifdef KV_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

uint8_t* BlockPool::Take(bool huge) {
    BlockStore& s = Store();
    uint8_t* b = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        if (!s.Free.empty()) {
            b = s.Free.back();
            s.Free.pop_back();
        }
    }
    if (b) {
        // A block kept in small pages (the first of a small directory) may serve a large
        // structure now: the pages it has not touched yet may then come huge.
        if (huge) ::madvise(b, kBlockSize, MADV_HUGEPAGE);
        return b;
    }
    b = BigAllocator<uint8_t>().allocate(kBlockSize, huge);
    Forget(b, kBlockSize);
    return b;
}

void BlockPool::Give(uint8_t* block) {
    if (!block) return;
    Forget(block, kBlockSize);
    BlockStore& s = Store();
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        if (s.Free.size() < kMaxBlocks) {
            s.Free.push_back(block);
            return;
        }
    }
    // The sanitizer's marks outlive the mapping; the next mapping there starts readable.
    Use(block, kBlockSize);
    BigAllocator<uint8_t>().deallocate(block, kBlockSize);
}

size_t BlockPool::Count() {
    BlockStore& s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Free.size();
}

} // namespace Cfb
