#include "WriteBehind.h"
#include <algorithm>
#include <cstring>
#include <iterator>

namespace Cfb {

WriteBehindData::~WriteBehindData() {
    for (uint8_t* b : blocks_) BlockPool::Give(b);
}

void WriteBehindData::Put(uint64_t off, const uint8_t* p, size_t n) {
    if (n == 0) return;
    const uint64_t end = off + n;
    auto it = pieces_.upper_bound(off);
    if (it != pieces_.begin()) {
        const auto prev = std::prev(it);
        if (prev->first + prev->second.Len > off) it = prev;
    }
    uint64_t pos = off;
    while (pos < end) {
        if (it != pieces_.end() && it->first <= pos) {
            // Held already: written over in place.
            const uint64_t to = std::min(end, it->first + it->second.Len);
            std::memcpy(it->second.Bytes + (pos - it->first), p + (pos - off), size_t(to - pos));
            pos = to;
            ++it;
        } else {
            const uint64_t to = it == pieces_.end() ? end : std::min(end, it->first);
            Append(it, pos, p + (pos - off), size_t(to - pos));
            pos = to;
        }
    }
}

void WriteBehindData::Append(std::map<uint64_t, Piece>::iterator next, uint64_t off, const uint8_t* p, size_t n) {
    while (n > 0) {
        if (block_ < blocks_.size() && used_ == kBlockSize) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size()) {
            blocks_.reserve(blocks_.size() + 1);
            // A first block made fresh stays in small pages: a batch of a few small writes
            // touches only the pages it uses.
            blocks_.push_back(BlockPool::Take(!blocks_.empty()));
        }
        uint8_t* tail = blocks_[block_] + used_;
        const size_t k = std::min(n, kBlockSize - used_);
        BlockPool::Use(tail, k);
        std::memcpy(tail, p, k);
        // Bytes that follow the piece before both in the file and in its block lengthen it:
        // a stream written in several calls stays one piece.
        const auto prev = next == pieces_.begin() ? pieces_.end() : std::prev(next);
        if (prev != pieces_.end() && prev->first + prev->second.Len == off && prev->second.Bytes + prev->second.Len == tail)
            prev->second.Len += k;
        else
            pieces_.emplace_hint(next, off, Piece{tail, k});
        used_ += k;
        bytes_ += k;
        off += k;
        p += k;
        n -= k;
    }
}

bool WriteBehindData::Holds(uint64_t off, size_t n) const {
    if (n == 0) return false;
    auto it = pieces_.upper_bound(off);
    if (it == pieces_.begin()) return false;
    --it;
    const uint64_t end = off + n;
    uint64_t pos = off;
    while (it != pieces_.end() && it->first <= pos) {
        const uint64_t pieceEnd = it->first + it->second.Len;
        if (pieceEnd <= pos) return false;
        if (pieceEnd >= end) return true;
        pos = pieceEnd;
        ++it;
    }
    return false;
}

void WriteBehindData::Overlay(uint64_t off, uint8_t* out, size_t n) const {
    if (pieces_.empty() || n == 0) return;
    const uint64_t end = off + n;
    auto it = pieces_.upper_bound(off);
    if (it != pieces_.begin()) --it;
    for (; it != pieces_.end() && it->first < end; ++it) {
        const uint64_t from = std::max(off, it->first), to = std::min(end, it->first + it->second.Len);
        if (from < to) std::memcpy(out + (from - off), it->second.Bytes + (from - it->first), size_t(to - from));
    }
}

void WriteBehindData::Clear(uint64_t keepBytes) {
    pieces_.clear();
    // What the blocks hold is forgotten with the pieces: the next batch writes before it reads.
    for (size_t i = 0; i < blocks_.size() && i <= block_; ++i) BlockPool::Forget(blocks_[i], kBlockSize);
    bytes_ = 0;
    block_ = 0;
    used_ = 0;
    const uint64_t kept = std::min<uint64_t>(keepBytes / kBlockSize + 1, blocks_.size());
    while (blocks_.size() > kept) {
        BlockPool::Give(blocks_.back());
        blocks_.pop_back();
    }
}

} // namespace Cfb
