// SPDX-License-Identifier: MIT
// The session record keeps its entries packed: whatever their lengths, offsets, sources and
// times (a clock set back included), they read back exactly as they were added, in order.
#include "core/session_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quay {

void PrintTo(const SessionRecord::Entry &entry, std::ostream *out) {
    *out << "{time " << entry.timeMicros << ", offset " << entry.offset << ", length "
         << entry.length << ", source " << entry.source << "}";
}

namespace {

using Entry = SessionRecord::Entry;
constexpr std::uint32_t kReceived = SessionRecord::kReceivedSource;
constexpr std::uint32_t kSent = SessionRecord::kSentSource;
constexpr std::uint32_t kFile = SessionRecord::kFirstFileSource;
constexpr std::int64_t kNow = 1'797'000'000'000'000; // December 2026, in microseconds
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

struct Step {
    enum Kind { Arrival, Send, SentFile, FilePiece, Clear } kind;
    std::int64_t time = 0;
    std::uint64_t offset = 0; // arrivals and file pieces
    std::uint64_t length = 0; // for a send, the length of the bytes sent
    std::uint32_t source = 0; // file pieces
};

Step arrival(std::uint64_t offset, std::uint64_t length, std::int64_t time) {
    return {Step::Arrival, time, offset, length};
}
Step send(std::uint64_t length, std::int64_t time) { return {Step::Send, time, 0, length}; }
Step sentFile() { return {Step::SentFile}; }
Step piece(std::uint32_t source, std::uint64_t offset, std::uint64_t length, std::int64_t time) {
    return {Step::FilePiece, time, offset, length, source};
}
Step clear() { return {Step::Clear}; }

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<Entry> expected;
};

std::vector<Case> cases() {
    return {
        {"one-byte arrivals a millisecond apart, two at once",
         {arrival(0, 1, kNow), arrival(1, 1, kNow + 1000), arrival(2, 2, kNow + 1000)},
         {{kNow, 0, 1, kReceived}, {kNow + 1000, 1, 1, kReceived}, {kNow + 1000, 2, 2, kReceived}}},
        {"lengths around the header's limit and past 4 GiB",
         {arrival(0, 62, kNow), arrival(62, 63, kNow + 1), arrival(125, 64, kNow + 2),
          arrival(189, k4GiB - 1, kNow + 3), arrival(189 + k4GiB - 1, k4GiB + 5, kNow + 4)},
         {{kNow, 0, 62, kReceived},
          {kNow + 1, 62, 63, kReceived},
          {kNow + 2, 125, 64, kReceived},
          {kNow + 3, 189, 0xFFFFFFFF, kReceived},
          {kNow + 4, 189 + k4GiB - 1, 0xFFFFFFFF, kReceived},
          {kNow + 4, 189 + 2 * k4GiB - 2, 6, kReceived}}},
        {"the clock set back, far ahead and to both ends of its range",
         {arrival(0, 1, kNow), arrival(1, 1, kNow - 3'600'000'000), arrival(2, 1, kLatest),
          arrival(3, 1, kEarliest), arrival(4, 1, kLatest), arrival(5, 1, 0), arrival(6, 1, -1)},
         {{kNow, 0, 1, kReceived},
          {kNow - 3'600'000'000, 1, 1, kReceived},
          {kLatest, 2, 1, kReceived},
          {kEarliest, 3, 1, kReceived},
          {kLatest, 4, 1, kReceived},
          {0, 5, 1, kReceived},
          {-1, 6, 1, kReceived}}},
        {"arrivals that do not follow the one before",
         {arrival(0, 4, kNow), arrival(100, 2, kNow + 5), arrival(102, 1, kNow + 6),
          arrival(0, 3, kNow + 7), arrival(k4GiB * 1024, 1, kNow + 8)},
         {{kNow, 0, 4, kReceived},
          {kNow + 5, 100, 2, kReceived},
          {kNow + 6, 102, 1, kReceived},
          {kNow + 7, 0, 3, kReceived},
          {kNow + 8, k4GiB * 1024, 1, kReceived}}},
        {"sends, file pieces and arrivals interleaved",
         {send(3, kNow), arrival(0, 5, kNow + 10), sentFile(), sentFile(),
          piece(kFile + 1, k4GiB * 300, 65536, kNow + 20), send(70, kNow + 20),
          piece(kFile, 0, 1, kNow + 15), arrival(5, 1, kNow + 30),
          piece(kFile + 1, std::numeric_limits<std::uint64_t>::max() - 10, 10, kNow + 31),
          send(1, kNow + 32)},
         {{kNow, 0, 3, kSent},
          {kNow + 10, 0, 5, kReceived},
          {kNow + 20, k4GiB * 300, 65536, kFile + 1},
          {kNow + 20, 3, 70, kSent},
          {kNow + 15, 0, 1, kFile},
          {kNow + 30, 5, 1, kReceived},
          {kNow + 31, std::numeric_limits<std::uint64_t>::max() - 10, 10, kFile + 1},
          {kNow + 32, 73, 1, kSent}}},
        {"after a clear, offsets and times start afresh",
         {arrival(0, 10, kNow), send(4, kNow + 1), sentFile(), piece(kFile, 9, 9, kNow + 2), clear(),
          arrival(0, 1, 5), send(2, 5), sentFile(), piece(kFile, 1, 1, 4), arrival(1, 1, 6)},
         {{5, 0, 1, kReceived}, {5, 0, 2, kSent}, {4, 1, 1, kFile}, {6, 1, 1, kReceived}}},
        {"nothing after a clear", {arrival(0, 1, kNow), send(1, kNow), clear()}, {}},
    };
}

void apply(SessionRecord &record, const Step &step) {
    switch (step.kind) {
    case Step::Arrival:
        record.addReceived(step.offset, step.length, step.time);
        break;
    case Step::Send:
        record.addSent(std::string(step.length, 's'), step.time);
        break;
    case Step::SentFile:
        record.addSentFile("/nonexistent/sent file");
        break;
    case Step::FilePiece:
        record.addSentFilePiece(step.source, step.offset, step.length, step.time);
        break;
    case Step::Clear:
        record.clear();
        break;
    }
}

TEST(SessionRecord, EntriesReadBackAsAdded) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        SessionRecord record;
        for (const Step &step : c.steps)
            apply(record, step);
        std::vector<Entry> read;
        for (const Entry &entry : record.entries())
            read.push_back(entry);
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(record.empty(), c.expected.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(record.entries().front(), c.expected.front());
        }
    }
}

