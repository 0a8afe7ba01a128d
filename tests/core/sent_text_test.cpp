// SPDX-License-Identifier: MIT
// The traffic model with pieces of both sources, received and sent, and literal text between
// them: each source's bytes go through the same rules, and the bytes behind a range of the text
// come back per source, in order.
#include "core/traffic_text.h"

#include "core/color_run_fold.h"
#include "core/converted_colors.h"
#include "reference/display_text.h"
#include "reference/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quay {

void PrintTo(const SourceRange &range, std::ostream *out) {
    *out << (range.source == ByteSource::Received ? "received" : "sent") << " [" << range.from
         << ", " << range.to << ")";
}

namespace {

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;
constexpr std::uint8_t kSentText = 3;
constexpr std::uint8_t kStamp = 4;

struct Run {
    std::int64_t start;
    std::int64_t length;
    std::uint8_t color;
    bool operator==(const Run &) const = default;
};
using Runs = std::vector<Run>;

void PrintTo(const Run &run, std::ostream *out) {
    *out << "{" << run.start << ", " << run.length << ", " << int{run.color} << "}";
}

// One step of a conversation: bytes that came or went, or text of the model's own.
struct Step {
    enum Kind { Received, Sent, Stamp } kind;
    std::string bytes;
    DisplayFilters filters{};
};

// The model over the two buffers, as the main window holds them, and the plain way of making
// the same text: each piece converted and filtered by itself.
struct Conversation {
    ByteStore received, sent;
    TrafficText model;
    std::string text;
    std::vector<std::uint8_t> colors;
    std::array<std::string, 2> unfinished; // each source's telnet command going on (received, sent)

    Conversation() {
        model.setReceivedBytes(&received);
        model.setSentBytes(&sent);
    }

    std::int64_t add(const Step &step) {
        if (step.kind == Step::Stamp) {
            model.appendLiteral(step.bytes, kStamp);
            text += step.bytes;
            colors.resize(text.size(), kStamp);
            return static_cast<std::int64_t>(step.bytes.size());
        }
        const bool isSent = step.kind == Step::Sent;
        ByteStore &buffer = isSent ? sent : received;
        const auto start = static_cast<std::int64_t>(buffer.size());
        buffer += step.bytes;
        const std::uint8_t color = isSent ? kSentText : kText;
        std::string &unfinishedCommand = unfinished[isSent ? 1 : 0];
        if (!step.filters.hideCharCodes)
            unfinishedCommand.clear();
        const std::string source = step.filters.hideAnsi ? stripAnsiCodes(step.bytes) : step.bytes;
        const std::string shown = step.filters.hideCharCodes ? stripLowChars(source, unfinishedCommand)
                                                             : convertData(source);
        text += shown;
        if (step.filters.hideCharCodes)
            colors.resize(text.size(), color);
        else
            test::appendConvertedColors(source, color, kMarker, colors);
        return model.appendBytes(isSent ? ByteSource::Sent : ByteSource::Received, start,
                                 static_cast<std::int64_t>(step.bytes.size()), step.filters,
                                 color, kMarker);
    }

