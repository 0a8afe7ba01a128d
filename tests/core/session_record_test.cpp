// SPDX-License-Identifier: MIT
// The session record keeps its entries packed: whatever their lengths, offsets, sources and
// times (a clock set back included), they read back exactly as they were added, in order.
#include "core/session_record.h"

#include "core/failure.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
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
    enum Kind { Arrival, Send, SentFile, FilePiece, Clear, Event } kind;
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
Step event(std::int64_t time) { return {Step::Event, time}; }
constexpr std::uint32_t kEvent = SessionRecord::kEventSource;

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<Entry> expected;
};

// Arrivals one after the other in the received bytes, each of a length and a distance in time
// from the one before (the first at kNow).
Case smallArrivals(const char *name, const std::vector<std::pair<std::uint64_t, std::int64_t>> &arrivals) {
    Case c{name, {}, {}};
    std::uint64_t offset = 0;
    std::int64_t time = kNow;
    c.steps.push_back(arrival(offset, 1, time));
    c.expected.push_back({time, offset, 1, kReceived});
    ++offset;
    for (const auto &[length, distance] : arrivals) {
        time += distance;
        c.steps.push_back(arrival(offset, length, time));
        c.expected.push_back({time, offset, static_cast<std::uint32_t>(length), kReceived});
        offset += length;
    }
    return c;
}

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
        // Other entries keep lengths below 7 in the header, and their time's distance in a
        // varint whatever its direction.
        {"other entries at each boundary of their length and time",
         {send(6, kNow), send(7, kNow + 127), send(8, kNow + 255), arrival(0, 6, kNow + 16383 + 255),
          arrival(6, 7, kNow + 16384 + 16383 + 255), arrival(1000, 1, kNow + 1),
          arrival(1001, 2, kNow - 127), send(1, kNow - 255), send(2, kLatest), send(3, kEarliest)},
         {{kNow, 0, 6, kSent},
          {kNow + 127, 6, 7, kSent},
          {kNow + 255, 13, 8, kSent},
          {kNow + 16383 + 255, 0, 6, kReceived},
          {kNow + 16384 + 16383 + 255, 6, 7, kReceived},
          {kNow + 1, 1000, 1, kReceived},
          {kNow - 127, 1001, 2, kReceived},
          {kNow - 255, 21, 1, kSent},
          {kLatest, 22, 2, kSent},
          {kEarliest, 24, 3, kSent}}},
        smallArrivals("small arrivals at each boundary of their time's bytes",
                      {{1, 0}, {1, 63}, {1, 64}, {1, 8191}, {1, 8192}, {1, 1048575}, {1, 1048576},
                       {2, 0}, {2, 31}, {2, 32}, {2, 4095}, {2, 4096}, {2, 524287}, {2, 524288},
                       {1, kLatest - kNow - 3'170'490}}), // up to the clock's far end
        smallArrivals("small arrivals after the clock steps back, and arrivals just longer",
                      {{1, -1}, {2, -129}, {3, 100}, {2, 0}, {1, -16484}, {3, -1}, {1, 16484}}),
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
        // An event keeps its number, counted from the first (or the last clear), and its time.
        {"connection events among arrivals and sends, the clock set back between them",
         {event(kNow), arrival(0, 1, kNow + 1), event(kNow + 1), send(2, kNow - 5), event(kNow - 6),
          arrival(1, 2, kNow + 70000), event(kLatest), event(kEarliest), clear(), event(7), arrival(0, 9, 8)},
         {{7, 0, 0, kEvent}, {8, 0, 9, kReceived}}},
        {"events and the entries around them",
         {event(kNow), arrival(0, 1, kNow + 1), event(kNow + 1), send(2, kNow - 5), event(kNow - 6),
          arrival(1, 2, kNow + 70000), event(kLatest), event(kEarliest), arrival(3, 1, kEarliest)},
         {{kNow, 0, 0, kEvent},
          {kNow + 1, 0, 1, kReceived},
          {kNow + 1, 1, 0, kEvent},
          {kNow - 5, 0, 2, kSent},
          {kNow - 6, 2, 0, kEvent},
          {kNow + 70000, 1, 2, kReceived},
          {kLatest, 3, 0, kEvent},
          {kEarliest, 4, 0, kEvent},
          {kEarliest, 3, 1, kReceived}}},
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
    case Step::Event: {
        ConnectionEvent event = ConnectionEvent::of(ConnectionEvent::Kind::Connected);
        event.peer = "10.0.0." + std::to_string(step.time & 0xFF) + ":23";
        record.addEvent(event, step.time);
        break;
    }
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
        for (const Entry &entry : read) {
            if (entry.direction() == SessionRecord::Direction::Event) {
                EXPECT_EQ(record.event(entry).peer, "10.0.0." + std::to_string(entry.timeMicros & 0xFF) + ":23");
            }
        }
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

