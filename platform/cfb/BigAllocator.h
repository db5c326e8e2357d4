#pragma once
// Maps the engine's large blocks (BlockPool.h). A directory of a quarter of a million entries is
// tens of megabytes touched once when a file is opened, and fault by fault in 4 KiB pages that
// costs more than reading the file (most of all in a virtual machine). Blocks from 1 MiB up are
// mapped on their own, aligned to 2 MiB and offered to the kernel for huge pages; smaller ones
// come from the heap as usual.
#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace Cfb {

template <class T>
class BigAllocator {
public:
    using value_type = T;
    BigAllocator() noexcept = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(size_t n) { return allocate(n, true); }

    // `huge` false: mapped on its own but left in 4 KiB pages, so a block mostly unused (the
    // first block of a small file's directory) costs only the pages it touches.
    T* allocate(size_t n, bool huge) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes < kBigBlock) return static_cast<T*>(::operator new(bytes));
        const size_t mapped = Mapped(bytes);
        // Mapped with room to align, then trimmed to the aligned stretch.
        void* raw = ::mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (base + kHuge - 1) & ~uintptr_t(kHuge - 1);
        if (aligned > base) ::munmap(raw, aligned - base);
        const size_t tail = (base + mapped + kHuge) - (aligned + mapped);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
        if (huge) ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kBigBlock) ::operator delete(p);
        else ::munmap(p, Mapped(bytes));
    }

    template <class U>
    bool operator==(const BigAllocator<U>&) const noexcept { return true; }

private:
    static constexpr size_t kBigBlock = size_t(1) << 20;
    static constexpr size_t kHuge = size_t(2) << 20;
    static size_t Mapped(size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }
};

} // namespace Cfb