// A re-render reads the record in slices while sends may still be added: a reader that has
// reached the end goes on to the entries added after it got there.
TEST(SessionRecord, ReaderGoesOnToEntriesAddedLater) {
    SessionRecord record;
    record.addReceived(0, 2, kNow);
    SessionRecord::Iterator reader = record.entries().begin();
    EXPECT_EQ(*reader++, (Entry{kNow, 0, 2, kReceived}));
    EXPECT_EQ(reader, record.entries().end());
    record.addSent("hello", kNow - 1);
    record.addReceived(2, 300, kNow + 2);
    ASSERT_NE(reader, record.entries().end());
    EXPECT_EQ(*reader++, (Entry{kNow - 1, 0, 5, kSent}));
    EXPECT_EQ(*reader++, (Entry{kNow + 2, 2, 300, kReceived}));
    EXPECT_EQ(reader, record.entries().end());
}

// Visiting hands each entry its own bytes: arrivals from the received bytes, sends from the
// record's copy, in the order they happened.
TEST(SessionRecord, VisitGivesEachEntryItsBytes) {
    SessionRecord record;
    const std::string received = "abcdefgh";
    record.addReceived(0, 3, kNow);
    record.addSent("one", kNow + 1);
    record.addReceived(3, 1, kNow + 2);
    record.addSent("two!", kNow + 3);
    record.addReceived(4, 4, kNow + 4);
    std::vector<std::string> pieces;
    record.visit(received, [&](const Entry &entry, std::string_view bytes) {
        std::string piece(1, entry.direction() == SessionRecord::Direction::Sent ? '>' : '<');
        piece += bytes;
        pieces.push_back(std::move(piece));
        return true;
    });
    EXPECT_EQ(pieces, (std::vector<std::string>{"<abc", ">one", "<d", ">two!", "<efgh"}));
}

// A peer that sends a byte a packet (an echo, a serial bridge) must not make the record the
// largest cost of the session: a few bytes per arrival, counted by the record itself.
TEST(SessionRecord, SmallArrivalsCostAFewBytesEach) {
    constexpr std::uint64_t kArrivals = 200'000;
    for (const std::uint64_t size : {1u, 2u}) {
        SCOPED_TRACE(size);
        SessionRecord record;
        std::int64_t time = kNow;
        for (std::uint64_t i = 0; i < kArrivals; ++i) {
            record.addReceived(i * size, size, time);
            time += 1000 + static_cast<std::int64_t>(i % 7) * 100; // about a millisecond apart
        }
        // The first entry carries the whole time; each after it a header and a 2-byte step.
        EXPECT_LE(record.packedSize(), 3 * kArrivals + 8);
    }
}

} // namespace
} // namespace quay
