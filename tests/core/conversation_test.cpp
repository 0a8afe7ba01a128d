// SPDX-License-Identifier: MIT
// A conversation owns one connection's traffic: arrivals join the received bytes and the record
// and are told in order; an observer out of memory gets the arrival given back whole; sends are
// recorded once the system has taken them, and kept while they are shown; clearing lets the observers go first and keeps the
// choice of keeping sends; a re-render walks it and holds arrivals back while it is under way.
#include "core/conversation.h"

#include "core/failure.h"
#include "support/arrivals.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace quay {

// In session_record_test.cpp and conversation_walk_test.cpp.
void PrintTo(const SessionRecord::Entry &entry, std::ostream *out);
void PrintTo(const ShowStep &step, std::ostream *out);

namespace {

using Entry = SessionRecord::Entry;
constexpr std::uint32_t kReceived = SessionRecord::kReceivedSource;
constexpr std::uint32_t kSent = SessionRecord::kSentSource;
constexpr std::uint32_t kFile = SessionRecord::kFirstFileSource;

// A case's name as a test name: letters and digits, the rest as underscores.
std::string testName(const char *name) {
    std::string out;
    for (const char *c = name; *c != '\0'; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

// Writes down what the conversation tells, one line a call, with what it holds at the time.
class Log : public ConversationObserver {
public:
    explicit Log(const Conversation &conversation) : conversation_(conversation) {}

    std::vector<std::string> lines;
    int refuseArrivals = 0; // the next arrivals this many times throw for want of memory

    void received(const Piece &piece) override {
        if (refuseArrivals > 0) {
            --refuseArrivals;
            throw std::bad_alloc();
        }
        lines.push_back("received " + std::string(conversation_.receivedBytes().substr(
                                          static_cast<std::size_t>(piece.offset),
                                          static_cast<std::size_t>(piece.length)))
                        + " at " + std::to_string(piece.timeMicros));
    }
    void sent(std::string_view bytes, std::int64_t timeMicros) override {
        lines.push_back("sent " + std::string(bytes) + " at " + std::to_string(timeMicros)
                        + ", kept " + std::string(conversation_.sentBytes()));
    }
    void clearing() override { lines.push_back("clearing " + std::string(conversation_.receivedBytes())); }
    void cleared() override { lines.push_back("cleared " + std::string(conversation_.receivedBytes())); }
    void reRenderStarted() override { lines.push_back("re-render started"); }
    void reRenderEnded() override { lines.push_back("re-render ended"); }

private:
    const Conversation &conversation_;
};

class ConversationFixture : public testing::Test {
protected:
    void SetUp() override {
        conversation.setClock([this] { return ++now; });
        conversation.addObserver(&log);
    }
    void TearDown() override { conversation.removeObserver(&log); }

    std::vector<Entry> entries() const {
        std::vector<Entry> all;
        for (const Entry &entry : conversation.record().entries())
            all.push_back(entry);
        return all;
    }

    std::int64_t now = 0;
    Conversation conversation;
    Log log{conversation};
};

// One arrival: count bytes offered, and what the socket had to write into them.
struct Arrival {
    std::size_t offered;
    std::string written;
};

struct ArrivalCase;
void PrintTo(const ArrivalCase &c, std::ostream *out);

struct ArrivalCase {
    const char *name;
    std::vector<Arrival> arrivals;
    std::string received;
    std::vector<std::string> told;
    std::vector<Entry> recorded;
};

std::vector<ArrivalCase> arrivalCases() {
    return {
        {"arrivals join the bytes in order, each told and recorded with its time",
         {{2, "ab"}, {3, "cde"}},
         "abcde",
         {"received ab at 1", "received cde at 2"},
         {{1, 0, 2, kReceived}, {2, 2, 3, kReceived}}},
        {"a read that writes fewer bytes than offered takes those",
         {{5, "ab"}, {4, "c"}},
         "abc",
         {"received ab at 1", "received c at 2"},
         {{1, 0, 2, kReceived}, {2, 2, 1, kReceived}}},
        {"an arrival of nothing is neither told nor recorded",
         {{4, ""}, {1, "\xff"}},
         "\xff",
         {"received \xff at 1"},
         {{1, 0, 1, kReceived}}},
        {"every byte value arrives as it is", {{3, std::string("\0\r\n", 3)}},
         std::string("\0\r\n", 3), {std::string("received \0\r\n at 1", 17)},
         {{1, 0, 3, kReceived}}},
    };
}

class ConversationArrivalTest : public ConversationFixture,
                                public testing::WithParamInterface<ArrivalCase> {};

TEST_P(ConversationArrivalTest, ArrivalsAreTakenToldAndRecorded) {
    const ArrivalCase &c = GetParam();
    for (const Arrival &arrival : c.arrivals) {
        std::string spill;
        const auto taken = conversation.receive(
            arrival.offered,
            [&](char *into, std::size_t count) {
                EXPECT_EQ(count, arrival.offered);
                std::memcpy(into, arrival.written.data(), arrival.written.size());
                return arrival.written.size();
            },
            spill);
        EXPECT_EQ(taken, Conversation::Arrival::Taken);
        EXPECT_EQ(spill, "");
    }
    EXPECT_EQ(conversation.receivedBytes(), c.received);
    EXPECT_EQ(log.lines, c.told);
    EXPECT_EQ(entries(), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationArrivalTest, testing::ValuesIn(arrivalCases()),
                         [](const testing::TestParamInfo<ArrivalCase> &info) {
                             return testName(info.param.name);
                         });

using ConversationGiveBackTest = ConversationFixture;

// An observer with no memory for an arrival: the bytes come back in spill, the conversation
// is as it was, and the same bytes taken in again later are shown and recorded once.
TEST_F(ConversationGiveBackTest, ArrivalAnObserverCannotTakeIsGivenBackWhole) {
    test::arrive(conversation, "ab");
    log.refuseArrivals = 1;
    std::string spill;
    spill.reserve(3);
    const char *room = spill.data();
    const auto refused = conversation.receive(
        3,
        [](char *into, std::size_t count) {
            std::memcpy(into, "cde", count);
            return count;
        },
        spill);
    EXPECT_EQ(refused, Conversation::Arrival::Refused);
    EXPECT_EQ(spill, "cde");
    EXPECT_EQ(spill.data(), room) << "giving the arrival back took new memory";
    EXPECT_EQ(conversation.receivedBytes(), "ab");
    EXPECT_EQ(entries(), (std::vector<Entry>{{1, 0, 2, kReceived}}));

    EXPECT_EQ(test::arrive(conversation, spill), Conversation::Arrival::Taken);
    EXPECT_EQ(conversation.receivedBytes(), "abcde");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"received ab at 1", "received cde at 3"}));
    EXPECT_EQ(entries(), (std::vector<Entry>{{1, 0, 2, kReceived}, {3, 2, 3, kReceived}}));
}

// A read that fails (the connection broke) leaves no trace of the room made for it.
TEST_F(ConversationGiveBackTest, FailedReadLeavesTheBytesAsTheyWere) {
    test::arrive(conversation, "ab");
    std::string spill;
    EXPECT_THROW(conversation.receive(
                     4, [](char *, std::size_t) -> std::size_t { throw Failure("broken"); }, spill),
                 Failure);
    EXPECT_EQ(conversation.receivedBytes(), "ab");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"received ab at 1"}));
    EXPECT_EQ(entries().size(), 1u);
}