    std::string read(std::int64_t from, std::int64_t to) const {
        std::string chars;
        model.read(from, to, chars);
        return chars;
    }
    Runs referenceRuns() const { return test::colorRunsOf<Run>(colors); }
    Runs runs() const {
        Runs runs;
        model.forEachRun(0, model.length(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
            runs.push_back({start, count, color});
        });
        return runs;
    }
};

constexpr DisplayFilters kHideAnsi{.hideAnsi = true};
constexpr DisplayFilters kHideCharCodes{.hideCharCodes = true};

struct SourcesCase {
    const char *name;
    std::vector<Step> steps;
    std::string text;
    Runs runs;
    std::int64_t lines;
};

void PrintTo(const SourcesCase &value, std::ostream *out) { *out << value.name; }

class SentTextTest : public testing::TestWithParam<SourcesCase> {};

TEST_P(SentTextTest, ShowsEachSourceByTheSameRules) {
    const SourcesCase &sources = GetParam();
    Conversation conversation;
    for (const Step &step : sources.steps)
        conversation.add(step);
    EXPECT_EQ(conversation.read(0, conversation.model.length()), sources.text);
    EXPECT_EQ(conversation.runs(), sources.runs);
    EXPECT_EQ(conversation.model.lineCount(), sources.lines);
    EXPECT_EQ(conversation.runs(), conversation.referenceRuns());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SentTextTest,
    testing::Values(
        // Sent bytes get their markers like received ones, in the marker colour.
        SourcesCase{"SentMarkers", {{Step::Sent, "hi\r\n"}}, "hiCHR(13)CHR(10)\r\n",
                    {{0, 2, kSentText}, {2, 14, kMarker}, {16, 2, kSentText}}, 2},
        // Sent bytes right after the received ones in their own buffer are a piece of their own:
        // read from the sent bytes, never from the received bytes at that offset. A telnet
        // command goes on in the next piece of its own source: the sent IAC WILL takes the sent
        // "c" as its option, not the received "a".
        SourcesCase{"SourcesNotJoined",
                    {{Step::Sent, "\xff\xfb", kHideCharCodes}, {Step::Received, "ab", kHideCharCodes},
                     {Step::Sent, "cd", kHideCharCodes}, {Step::Received, "ef", kHideCharCodes}},
                    "abdef", {{0, 2, kText}, {2, 1, kSentText}, {3, 2, kText}}, 1},
        // The filters apply to sent bytes as to received ones.
        SourcesCase{"SentFiltered",
                    {{Step::Received, "a\x1b[1mb", kHideAnsi}, {Step::Sent, "c\x1b[2Jd\x01", kHideAnsi},
                     {Step::Sent, "e\xff\xfb\x01" "f\x07\n", kHideCharCodes}},
                    "abcdCHR(1)ef\n",
                    {{0, 2, kText}, {2, 2, kSentText}, {4, 6, kMarker}, {10, 3, kSentText}}, 2},
        // Text that spells a marker is each side's own text, in one piece or across two.
        SourcesCase{"MarkerTextIsText", {{Step::Received, "CHR("}, {Step::Sent, "65)CHR(66)"}},
                    "CHR(65)CHR(66)", {{0, 4, kText}, {4, 10, kSentText}}, 1},
        // A received CR and a sent LF are still one line end, as the view breaks lines.
        SourcesCase{"LineEndOverSources",
                    {{Step::Received, "a\r", kHideCharCodes}, {Step::Sent, "\nb", kHideCharCodes}},
                    "a\r\nb", {{0, 2, kText}, {2, 2, kSentText}}, 2},
        // Literal text between pieces: a stamp of its own colour before each.
        SourcesCase{"StampsBetween",
                    {{Step::Stamp, "[1] "}, {Step::Received, "x"}, {Step::Stamp, "\r\n[2] "},
                     {Step::Sent, "y"}},
                    "[1] x\r\n[2] y", {{0, 4, kStamp}, {4, 1, kText}, {5, 6, kStamp}, {11, 1, kSentText}},
                    2}),
    [](const testing::TestParamInfo<SourcesCase> &info) { return info.param.name; });

// Whether the text ends where a line starts: what decides if a stamp needs a line end first.
TEST(SentText, TellsWhetherItEndsAtALineStart) {
    Conversation conversation;
    EXPECT_TRUE(conversation.model.endsAtLineStart());
    conversation.add({Step::Received, "a\r"}); // a CR shown as its marker ends no line
    EXPECT_FALSE(conversation.model.endsAtLineStart());
    conversation.add({Step::Received, "b\r", kHideCharCodes}); // a lone CR does
    EXPECT_TRUE(conversation.model.endsAtLineStart());
    conversation.add({Step::Sent, "c"});
    EXPECT_FALSE(conversation.model.endsAtLineStart());
    conversation.add({Step::Sent, "\n"});
    EXPECT_TRUE(conversation.model.endsAtLineStart());
}

// The bytes behind ranges of a conversation with hidden bytes at piece ends, a piece that shows
// nothing and stamps: per source, in order, hidden bytes with the character after them.
TEST(SentText, GivesTheBytesBehindARangePerSource) {
    Conversation conversation;
    // "[1] " 0..4, "ab" 4..6 (hidden 255 251 1 after it), "[2] " 6..10, "cd" 10..12,
    // "\xff\xfd\x01" shows nothing, "[3] " 12..16, "ef" 16..18, then a sent piece that shows
    // nothing.
    conversation.add({Step::Stamp, "[1] "});
    conversation.add({Step::Received, "ab\xff\xfb\x01", kHideCharCodes}); // received 0..5
    conversation.add({Step::Stamp, "[2] "});
    conversation.add({Step::Sent, "cd", kHideCharCodes});                   // sent 0..2
    conversation.add({Step::Received, "\xff\xfd\x01", kHideCharCodes});    // received 5..8
    conversation.add({Step::Stamp, "[3] "});
    conversation.add({Step::Received, "ef", kHideCharCodes});              // received 8..10
    conversation.add({Step::Sent, "\xff\xfe\x01", kHideCharCodes});        // sent 2..5
    ASSERT_EQ(conversation.read(0, conversation.model.length()), "[1] ab[2] cd[3] ef");
    using R = SourceRange;
    constexpr auto kReceived = ByteSource::Received;
    constexpr auto kSent = ByteSource::Sent;
    struct Case {
        std::int64_t from, to;
        std::vector<SourceRange> ranges;
    };
    const Case cases[] = {
        {0, 4, {}},                                   // a stamp alone
        {0, 5, {R{kReceived, 0, 1}}},                 // from the first byte appended
        {5, 6, {R{kReceived, 1, 2}}},                 // one character: its byte
        {4, 12, {R{kReceived, 0, 2}, R{kSent, 0, 2}}}, // hidden end: with the next character
        // Between two pieces of one source, the first keeps what it held.
        {4, 18, {R{kReceived, 0, 5}, R{kSent, 0, 5}, R{kReceived, 5, 10}}},
        {10, 17, {R{kSent, 0, 2}, R{kReceived, 2, 9}}}, // hidden bytes before a first character
        {11, 18, {R{kSent, 1, 5}, R{kReceived, 2, 10}}}, // to the end: what no piece shows too
        {16, 18, {R{kReceived, 2, 10}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conversation.model.sourceRanges(c.from, c.to), c.ranges)
            << "[" << c.from << ", " << c.to << ")";
}

// Random conversations: pieces of both sources with every filter, stamps between, runs long
// enough to cross many checkpoints. The text agrees with the plain reference, and no read walks
// more than a checkpoint span.
TEST(SentText, RandomConversationsReadExactlyWithinASpan) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        static const std::vector<std::string> words = {
            "CHR(", ")", "\x1b[1;31m", "\x1b", "[", "m", "A", "\r", "\n", "\r\n", std::string(1, '\0'),
            "\xff\xfd\x01", "\xff", "hello ", "CH"};
        Conversation conversation;
        for (int step = 0; step < 120; ++step) {
            const int kind = pick(0, 9);
            if (kind == 0) {
                conversation.add({Step::Stamp, "\r\n[" + std::to_string(step) + "] "});
                continue;
            }
            std::string bytes;
            const int length = pick(0, 6) == 0 ? 12000 : pick(1, 60);
            while (static_cast<int>(bytes.size()) < length)
                bytes += pick(0, 3) == 0 ? std::string(1, static_cast<char>(pick(0, 255)))
                                         : words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
            const DisplayFilters filters{.hideAnsi = pick(0, 1) == 1, .hideCharCodes = pick(0, 1) == 1};
            conversation.add({kind <= 4 ? Step::Received : Step::Sent, bytes, filters});
        }
        const TrafficText &model = conversation.model;
        ASSERT_EQ(conversation.read(0, model.length()), conversation.text);
        ASSERT_EQ(conversation.runs(), conversation.referenceRuns());
        for (int probe = 0; probe < 300; ++probe) {
            const auto from = static_cast<std::int64_t>(random() % static_cast<unsigned>(model.length() + 1));
            std::string chars;
            std::vector<std::uint8_t> colors;
            model.read(from, from + 80, chars, &colors);
            ASSERT_LE(model.lastReadWalk(), TrafficText::kCheckpointSpan) << "from " << from;
            ASSERT_EQ(chars, conversation.text.substr(static_cast<std::size_t>(from), 80)) << "from " << from;
            ASSERT_TRUE(std::equal(colors.begin(), colors.end(),
                                   conversation.colors.begin() + static_cast<std::ptrdiff_t>(from)))
                << "from " << from;
        }
    }
}

} // namespace
} // namespace quay
