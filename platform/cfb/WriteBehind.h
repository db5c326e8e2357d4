#pragma once
// Data written inside a batch and not yet sent to the file.
//
// The bytes go one after the other into blocks of 2 MiB that never move, and an index by file
// offset says which piece of which block holds which bytes of the file. Pieces never overlap
// (bytes written again are written over where they lie) but may touch. So a write costs what it
// writes, however much the batch holds already: nothing held is copied again as the batch grows,
// and the pieces go to the file as they lie, handed to the backend's gathered write. The blocks
// stay for the next batch (as many as the data a batch may hold before it goes out early), so a
// file written batch after batch reuses the same memory instead of having the system clear fresh
// pages for every batch; when the data goes (its file is closed) they wait in the engine's pool
// (BlockPool.h) for the next file. Only bytes a piece holds are ever read or sent to the file, and
// a piece holds only what its own data put there, so a block taken again never shows what it held
// before.
#include "BlockPool.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace Cfb {

class WriteBehindData {
public:
    struct Piece {
        uint8_t* Bytes;
        size_t Len;
    };
    static constexpr size_t kBlockSize = BlockPool::kBlockSize;

    WriteBehindData() = default;
    ~WriteBehindData();
    WriteBehindData(const WriteBehindData&) = delete;
    WriteBehindData& operator=(const WriteBehindData&) = delete;

    // Holds n bytes for [off, off + n): the bytes already held there are written over, the
    // rest is added.
    void Put(uint64_t off, const uint8_t* p, size_t n);
    // Every byte of [off, off + n) is held (false for an empty range).
    bool Holds(uint64_t off, size_t n) const;
    // Copies the held bytes of [off, off + n) over out; the others are left alone.
    void Overlay(uint64_t off, uint8_t* out, size_t n) const;

    // The pieces by file offset.
    const std::map<uint64_t, Piece>& Pieces() const { return pieces_; }
    bool empty() const { return pieces_.empty(); }
    uint64_t Bytes() const { return bytes_; }
    size_t BlockCount() const { return blocks_.size(); }
    // Forgets the data. The blocks that hold keepBytes (and one more, for the write that went
    // past it) stay for what comes next; the others go back to the pool.
    void Clear(uint64_t keepBytes);

private:
    // Adds [off, off + n), which no piece holds; `next` is the first piece after it.
    void Append(std::map<uint64_t, Piece>::iterator next, uint64_t off, const uint8_t* p, size_t n);

    std::map<uint64_t, Piece> pieces_;
    std::vector<uint8_t*> blocks_;
    size_t block_ = 0; // the block being filled
    size_t used_ = 0;  // bytes of it in use
    uint64_t bytes_ = 0;
};

} // namespace Cfb
