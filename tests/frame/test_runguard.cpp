#include "RunGuard.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_OWN_ALLOCATOR 1
#endif
#endif

namespace {
// The program's resident bytes.
long long Resident() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}
} // namespace

TEST(RunGuard, HoldsTheBusyFlagForOneRunAtATime) {
    MGlobals::fSystemBusy = false;
    ASSERT_FALSE(RunGuard::IsActive());
    {
        auto guard = RunGuard::TryAcquire();
        ASSERT_TRUE(guard.has_value());
        EXPECT_TRUE(RunGuard::IsActive());
        EXPECT_TRUE(MGlobals::fSystemBusy);
        EXPECT_FALSE(RunGuard::TryAcquire().has_value());   // a second run is refused
        EXPECT_TRUE(RunGuard::IsActive());                   // and the refusal changes nothing
        EXPECT_TRUE(MGlobals::fSystemBusy);

        std::optional<RunGuard> moved(std::move(*guard));
        guard.reset();                                       // the moved-from guard releases nothing
        EXPECT_TRUE(RunGuard::IsActive());
        EXPECT_TRUE(MGlobals::fSystemBusy);
    }
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(RunGuard::TryAcquire().has_value());         // free again (and released at once)
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST(RunGuard, PutsBackABusyFlagThatWasAlreadySet) {
    MGlobals::fSystemBusy = true;   // set by a dialog before the run started
    {
        auto guard = RunGuard::TryAcquire();
        ASSERT_TRUE(guard.has_value());
    }
    EXPECT_TRUE(MGlobals::fSystemBusy);
    MGlobals::fSystemBusy = false;
}

TEST(RunGuard, ReleasedWhenTheRunEndsByAnException) {
    MGlobals::fSystemBusy = false;
    try {
        auto guard = RunGuard::TryAcquire();
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_FALSE(MGlobals::fSystemBusy);
}

// A run's memory freed between pieces that live on (a map's decays between the tree's rows)
// goes back to the system when the run ends, not at the program's end.
TEST(RunGuard, MemoryTheRunFreedGoesBackToTheSystemAtItsEnd) {
#if defined(KV_OWN_ALLOCATOR) || !defined(__GLIBC__)
    GTEST_SKIP() << "the memory is the sanitizer's or another C library's";
#endif
    constexpr size_t decay = 16384;
    constexpr int decays = 4096;   // 64 MiB
    std::vector<std::unique_ptr<char[]>> living;
    auto guard = RunGuard::TryAcquire();
    ASSERT_TRUE(guard.has_value());
    {
        std::vector<std::unique_ptr<char[]>> measured;
        for (int i = 0; i < decays; ++i) {
            measured.emplace_back(new char[decay]);
            std::memset(measured.back().get(), 1, decay);
            asm volatile("" : : "r"(measured.back().get()) : "memory");   // the pages are written
            living.emplace_back(new char[64]);
        }
    }
    const long long held = Resident();
    guard.reset();
    const long long after = Resident();
    EXPECT_GT(held - after, static_cast<long long>(decay) * decays / 2) << held << " bytes resident before, " << after << " after";
}
