// SPDX-License-Identifier: MIT
// The store of received and sent bytes: it grows without moving, holds exactly what was put in
// across the steps it is made usable in, gives its memory back when cleared, and says when it
// is full without losing a byte.
#include "core/byte_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace quay {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The byte at offset i of every fill below: no two neighbouring pages hold the same bytes.
char byteAt(std::size_t i) { return static_cast<char>((i * 7 + i / 4096) % 251); }

void appendPattern(ByteStore &store, std::size_t count) {
    std::string piece(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        piece[i] = byteAt(store.size() + i);
    store.append(piece);
}

bool holdsPattern(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != byteAt(i))
            return false;
    return true;
}

struct GrowthCase {
    const char *name;
    std::size_t piece;
    std::size_t total;
};

class ByteStoreGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(ByteStoreGrowth, HoldsEveryByteAndNeverMoves) {
    ByteStore store;
    appendPattern(store, 1);
    const char *start = store.data();
    while (store.size() < GetParam().total)
        appendPattern(store, GetParam().piece);
    EXPECT_EQ(store.data(), start);
    EXPECT_TRUE(holdsPattern(store.view()));
}

INSTANTIATE_TEST_SUITE_P(Pieces, ByteStoreGrowth,
                         testing::Values(GrowthCase{"OneByte", 1, 300000},
                                         GrowthCase{"PageLessOne", 4095, 9 * kMiB},
                                         GrowthCase{"PageAndOne", 4097, 9 * kMiB},
                                         GrowthCase{"ReadSizedPieces", 65536, 40 * kMiB},
                                         GrowthCase{"StepAndOne", 4 * kMiB + 1, 70 * kMiB},
                                         GrowthCase{"LargerThanASteps", 9 * kMiB, 100 * kMiB}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ByteStore, TakesAReadStraightIntoItsEnd) {
    ByteStore store;
    ASSERT_TRUE(store.makeRoom(10));
    ASSERT_GE(store.room(), 10u);
    std::memcpy(store.end(), "0123456789", 10);
    store.grow(6);
    EXPECT_EQ(store, std::string_view("012345"));
    store.shrink(2);
    EXPECT_EQ(store, std::string_view("01"));
}

// A reader on another thread keeps the start it was given while the bytes grow past many steps.
TEST(ByteStore, AReaderSeesWhatWasThereWhileItGrows) {
    ByteStore store;
    appendPattern(store, 1);
    std::atomic<std::size_t> published{store.size()};
    std::atomic<bool> done{false};
    std::atomic<bool> readRight{true};
    const char *start = store.data();
    std::thread reader([&] {
        while (!done) {
            const std::size_t size = published;
            if (!holdsPattern(std::string_view(start, size)))
                readRight = false;
        }
    });
    while (store.size() < 48 * kMiB) {
        appendPattern(store, 3 * kMiB + 11);
        published = store.size();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(readRight);
    EXPECT_EQ(store.data(), start);
}

// Whether any page of [block, block + bytes) is still mapped in the process.
bool anyPageMapped(const char *block, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < bytes; at += page) {
        unsigned char present = 0;
        if (mincore(const_cast<char *>(block) + at, page, &present) == 0)
            return true;
        EXPECT_EQ(errno, ENOMEM);
    }
    return false;
}

TEST(ByteStore, ClearGivesTheMemoryBackAndItGrowsAgain) {
    ByteStore store;
    appendPattern(store, 20 * kMiB);
    const char *start = store.data();
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_FALSE(anyPageMapped(start, 20 * kMiB));
    appendPattern(store, 9 * kMiB);
    EXPECT_EQ(store.size(), 9 * kMiB);
    EXPECT_TRUE(holdsPattern(store.view()));
}

TEST(ByteStore, AMovedStoreTakesItsBytesAlong) {
    ByteStore store;
    appendPattern(store, 5 * kMiB);
    const char *start = store.data();
    ByteStore taken(std::move(store));
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(taken.data(), start);
    EXPECT_TRUE(holdsPattern(taken.view()));
    appendPattern(store, 100);
    EXPECT_TRUE(holdsPattern(store.view()));
}

// Memory running out, simulated by a reservation that the bytes fill: the store says so and
// keeps every byte it held; what fits still goes in.
struct FullCase {
    const char *name;
    std::size_t reservation;
    std::size_t before;
    std::size_t refused;
};

class ByteStoreFull : public testing::TestWithParam<FullCase> {};

TEST_P(ByteStoreFull, RefusesWhatDoesNotFitAndKeepsWhatItHolds) {
    const FullCase &full = GetParam();
    ByteStore store(full.reservation);
    appendPattern(store, full.before);
    const char *start = store.data();
    EXPECT_FALSE(store.makeRoom(full.refused));
    EXPECT_THROW(store.append(std::string(full.refused, 'x')), std::bad_alloc);
    EXPECT_EQ(store.size(), full.before);
    EXPECT_TRUE(holdsPattern(store.view()));
    appendPattern(store, full.reservation - full.before);
    EXPECT_EQ(store.data(), start);
    EXPECT_EQ(store.size(), full.reservation);
    EXPECT_TRUE(holdsPattern(store.view()));
    EXPECT_FALSE(store.makeRoom(1));
}

INSTANTIATE_TEST_SUITE_P(Reservations, ByteStoreFull,
                         testing::Values(FullCase{"OnePageOneByteOver", 4096, 1, 4096},
                                         FullCase{"HalfFullAskingTooMuch", 64 * 1024, 32 * 1024, 32 * 1024 + 1},
                                         FullCase{"AlmostFull", 8 * kMiB, 8 * kMiB - 1, 2},
                                         FullCase{"PastAStep", 12 * kMiB, 5 * kMiB, 7 * kMiB + 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace quay