// Sends: recorded always, kept in sentBytes while sends are kept, told either way; keeping
// gathers what the record holds, file pieces read again from their file.
struct SendCase;
void PrintTo(const SendCase &c, std::ostream *out);

struct SendCase {
    const char *name;
    bool keptFromStart;
    bool keptAtEnd; // keepSentBytes (gathering) or dropSentBytes after the sends
    std::vector<std::string> told;
    std::string sentAtEnd;
};

std::vector<SendCase> sendCases() {
    return {
        {"kept from the start", true, true,
         {"sent hi at 1, kept hi", "sent le at 2, kept hile", "sent ! at 3, kept hile!"},
         "hile!"},
        {"not kept: recorded and told only", false, false,
         {"sent hi at 1, kept ", "sent le at 2, kept ", "sent ! at 3, kept "}, ""},
        {"kept later: gathered from the record and the file", false, true,
         {"sent hi at 1, kept ", "sent le at 2, kept ", "sent ! at 3, kept "}, "hile!"},
        {"kept, then dropped", true, false,
         {"sent hi at 1, kept hi", "sent le at 2, kept hile", "sent ! at 3, kept hile!"}, ""},
    };
}

class ConversationSendTest : public ConversationFixture,
                             public testing::WithParamInterface<SendCase> {};

