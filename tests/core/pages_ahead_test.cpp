// SPDX-License-Identifier: MIT
// Pages made present ahead of a growing buffer: they become present without being written, and
// no byte of the buffer changes while it is written and moved meanwhile.
#include "core/pages_ahead.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace quay {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Whether the system can make pages present without writing them.
bool systemCanPopulate() {
#ifdef MADV_POPULATE_WRITE
    void *page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool can = madvise(page, kPage, MADV_POPULATE_WRITE) == 0;
    munmap(page, kPage);
    return can;
#else
    return false;
#endif
}

std::size_t presentPages(char *block, std::size_t bytes) {
    std::vector<unsigned char> present(bytes / kPage);
    if (mincore(block, bytes, present.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (unsigned char page : present)
        count += page & 1;
    return count;
}

TEST(PagesAhead, MakesTheRequestedPagesPresentWithoutWritingThem) {
    if (!systemCanPopulate())
        GTEST_SKIP() << "this system cannot make pages present ahead";
    constexpr std::size_t kBytes = 8u << 20;
    auto *block = static_cast<char *>(
        mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 'x', kPage / 2); // the first page is written already
    ASSERT_EQ(presentPages(block, kBytes), 1u);
    {
        PagesAhead ahead;
        ahead.request(block + kPage / 2, block + kBytes);
        EXPECT_TRUE(test::waitUntil([&] { return presentPages(block, kBytes) == kBytes / kPage; }, 10000))
            << presentPages(block, kBytes) << " of " << kBytes / kPage << " pages present";
        ahead.cancel();
    }
    EXPECT_EQ(std::string(block, kPage / 2), std::string(kPage / 2, 'x'));
    EXPECT_EQ(std::string(block + kPage / 2, kBytes - kPage / 2), std::string(kBytes - kPage / 2, '\0'));
    munmap(block, kBytes);
}

// As the receive pipeline grows its buffer: arrivals appended, pages asked for ahead of them,
// and twice the buffer moved (cancelled first) to a larger block.
TEST(PagesAhead, NoByteChangesWhileTheBufferGrowsAndMoves) {
    PagesAhead ahead;
    std::string buffer;
    std::string expected;
    buffer.reserve(2u << 20);
    for (int arrival = 0; arrival < 3000; ++arrival) {
        const std::string chunk(1000 + arrival % 700, static_cast<char>('a' + arrival % 26));
        if (buffer.size() + chunk.size() > buffer.capacity()) {
            ahead.cancel();
            buffer.reserve(buffer.capacity() * 2);
        }
        buffer += chunk;
        expected += chunk;
        const std::size_t room = buffer.capacity() - buffer.size();
        ahead.request(buffer.data() + buffer.size(), buffer.data() + buffer.size() + std::min(room, buffer.size() / 4));
    }
    ahead.cancel();
    EXPECT_EQ(buffer, expected);
}

} // namespace
} // namespace quay
