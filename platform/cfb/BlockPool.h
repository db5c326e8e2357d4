#pragma once
// The 2 MiB blocks every large in-memory structure of the engine is made of: the data a batch
// holds (WriteBehind.h), the directory and the FAT tables (ChunkedTable.h) and the sectors a
// commit encodes. A fresh block's pages are cleared by the system as they are first touched, a
// cost paid again by every new file and one that grows with the machine's load; so blocks given
// up by a file that is gone (or a batch smaller than the last) wait here, up to a bound, for the
// next structure that needs one, and are written over as they lie.
//
// A block taken holds whatever it held before, possibly another file's bytes: its user reads
// only what it wrote there itself (entries it constructed, bytes a piece holds, sectors it
// encoded). Under the address sanitizer a block comes unreadable and its user marks the bytes
// it writes (Use) and those it forgets (Forget), so a path that would let old bytes out stops
// at once.
#include <cstddef>
#include <cstdint>

namespace Cfb {

class BlockPool {
public:
    static constexpr size_t kBlockSize = size_t(2) << 20;
    // Blocks kept for what comes next (48 MiB): those of a file of 16,384 scan points (one batch
    // of data at the default allowance, its directory, its FAT and mini FAT, a commit's sectors).
    // More go back to the system.
    static constexpr size_t kMaxBlocks = 24;

    // A block of kBlockSize bytes aligned to 2 MiB. `huge`: offered to the kernel for huge pages
    // (a block that may stay mostly unused, such as the first of a small directory, is not).
    static uint8_t* Take(bool huge);
    static void Give(uint8_t* block);
    // Blocks waiting.
    static size_t Count();

    // The sanitizer's marks: bytes written from now on / bytes no longer held.
    static void Use(void* p, size_t n);
    static void Forget(void* p, size_t n);
};

} // namespace Cfb
