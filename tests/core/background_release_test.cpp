// SPDX-License-Identifier: MIT
// Freeing on a thread of its own: the memory leaves the process, the caller does not wait for a
// slow free, and nothing handed over is left unfreed when the releaser ends.
#include "core/background_release.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace quay {
namespace {

// Whether any page of [block, block + bytes) is still mapped in the process.
bool anyPageMapped(const char *block, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block) / page * page;
    const std::size_t pages = (bytes + page - 1) / page + 1;
    for (std::size_t i = 0; i < pages; ++i) {
        unsigned char one = 0;
        if (mincore(reinterpret_cast<void *>(start + i * page), page, &one) == 0)
            return true;
        EXPECT_EQ(errno, ENOMEM);
    }
    return false;
}

TEST(BackgroundRelease, ALargeBufferLeavesTheProcess) {
    if (test::kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer keeps freed memory mapped, in quarantine";
    BackgroundRelease releases;
    std::string bytes(std::size_t{64} << 20, 'x');
    const char *block = bytes.data();
    const std::size_t size = bytes.size();
    ASSERT_TRUE(anyPageMapped(block, size));
    releases.release(std::move(bytes));
    releases.waitUntilDone();
    EXPECT_FALSE(anyPageMapped(block, size));
}

// Frees itself slowly, on the thread it notes, once the test lets it.
struct SlowToFree {
    std::atomic<int> *freed;
    std::atomic<bool> *mayFinish;
    std::thread::id *freedOn;
    SlowToFree(std::atomic<int> &f, std::atomic<bool> &m, std::thread::id &on)
        : freed(&f), mayFinish(&m), freedOn(&on) {}
    SlowToFree(SlowToFree &&other) noexcept
        : freed(std::exchange(other.freed, nullptr)), mayFinish(other.mayFinish), freedOn(other.freedOn) {}
    ~SlowToFree() {
        if (freed == nullptr)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!*mayFinish && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        *freedOn = std::this_thread::get_id();
        ++*freed;
    }
};

TEST(BackgroundRelease, TheCallerDoesNotWaitAndTheEndFreesWhatIsQueued) {
    std::atomic<int> freed{0};
    std::atomic<bool> mayFinish{false};
    std::thread::id freedOn;
    {
        BackgroundRelease releases;
        for (int i = 0; i < 3; ++i)
            releases.release(SlowToFree(freed, mayFinish, freedOn));
        // Each free waits for the test: had release freed here, it would not have come back.
        EXPECT_EQ(freed, 0);
        mayFinish = true;
    }
    EXPECT_EQ(freed, 3);
    EXPECT_NE(freedOn, std::this_thread::get_id());
}

} // namespace
} // namespace quay