// An arrival whose bytes are not all in the received bytes fails the visit with a message, the
// entries before it visited, however far past the end it lies: an offset near 2^64 plus its
// length wraps around to a small number, and must not pass for inside.
TEST(SessionRecord, VisitFailsAtAnArrivalPastTheReceivedBytes) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char *name;
        std::uint64_t offset;
        std::uint64_t length;
    };
    const Case cases[] = {
        {"one byte past the end", 6, 3},
        {"starting past the end", 9, 1},
        {"ending at 2^64", kLast - 1, 2},
        {"wrapping past 2^64", kLast, 2},
        {"wrapping far past 2^64", kLast - 3, 8},
    };
    const std::string received = "abcdefgh";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecord record;
        record.addReceived(0, 2, kNow);
        record.addReceived(c.offset, c.length, kNow + 1);
        std::vector<std::string> pieces;
        EXPECT_THROW(record.visit(received,
                                  [&](const Entry &, std::string_view bytes) {
                                      pieces.emplace_back(bytes);
                                      return true;
                                  }),
                     Failure);
        EXPECT_EQ(pieces, std::vector<std::string>{"ab"});
    }
}

// Sends come from the window's copy of them where it has one, whatever became of a sent file
// since; without it a file piece is read again from its file, and a file that has changed or
// gone fails the visit, naming the file and how many bytes were sent from it.
TEST(SessionRecord, VisitTakesSendsFromTheWindowsCopyBeforeTheirFile) {
    enum class File { Unchanged, Gone, Changed };
    struct Case {
        const char *name;
        File file;
        std::string sentCopy;
        std::vector<std::string> pieces;
        std::string failure;
    };
    const std::vector<std::string> allOfIt = {"<ab", ">hi", ">23", ">45", ">!"};
    const std::string gone = "The sent file sent.bin has changed or is gone since it was sent: "
                             "the 4 bytes sent from it cannot be read again";
    const Case cases[] = {
        {"file unchanged, no copy", File::Unchanged, "", allOfIt, ""},
        {"file gone, the copy holds what went out", File::Gone, "hi2345!", allOfIt, ""},
        {"file changed, the copy holds what went out", File::Changed, "hi2345!", allOfIt, ""},
        {"file gone, no copy", File::Gone, "", {"<ab", ">hi"}, gone},
        {"file changed, no copy", File::Changed, "", {"<ab", ">hi"}, gone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::createFile("sent.bin", "0123456789");
        SessionRecord record;
        record.addReceived(0, 2, kNow);
        record.addSent("hi", kNow + 1);
        const std::uint32_t file = record.addSentFile("sent.bin");
        record.addSentFilePiece(file, 2, 2, kNow + 2);
        record.addSentFilePiece(file, 4, 2, kNow + 3);
        record.addSent("!", kNow + 4);
        if (c.file != File::Unchanged)
            std::filesystem::remove("sent.bin");
        if (c.file == File::Changed) {
            // The same size a moment later: changed all the same.
            test::createFile("sent.bin", "ABCDEFGHIJ");
            std::filesystem::last_write_time(
                "sent.bin", std::filesystem::last_write_time("sent.bin") + std::chrono::seconds(5));
        }
        std::vector<std::string> pieces;
        std::string failure;
        SessionRecord::Iterator at = record.entries().begin();
        try {
            record.visit({"ab", c.sentCopy}, at, record.entries().end(),
                         [&](const Entry &entry, std::string_view bytes) {
                             const bool sent = entry.direction() == SessionRecord::Direction::Sent;
                             pieces.push_back((sent ? ">" : "<") + std::string(bytes));
                             return true;
                         });
        } catch (const Failure &caught) {
            failure = caught.what();
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(failure, c.failure);
        std::filesystem::remove("sent.bin");
    }
}

// A peer that sends a byte a packet (an echo, a serial bridge) must not make the record the
// largest cost of the session: a byte or two per arrival, counted by the record itself.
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
        // The first entry carries the whole time; each after it a header and a byte of its step.
        EXPECT_LE(record.packedSize(), 2 * kArrivals + 8);
    }
}

// What an arrival of one or two bytes costs after the one before, by how long after it came.
TEST(SessionRecord, SmallArrivalCostGrowsWithItsDistanceInTime) {
    struct Cost {
        std::int64_t after;
        std::size_t bytes;
    };
    struct Costs {
        std::uint64_t size;
        std::vector<Cost> costs;
    };
    const Costs table[] = {
        {1, {{0, 1}, {30, 1}, {63, 1}, {64, 2}, {1000, 2}, {8191, 2}, {8192, 3}, {1'000'000, 3},
             {1048575, 3}, {1048576, 4}, {-1, 2}}},
        {2, {{0, 1}, {30, 1}, {31, 1}, {32, 2}, {1000, 2}, {4095, 2}, {4096, 3}, {524287, 3},
             {524288, 4}, {1'000'000, 4}, {-1, 2}}},
    };
    for (const Costs &row : table) {
        const std::uint64_t size = row.size;
        for (const Cost &cost : row.costs) {
            SCOPED_TRACE(std::to_string(size) + " bytes " + std::to_string(cost.after) + " us after");
            SessionRecord record;
            record.addReceived(0, 1, kNow);
            const std::size_t first = record.packedSize();
            record.addReceived(1, size, kNow + cost.after);
            EXPECT_EQ(record.packedSize() - first, cost.bytes);
        }
    }
}

} // namespace
} // namespace quay
