#pragma once
// A table of entries indexed like a vector, kept in blocks of 2 MiB that never move: a directory
// grown entry by entry to a quarter of a million entries then neither copies itself on every
// doubling nor touches twice the memory it holds. Blocks after the first use huge pages.
#include "BigAllocator.h"
#include <new>
#include <vector>

namespace Cfb {

template <class T>
class ChunkedTable {
public:
    static constexpr size_t kPerChunk = (size_t(2) << 20) / sizeof(T);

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
        while (size_ > n) (*this)[--size_].~T();
        while (size_ < n) {
            // The first block stays in small pages: most files have a small directory.
            if (size_ / kPerChunk == chunks_.size()) chunks_.push_back(alloc_.allocate(kPerChunk, !chunks_.empty()));
            new (&(*this)[size_]) T(fill);
            ++size_;
        }
        while (chunks_.size() > (size_ + kPerChunk - 1) / kPerChunk) {
            alloc_.deallocate(chunks_.back(), kPerChunk);
            chunks_.pop_back();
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
    BigAllocator<T> alloc_;
};

} // namespace Cfb
