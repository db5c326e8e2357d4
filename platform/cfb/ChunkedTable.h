#pragma once
// A table of entries indexed like a vector, kept in blocks of 2 MiB that never move: a directory
// grown entry by entry to a quarter of a million entries, or a FAT grown sector by sector, then
// neither copies itself on every doubling nor touches twice the memory it holds. The blocks come
// from the engine's pool (BlockPool.h) and go back to it, so the next file's tables are made in
// pages already cleared; an entry is always constructed before it is read, so a block taken
// again never shows what it held. Blocks after the first use huge pages.
#include "BlockPool.h"
#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

namespace Cfb {

template <class T>
class ChunkedTable {
public:
    static constexpr size_t kPerChunk = BlockPool::kBlockSize / sizeof(T);
    static_assert(std::is_trivially_destructible_v<T>, "entries are dropped by forgetting their bytes");

    ChunkedTable() = default;
    ~ChunkedTable() { clear(); }
    ChunkedTable(const ChunkedTable&) = delete;
    ChunkedTable& operator=(const ChunkedTable&) = delete;

    T& operator[](size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
    const T& operator[](size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // New entries are copies of `fill`; a smaller size drops the last entries.
    void resize(size_t n, const T& fill = T{}) {
        if (n < size_) {
            // Dropped entries are forgotten chunk by chunk; emptied chunks go back to the pool.
            while (size_ > n) {
                const size_t inChunk = (size_ - 1) % kPerChunk + 1, drop = std::min(inChunk, size_ - n);
                T* chunk = chunks_[(size_ - 1) / kPerChunk];
                BlockPool::Forget(chunk + (inChunk - drop), drop * sizeof(T));
                size_ -= drop;
            }
            while (chunks_.size() > (size_ + kPerChunk - 1) / kPerChunk) {
                BlockPool::Give(reinterpret_cast<uint8_t*>(chunks_.back()));
                chunks_.pop_back();
            }
            return;
        }
        while (size_ < n) {
            // The first block stays in small pages when made fresh, unless the table is known
            // to need more: most files have a small directory and FAT.
            if (size_ / kPerChunk == chunks_.size()) {
                chunks_.reserve(chunks_.size() + 1);
                chunks_.push_back(reinterpret_cast<T*>(BlockPool::Take(!chunks_.empty() || n > kPerChunk)));
            }
            T* chunk = chunks_[size_ / kPerChunk];
            const size_t from = size_ % kPerChunk, to = std::min(kPerChunk, from + (n - size_));
            BlockPool::Use(chunk + from, (to - from) * sizeof(T));
            for (size_t k = from; k < to; ++k) new (chunk + k) T(fill);
            size_ += to - from;
        }
    }
    void assign(size_t n, const T& fill) {
        clear();
        resize(n, fill);
    }
    void clear() { resize(0); }

private:
    std::vector<T*> chunks_;
    size_t size_ = 0;
};

} // namespace Cfb
