// SPDX-License-Identifier: MIT
// The walk that shows a conversation anew: for each set of shown parts, the steps come in the
// order the arrivals and sends were shown live, received bytes with nothing between them in one
// run, and every received byte shown even where the record missed it or reaches past it.
#include "core/conversation_walk.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace quay {

void PrintTo(const ShowStep &step, std::ostream *out) {
    const char *kinds[] = {"Received", "TimeStamp", "Sent", "Event"};
    *out << kinds[static_cast<int>(step.kind)] << "{offset " << step.offset << ", length "
         << step.length << ", time " << step.timeMicros << "}";
}

namespace {

ShowStep run(std::int64_t offset, std::int64_t length) {
    return {.kind = ShowStep::Kind::Received, .offset = offset, .length = length};
}
ShowStep sent(std::int64_t offset, std::int64_t length) {
    return {.kind = ShowStep::Kind::Sent, .offset = offset, .length = length};
}
ShowStep stamp(std::int64_t timeMicros) {
    return {.kind = ShowStep::Kind::TimeStamp, .timeMicros = timeMicros};
}
ShowStep event(std::int64_t number, std::int64_t timeMicros) {
    return {.kind = ShowStep::Kind::Event, .offset = number, .timeMicros = timeMicros};
}

constexpr ShownParts kBytesOnly{};
constexpr ShownParts kSends{.sends = true};
constexpr ShownParts kTimes{.times = true};
constexpr ShownParts kBoth{.sends = true, .times = true};

// A record entry to add: an arrival at offset, a send of length bytes, or a connection event.
struct Entry {
    enum Kind { Arrival, Send, Event } kind;
    std::uint64_t offset;
    std::uint64_t length;
    std::int64_t time;
};
Entry arrival(std::uint64_t offset, std::uint64_t length, std::int64_t time) {
    return {Entry::Arrival, offset, length, time};
}
Entry send(std::uint64_t length, std::int64_t time) { return {Entry::Send, 0, length, time}; }
Entry connectionEvent(std::int64_t time) { return {Entry::Event, 0, 0, time}; }

struct Case {
    const char *name;
    std::string received;
    std::vector<Entry> entries;
    ShownParts parts;
    std::vector<ShowStep> expected;
};

// "ab" and "c" arrive, "X" goes out, "de" arrives, "YZ" goes out, "f" arrives.
const std::vector<Entry> kDialogue = {arrival(0, 2, 1), arrival(2, 1, 2), send(1, 3),
                                      arrival(3, 2, 4), send(2, 5),       arrival(5, 1, 6)};

std::vector<Case> cases() {
    return {
        {"without sends and times all received bytes are one run", "abcdef", kDialogue,
         kBytesOnly, {run(0, 6)}},
        {"sends stand between the runs of received bytes", "abcdef", kDialogue, kSends,
         {run(0, 3), sent(0, 1), run(3, 2), sent(1, 2), run(5, 1)}},
        {"times stand before each arrival, sends stay out", "abcdef", kDialogue, kTimes,
         {stamp(1), run(0, 2), stamp(2), run(2, 1), stamp(4), run(3, 2), stamp(6), run(5, 1)}},
        {"times stand before each arrival and each send", "abcdef", kDialogue, kBoth,
         {stamp(1), run(0, 2), stamp(2), run(2, 1), stamp(3), sent(0, 1), stamp(4), run(3, 2),
          stamp(5), sent(1, 2), stamp(6), run(5, 1)}},
        {"an empty conversation shows nothing", "", {}, kBoth, {}},
        {"an empty conversation shows nothing without parts", "", {}, kBytesOnly, {}},
        {"sends alone", "", {send(3, 1), send(1, 2)}, kBoth,
         {stamp(1), sent(0, 3), stamp(2), sent(3, 1)}},
        {"bytes the record missed join the run before them", "abcd", {arrival(0, 2, 1)}, kTimes,
         {stamp(1), run(0, 4)}},
        {"bytes the record missed before an arrival join its run", "abcd",
         {arrival(2, 2, 1)}, kTimes, {stamp(1), run(0, 4)}},
        {"an entry past the received bytes shows only those there are", "abc",
         {arrival(0, 10, 1), send(1, 2)}, kSends, {run(0, 3), sent(0, 1)}},
        {"a record of nothing but sends shows the received bytes at the end", "xyz",
         {send(2, 1)}, kSends, {sent(0, 2), run(0, 3)}},
        // Events are shown whatever the parts: each parts the runs where it happened.
        {"events part the runs of received bytes, shown without sends and times", "abcdef",
         {connectionEvent(0), arrival(0, 2, 1), arrival(2, 1, 2), connectionEvent(3),
          connectionEvent(4), arrival(3, 3, 5), send(1, 6), connectionEvent(7)},
         kBytesOnly, {event(0, 0), run(0, 3), event(1, 3), event(2, 4), run(3, 3), event(3, 7)}},
        {"events among sends and times", "ab",
         {connectionEvent(0), arrival(0, 2, 1), send(1, 2), connectionEvent(3)}, kBoth,
         {event(0, 0), stamp(1), run(0, 2), stamp(2), sent(0, 1), event(1, 3)}},
    };
}

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ConversationWalkTest : public testing::TestWithParam<Case> {};

TEST_P(ConversationWalkTest, StepsComeInTheOrderTheyWereShownLive) {
    const Case &c = GetParam();
    SessionRecord record;
    for (const Entry &entry : c.entries) {
        if (entry.kind == Entry::Arrival)
            record.addReceived(entry.offset, entry.length, entry.time);
        else if (entry.kind == Entry::Send)
            record.addSent(std::string(entry.length, 's'), entry.time);
        else
            record.addEvent(ConnectionEvent::of(ConnectionEvent::Kind::PeerClosed), entry.time);
    }
    ByteStore received;
    received += c.received;
    ConversationWalk walk(record, received, c.parts);
    std::vector<ShowStep> steps;
    while (const std::optional<ShowStep> step = walk.next())
        steps.push_back(*step);
    EXPECT_EQ(steps, c.expected);
    EXPECT_EQ(walk.next(), std::nullopt) << "a finished walk stays finished";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationWalkTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Entries added while the walk is under way (a send during a re-render) are walked too, in
// their place after what the walk has handed out.
TEST(ConversationWalkGrowthTest, EntriesAddedDuringTheWalkAreWalked) {
    SessionRecord record;
    ByteStore received;
    received += "ab";
    record.addReceived(0, 2, 1);
    ConversationWalk walk(record, received, kBoth);
    EXPECT_EQ(walk.next(), stamp(1));
    record.addSent("X", 2);
    received += "c";
    record.addReceived(2, 1, 3);
    std::vector<ShowStep> steps;
    while (const std::optional<ShowStep> step = walk.next())
        steps.push_back(*step);
    EXPECT_EQ(steps, (std::vector<ShowStep>{run(0, 2), stamp(2), sent(0, 1), stamp(3), run(2, 1)}));
}

} // namespace
} // namespace quay