TEST_P(ConversationSendTest, SendsAreRecordedAndKeptWhileAsked) {
    const SendCase &c = GetParam();
    test::createFile("sent.bin", "filed");
    if (c.keptFromStart)
        conversation.keepSentBytes();
    conversation.addSent("hi");
    const std::uint32_t source = conversation.addSentFile("sent.bin");
    conversation.addSentFilePiece(source, 2, "le");
    conversation.addSent("!");
    if (c.keptAtEnd)
        conversation.keepSentBytes();
    else
        conversation.dropSentBytes();
    EXPECT_EQ(conversation.keepsSentBytes(), c.keptAtEnd);
    EXPECT_EQ(log.lines, c.told);
    EXPECT_EQ(conversation.sentBytes(), c.sentAtEnd);
    EXPECT_EQ(entries(), (std::vector<Entry>{{1, 0, 2, kSent}, {2, 2, 2, kFile}, {3, 2, 1, kSent}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationSendTest, testing::ValuesIn(sendCases()),
                         [](const testing::TestParamInfo<SendCase> &info) {
                             return testName(info.param.name);
                         });

// Sends handed to the socket count as sent only once the system takes them: then they are
// recorded, kept and told, in the parts the system took, each at the time it took it. What a
// connection that ended had not taken was never sent; what was queued before Clear Window goes
// out unrecorded.
struct QueuedStep {
    enum Kind { Typed, FilePiece, Taken, ConnectionEnded, Cleared } kind;
    std::string bytes = {};      // Typed, FilePiece
    std::uint64_t number = 0;    // FilePiece: its offset in the file; Taken: how many
};

struct QueuedCase;
void PrintTo(const QueuedCase &c, std::ostream *out);

struct QueuedCase {
    const char *name;
    std::vector<QueuedStep> steps;
    std::vector<std::string> told;
    std::vector<Entry> recorded;
    std::uint64_t stillQueued;
};

void PrintTo(const QueuedCase &c, std::ostream *out) { *out << c.name; }

std::vector<QueuedCase> queuedCases() {
    using S = QueuedStep;
    return {
        {"queued bytes count in the parts the system takes",
         {{S::Typed, "hello"}, {S::Taken, "", 2}, {S::Taken, "", 3}},
         {"sent he at 1, kept he", "sent llo at 2, kept hello"},
         {{1, 0, 2, kSent}, {2, 2, 3, kSent}},
         0},
        {"a take across pieces splits them where it ends",
         {{S::Typed, "ab"}, {S::FilePiece, "cd", 10}, {S::Typed, "ef"}, {S::Taken, "", 3},
          {S::Taken, "", 3}},
         {"sent ab at 1, kept ab", "sent c at 2, kept abc", "sent d at 3, kept abcd",
          "sent ef at 4, kept abcdef"},
         {{1, 0, 2, kSent}, {2, 10, 1, kFile}, {3, 11, 1, kFile}, {4, 2, 2, kSent}},
         0},
        {"nothing is sent until the system takes it",
         {{S::Typed, "abc"}, {S::FilePiece, "de", 0}},
         {},
         {},
         5},
        {"what an ended connection had not taken was never sent",
         {{S::Typed, "abcdef"}, {S::Taken, "", 2}, {S::ConnectionEnded}, {S::Typed, "xy"},
          {S::Taken, "", 2}},
         {"sent ab at 1, kept ab", "sent xy at 2, kept abxy"},
         {{1, 0, 2, kSent}, {2, 2, 2, kSent}},
         0},
        {"bytes queued before Clear Window go out unrecorded",
         {{S::Typed, "old"}, {S::Cleared}, {S::Typed, "new"}, {S::Taken, "", 5},
          {S::Taken, "", 1}},
         {"clearing ", "cleared ", "sent ne at 1, kept ne", "sent w at 2, kept new"},
         {{1, 0, 2, kSent}, {2, 2, 1, kSent}},
         0},
        {"a take beyond what is queued takes what there is",
         {{S::Typed, "ab"}, {S::Taken, "", 5}, {S::Typed, "c"}, {S::Taken, "", 1}},
         {"sent ab at 1, kept ab", "sent c at 2, kept abc"},
         {{1, 0, 2, kSent}, {2, 2, 1, kSent}},
         0},
    };
}

class ConversationQueuedSendTest : public ConversationFixture,
                                   public testing::WithParamInterface<QueuedCase> {};

TEST_P(ConversationQueuedSendTest, QueuedBytesCountAsSentOnceTaken) {
    const QueuedCase &c = GetParam();
    conversation.keepSentBytes();
    const std::uint32_t file = conversation.addSentFile("sent.bin");
    for (const QueuedStep &step : c.steps) {
        switch (step.kind) {
        case QueuedStep::Typed:
            conversation.queueSent(step.bytes);
            break;
        case QueuedStep::FilePiece:
            conversation.queueSentFilePiece(file, step.number, step.bytes);
            break;
        case QueuedStep::Taken:
            conversation.queuedBytesTaken(step.number);
            break;
        case QueuedStep::ConnectionEnded:
            conversation.dropQueued();
            break;
        case QueuedStep::Cleared:
            conversation.clear();
            conversation.waitUntilReleased();
            break;
        }
    }
    EXPECT_EQ(log.lines, c.told);
    EXPECT_EQ(entries(), c.recorded);
    EXPECT_EQ(conversation.queuedBytes(), c.stillQueued);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationQueuedSendTest, testing::ValuesIn(queuedCases()),
                         [](const testing::TestParamInfo<QueuedCase> &info) {
                             return testName(info.param.name);
                         });

using ConversationSendFailureTest = ConversationFixture;

// A sent file that changed since: keeping sends fails with the reason, and nothing changes.
TEST_F(ConversationSendFailureTest, KeepingFailsWholeWhenASentFileChanged) {
    test::createFile("sent.bin", "filed");
    conversation.addSent("hi");
    conversation.addSentFilePiece(conversation.addSentFile("sent.bin"), 0, "fi");
    test::createFile("sent.bin", "other content");
    try {
        conversation.keepSentBytes();
        ADD_FAILURE() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_NE(std::string(failure.what()).find("has changed or is gone"), std::string::npos)
            << failure.what();
    }
    EXPECT_FALSE(conversation.keepsSentBytes());
    EXPECT_EQ(conversation.sentBytes(), "");
    conversation.addSent("!");
    EXPECT_EQ(conversation.sentBytes(), "");
}

// Clearing: the observers let go while the bytes are still there, then everything is gone:
// bytes, record, ends and a re-render under way; whether sends are kept stays.
using ConversationClearTest = ConversationFixture;

TEST_F(ConversationClearTest, ClearingTellsBeforeAndAfterAndKeepsTheChoiceOfKeepingSends) {
    for (const bool reRendering : {false, true}) {
        SCOPED_TRACE(reRendering ? "during a re-render" : "at rest");
        log.lines.clear();
        conversation.keepSentBytes();
        test::arrive(conversation, "in");
        conversation.addSent("out");
        conversation.setEndpoints({});
        if (reRendering)
            conversation.startReRender({.sends = true});
        log.lines.clear();
        conversation.clear();
        std::vector<std::string> expected = {"clearing in", "cleared "};
        if (reRendering)
            expected.insert(expected.begin() + 1, "re-render ended");
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(conversation.receivedBytes(), "");
        EXPECT_EQ(conversation.sentBytes(), "");
        EXPECT_TRUE(conversation.record().empty());
        EXPECT_FALSE(conversation.endpoints());
        EXPECT_FALSE(conversation.reRendering());
        EXPECT_EQ(conversation.nextReRenderStep(), std::nullopt);
        EXPECT_TRUE(conversation.keepsSentBytes());
        conversation.waitUntilReleased();
        conversation.addSent("again");
        EXPECT_EQ(conversation.sentBytes(), "again");
        conversation.clear();
    }
}

// A re-render walks the conversation as it stands (ConversationWalk), its sends only while
// they are kept; starting again starts over, and its start and end are told.
struct ReRenderCase;
void PrintTo(const ReRenderCase &c, std::ostream *out);

struct ReRenderCase {
    const char *name;
    bool keepSends;
    ShownParts parts;
    std::vector<ShowStep> steps;
};

std::vector<ReRenderCase> reRenderCases() {
    using Kind = ShowStep::Kind;
    return {
        {"received bytes alone", true, {}, {{Kind::Received, 0, 4, 0}}},
        {"sends kept and shown", true, {.sends = true},
         {{Kind::Received, 0, 2, 0}, {Kind::Sent, 0, 1, 0}, {Kind::Received, 2, 2, 0}}},
        {"sends shown but not kept stay out", false, {.sends = true},
         {{Kind::Received, 0, 4, 0}}},
        {"times and sends", true, {.sends = true, .times = true},
         {{Kind::TimeStamp, 0, 0, 1}, {Kind::Received, 0, 2, 0}, {Kind::TimeStamp, 0, 0, 2},
          {Kind::Sent, 0, 1, 0}, {Kind::TimeStamp, 0, 0, 3}, {Kind::Received, 2, 2, 0}}},
    };
}

class ConversationReRenderTest : public ConversationFixture,
                                 public testing::WithParamInterface<ReRenderCase> {};

TEST_P(ConversationReRenderTest, WalksTheConversationAndTellsItsStartAndEnd) {
    const ReRenderCase &c = GetParam();
    if (c.keepSends)
        conversation.keepSentBytes();
    test::arrive(conversation, "ab");
    conversation.addSent("!");
    test::arrive(conversation, "cd");
    log.lines.clear();
    EXPECT_EQ(conversation.nextReRenderStep(), std::nullopt) << "no re-render is under way";

    conversation.startReRender(c.parts);
    EXPECT_TRUE(conversation.reRendering());
    ASSERT_TRUE(conversation.nextReRenderStep());
    conversation.startReRender(c.parts); // starts over
    std::vector<ShowStep> steps;
    while (const std::optional<ShowStep> step = conversation.nextReRenderStep())
        steps.push_back(*step);
    EXPECT_EQ(steps, c.steps);
    EXPECT_TRUE(conversation.reRendering()) << "it ends when its owner ends it";
    conversation.endReRender();
    EXPECT_FALSE(conversation.reRendering());
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"re-render started", "re-render started", "re-render ended"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationReRenderTest, testing::ValuesIn(reRenderCases()),
                         [](const testing::TestParamInfo<ReRenderCase> &info) {
                             return testName(info.param.name);
                         });

void PrintTo(const ArrivalCase &c, std::ostream *out) { *out << c.name; }
void PrintTo(const SendCase &c, std::ostream *out) { *out << c.name; }
void PrintTo(const ReRenderCase &c, std::ostream *out) { *out << c.name; }

} // namespace
} // namespace quay
