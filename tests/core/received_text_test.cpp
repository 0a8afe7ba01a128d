// SPDX-License-Identifier: MIT
// The traffic model's text made from received bytes, against the plain way of building it: each
// arrival converted and filtered into a whole string, with one colour per character.
#include "core/traffic_text.h"

#include "core/color_run_fold.h"
#include "core/converted_colors.h"
#include "reference/display_text.h"
#include "reference/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quay {
namespace {

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;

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

// What the receive pipeline and a re-render make, the plain way.
struct ReferenceText {
    std::string text;
    std::vector<std::uint8_t> colors;
    std::string unfinishedCommand; // a telnet command that goes on in the next arrival

    void append(const std::string &bytes, bool hideAnsi, bool hideCharCodes) {
        if (!hideCharCodes)
            unfinishedCommand.clear();
        const std::string source = hideAnsi ? stripAnsiCodes(bytes) : bytes;
        const std::string display =
            hideCharCodes ? stripLowChars(source, unfinishedCommand) : convertData(source);
        text += display;
        if (hideCharCodes)
            colors.resize(text.size(), kText);
        else
            test::appendConvertedColors(source, kText, kMarker, colors);
    }
    void clear() {
        text.clear();
        colors.clear();
        unfinishedCommand.clear();
    }
    std::int64_t size() const { return static_cast<std::int64_t>(text.size()); }

    // The longest line in characters, its end (CR LF, CR or LF) not counted.
    std::int64_t longestLine() const {
        std::int64_t longest = 0, length = 0;
        for (char c : text) {
            const bool end = c == '\r' || c == '\n';
            length = end ? 0 : length + 1;
            longest = std::max(longest, length);
        }
        return longest;
    }
    std::vector<std::int64_t> lineStarts() const {
        std::vector<std::int64_t> starts{0};
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                starts.push_back(static_cast<std::int64_t>(i + 1));
        return starts;
    }
    Runs runs() const { return test::colorRunsOf<Run>(colors); }
};

// A model over a buffer of received bytes, as the main window holds them.
struct ReceivingText {
    ByteStore received;
    TrafficText model;
    ReceivingText() { model.setReceivedBytes(&received); }
    std::int64_t arrive(const std::string &bytes, bool hideAnsi, bool hideCharCodes) {
        const auto start = static_cast<std::int64_t>(received.size());
        received += bytes;
        return model.appendReceived(start, static_cast<std::int64_t>(bytes.size()),
                                    {.hideAnsi = hideAnsi, .hideCharCodes = hideCharCodes},
                                    kText, kMarker);
    }
    std::int64_t rerender(bool hideAnsi, bool hideCharCodes) {
        model.clear();
        return model.appendReceived(0, static_cast<std::int64_t>(received.size()),
                                    {.hideAnsi = hideAnsi, .hideCharCodes = hideCharCodes},
                                    kText, kMarker);
    }
    void clear() {
        received.clear();
        model.clear();
    }
    std::string text() const { return range(0, model.length()); }
    std::string range(std::int64_t from, std::int64_t to) const {
        std::string chars;
        model.read(from, to, chars);
        return chars;
    }
    Runs runs() const {
        Runs runs;
        model.forEachRun(0, model.length(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
            runs.push_back({start, count, color});
        });
        return runs;
    }
};

class ReceivedTextRandomTest : public testing::TestWithParam<unsigned> {
protected:
    std::mt19937 random{GetParam()};
    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    }
    // Bytes rich in what the filters and the colouring look at.
    std::string pickBytes(std::int64_t maxLength) {
        static const std::vector<std::string> words = {
            "CHR(", ")", "CHR(65)", "\x1b", "[", "\x1b[1;31m", "m", "A", "z", "7", " ", "\r",
            "\n", "\r\n", std::string(1, '\0'), "\xff", "\xff\xfd\x01", "\x7f", "\x80", "\x81",
            "\t", "hello", "C", "CH", "CHR"};
        std::string bytes;
        const std::int64_t length = pick(1, maxLength);
        while (static_cast<std::int64_t>(bytes.size()) < length) {
            if (pick(0, 3) == 0)
                bytes += static_cast<char>(pick(0, 255));
            else
                bytes += words[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(words.size()) - 1))];
        }
        return bytes;
    }

    void compare(const ReceivingText &receiving, const ReferenceText &reference) {
        const TrafficText &model = receiving.model;
        ASSERT_EQ(model.length(), reference.size());
        ASSERT_EQ(receiving.text(), reference.text);
        ASSERT_EQ(receiving.runs(), reference.runs());
        const std::vector<std::int64_t> starts = reference.lineStarts();
        ASSERT_EQ(model.lineCount(), static_cast<std::int64_t>(starts.size()));
        ASSERT_EQ(model.longestLine(), reference.longestLine());
        for (int probe = 0; probe < 30; ++probe) {
            const auto line = pick(0, static_cast<std::int64_t>(starts.size()) - 1);
            ASSERT_EQ(model.lineStart(line), starts[static_cast<std::size_t>(line)]) << "line " << line;
            const std::int64_t position = pick(0, reference.size());
            const auto holding = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
            ASSERT_EQ(model.lineAt(position), holding) << "position " << position;
            const std::int64_t start = pick(0, reference.size());
            const std::int64_t count = pick(0, 5000);
            ASSERT_EQ(receiving.range(start, start + count),
                      reference.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
            if (reference.size() > 0) {
                const std::int64_t at = pick(0, reference.size() - 1);
                ASSERT_EQ(model.colorAt(at), reference.colors[static_cast<std::size_t>(at)]) << "at " << at;
            }
        }
        std::string pieces;
        model.readInPieces(0, model.length(), [&](std::string_view piece) {
            pieces.append(piece);
            return true;
        });
        ASSERT_EQ(pieces, reference.text);
    }
};

// Random arrivals (from a byte to past a checkpoint's span), filter switches mid-stream,
// re-renders and Clear Window; after each step the whole text agrees with the plain reference.
TEST_P(ReceivedTextRandomTest, MatchesThePlainConversionAndColouring) {
    ReceivingText receiving;
    ReferenceText reference;
    bool hideAnsi = false, hideCharCodes = false;
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::int64_t kind = pick(0, 19);
        if (kind < 14) {
            const std::string bytes = pickBytes(pick(0, 5) == 0 ? 9000 : 40);
            const std::int64_t added = receiving.arrive(bytes, hideAnsi, hideCharCodes);
            const std::int64_t before = reference.size();
            reference.append(bytes, hideAnsi, hideCharCodes);
            ASSERT_EQ(added, reference.size() - before);
        } else if (kind < 18) { // a view option changes: the whole buffer is shown afresh
            (pick(0, 1) == 0 ? hideAnsi : hideCharCodes) ^= true;
            receiving.rerender(hideAnsi, hideCharCodes);
            reference.clear();
            reference.append(std::string(receiving.received.view()), hideAnsi, hideCharCodes);
        } else if (kind == 18) {
            hideAnsi = pick(0, 1) == 1;
            hideCharCodes = pick(0, 1) == 1;
        } else {
            receiving.clear();
            reference.clear();
        }
        ASSERT_NO_FATAL_FAILURE(compare(receiving, reference));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReceivedTextRandomTest, testing::Values(1u, 2u, 3u, 20150511u));

// Bytes split over arrivals where the split changes, or must not change, what the view shows.
struct SplitCase {
    const char *name;
    std::vector<std::string> arrivals;
    bool hideAnsi;
    bool hideCharCodes;
    std::string text;
    Runs runs;
    std::int64_t lines;
};

void PrintTo(const SplitCase &value, std::ostream *out) { *out << value.name; }

class ReceivedTextSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(ReceivedTextSplitTest, ShowsEachArrivalAsItCame) {
    const SplitCase &split = GetParam();
    ReceivingText receiving;
    for (const std::string &bytes : split.arrivals)
        receiving.arrive(bytes, split.hideAnsi, split.hideCharCodes);
    EXPECT_EQ(receiving.text(), split.text);
    EXPECT_EQ(receiving.runs(), split.runs);
    EXPECT_EQ(receiving.model.lineCount(), split.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ReceivedTextSplitTest,
    testing::Values(
        // The peer's own "CHR(65)" is text: only a byte shown as its marker takes the marker
        // colour, whole or split, beside a real marker or not.
        SplitCase{"PeersMarkerTextWhole", {"xCHR(65)y"}, false, false, "xCHR(65)y", {{0, 9, kText}}, 1},
        SplitCase{"PeersMarkerTextSplit", {"CHR(", "65)"}, false, false, "CHR(65)", {{0, 7, kText}}, 1},
        SplitCase{"PeersMarkerTextBesideARealOne", {"lit CHR(13) real\r"}, false, false,
                  "lit CHR(13) realCHR(13)", {{0, 16, kText}, {16, 7, kMarker}}, 1},
        SplitCase{"OpenWithoutCloseInItsArrival", {"CHR(ab", ")"}, false, false, "CHR(ab)",
                  {{0, 7, kText}}, 1},
        // A peer's "CHR(" before a real marker stays text; the marker alone is grey.
        SplitCase{"PeersOpenBeforeAMarker", {"CHR(a\x01" "b"}, false, false, "CHR(aCHR(1)b",
                  {{0, 5, kText}, {5, 6, kMarker}, {11, 1, kText}}, 1},
        SplitCase{"MarkerAfterSplitOpen", {"CH", "R(\x07"}, false, false, "CHR(CHR(7)",
                  {{0, 4, kText}, {4, 6, kMarker}}, 1},
        // An escape sequence split over arrivals is not removed (each arrival filtered alone).
        SplitCase{"EscapeSplitBeforeBracket", {"A\x1b", "[1mB"}, true, false, "ACHR(27)[1mB",
                  {{0, 1, kText}, {1, 7, kMarker}, {8, 4, kText}}, 1},
        SplitCase{"EscapeWhole", {"A\x1b[1mB"}, true, false, "AB", {{0, 2, kText}}, 1},
        SplitCase{"EscapeWithoutLetterStays", {"x\x1b[31", "y"}, true, false, "xCHR(27)[31y",
                  {{0, 1, kText}, {1, 7, kMarker}, {8, 4, kText}}, 1},
        // A telnet command split across arrivals is one command: IAC and its one byte.
        SplitCase{"TelnetCommandSplit", {"A\xff", "BCD"}, false, true, "ACD", {{0, 3, kText}}, 1},
        SplitCase{"TelnetCommandWhole", {"A\xff" "BCD"}, false, true, "ACD", {{0, 3, kText}}, 1},
        // CR and LF in two arrivals are still one line end.
        SplitCase{"CrThenLfFiltered", {"a\r", "\nb"}, false, true, "a\r\nb", {{0, 4, kText}}, 2},
        SplitCase{"CrThenLfShown", {"a\r", "\nb"}, false, false, "aCHR(13)CHR(10)\r\nb",
                  {{0, 1, kText}, {1, 14, kMarker}, {15, 3, kText}}, 2},
        SplitCase{"CrThenTextFiltered", {"a\r", "b"}, false, true, "a\rb", {{0, 3, kText}}, 2},
        SplitCase{"CrAtTheEnd", {"a\r"}, false, true, "a\r", {{0, 2, kText}}, 2},
        SplitCase{"CrCrLfOverThreeArrivals", {"\r", "\r", "\n"}, false, true, "\r\r\n",
                  {{0, 3, kText}}, 3},
        // An arrival that shows nothing leaves the view as it was.
        SplitCase{"NothingShown", {"a", "\xff\xfd\x01", "\n"}, false, true, "a\n", {{0, 2, kText}}, 2}),
    [](const testing::TestParamInfo<SplitCase> &info) { return info.param.name; });

// Without the filters (which work on each arrival by itself) the same bytes show the same text
// in the same colours however they were split into arrivals: a marker is coloured by its byte.
TEST_P(ReceivedTextRandomTest, ColoursDoNotDependOnHowTheBytesArrived) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string bytes = pickBytes(6000);
        ReceivingText whole;
        ReceivingText split;
        whole.arrive(bytes, false, false);
        for (std::size_t at = 0; at < bytes.size();) {
            const auto length = static_cast<std::size_t>(pick(1, 12));
            split.arrive(bytes.substr(at, length), false, false);
            at += length;
        }
        ASSERT_EQ(split.text(), whole.text());
        ASSERT_EQ(split.runs(), whole.runs());
    }
}

TEST(ReceivedText, RerenderFiltersTheWholeBufferAtOnce) {
    ReceivingText receiving;
    receiving.arrive("A\xff", false, true);
    receiving.arrive("BCD", false, true);
    receiving.arrive("x\x1b", false, true);
    receiving.arrive("[1mY\r", false, true);
    receiving.arrive("\nz", false, true);
    EXPECT_EQ(receiving.text(), "ACDx[1mY\r\nz");
    EXPECT_EQ(receiving.rerender(true, true), 8);
    EXPECT_EQ(receiving.text(), "ACDxY\r\nz");
    EXPECT_EQ(receiving.model.lineCount(), 2);
    EXPECT_EQ(receiving.model.lineStart(1), 7);
}

// Past a checkpoint's span and across many of them, positions and lines still come out exact.
TEST(ReceivedText, LongTextsKeepExactPositions) {
    ReceivingText receiving;
    ReferenceText reference;
    std::mt19937 random(7);
    std::string bytes(300000, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    receiving.arrive(bytes, false, false);
    reference.append(bytes, false, false);
    const std::string lines(5000, '\n');
    receiving.arrive(lines, false, false);
    reference.append(lines, false, false);
    const std::vector<std::int64_t> starts = reference.lineStarts();
    ASSERT_EQ(receiving.model.lineCount(), static_cast<std::int64_t>(starts.size()));
    for (std::size_t line = 0; line < starts.size(); line += 97)
        ASSERT_EQ(receiving.model.lineStart(static_cast<std::int64_t>(line)), starts[line]);
    for (std::int64_t at = 0; at < reference.size(); at += 104729) {
        ASSERT_EQ(receiving.range(at, at + 64), reference.text.substr(static_cast<std::size_t>(at), 64));
        ASSERT_EQ(receiving.model.colorAt(at), reference.colors[static_cast<std::size_t>(at)]);
    }
    EXPECT_EQ(receiving.text(), reference.text);
}

// Text that spells "CHR" over and over for tens of kilobytes, with no ")" or with one far on:
// however it reads, and wherever a read starts among its checkpoints, it stays in the text
// colour. Under Hide ANSI Codes the letters may stand on both sides of a removed sequence.
TEST(ReceivedText, LongTextThatReadsLikeMarkersStaysText) {
    for (int shift = 0; shift < 3; ++shift) {
        for (const bool closed : {true, false}) {
          for (const bool hideAnsi : {false, true}) {
            SCOPED_TRACE(hideAnsi ? "Hide ANSI Codes" : "no filter");
            ReceivingText receiving;
            ReferenceText reference;
            std::string bytes = std::string(static_cast<std::size_t>(shift), 'x');
            while (bytes.size() < 30000)
                bytes += hideAnsi && bytes.size() % 7 == 0 ? "CH\x1b[1;2mR" : "CHR";
            bytes += "(inside" + std::string(20000, 'y') + (closed ? ")" : "") + "after";
            receiving.arrive(bytes, hideAnsi, false);
            reference.append(bytes, hideAnsi, false);
            ASSERT_EQ(receiving.runs(), reference.runs());
            for (std::int64_t at = 20000; at < reference.size(); at += at < 31000 ? 1 : 501)
                ASSERT_EQ(receiving.model.colorAt(at), reference.colors[static_cast<std::size_t>(at)])
                    << "at " << at << ", shift " << shift;
            ASSERT_EQ(receiving.range(29990, 30010), reference.text.substr(29990, 20));
          }
        }
    }
}

// The content shapes that break an index: received whole or a byte or two at a time.
struct Shape {
    const char *name;
    std::string bytes;
    std::size_t arrival; // bytes per arrival; 0: all at once
};

void PrintTo(const Shape &shape, std::ostream *out) { *out << shape.name; }

std::string repeated(std::string_view unit, std::size_t length) {
    std::string bytes;
    while (bytes.size() < length)
        bytes += unit;
    return bytes;
}

std::string randomBytes(std::size_t length) {
    std::mt19937 random(11);
    std::string bytes(length, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Lines of 1 to `letters` characters ended by CR, LF or CR LF; with extras some hold bytes shown
// as markers (or dropped by Hide Character Codes), a few a 255 or an ANSI sequence.
std::string shortLines(std::size_t length, std::size_t letters, bool extras) {
    std::mt19937 random(17);
    const std::string_view ends[] = {"\n", "\r\n", "\r"};
    const std::string_view extraBytes[] = {"\t", "\x01", "\x80", "(x)", "\x1b[1m", "\xff\r\n"};
    std::string bytes;
    while (bytes.size() < length) {
        const std::size_t count = 1 + random() % letters;
        for (std::size_t k = 0; k < count; ++k)
            bytes += static_cast<char>('a' + random() % 26);
        if (extras && random() % 4 == 0)
            bytes += extraBytes[random() % std::size(extraBytes)];
        bytes += ends[random() % std::size(ends)];
    }
    return bytes;
}

const Shape kShapes[] = {
    {"OneLetter", std::string(300000, 'a'), 0},
    {"RunOfCr", std::string(300000, '\r'), 0},
    {"RunOfEscape", std::string(300000, '\x1b'), 0},
    {"RunOfLf", std::string(300000, '\n'), 0},
    // Runs of CRs and of LFs past the steps between checkpoints, a CR LF where they meet.
    {"RunsOfCrAndLf", repeated(std::string(1500, '\r') + std::string(5000, '\n') + "x\r", 300000), 0},
    {"OneLongSequence", "\x1b[" + std::string(300000, '7') + "m" + std::string(200, 'z'), 0},
    {"TextWithoutClose", "CHR(" + repeated("lorem \x1b[1m ipsum CH ", 300000), 0},
    // Sequences at every place of the index pass's 64-byte scan blocks (the unit is 17 bytes),
    // and text that spells "CHR(" around a removed sequence.
    {"SequencesAtEveryPlaceOfABlock", repeated("ab\x1b[1;31mCH\x1b[mR(x", 300000), 0},
    // The same with a ")" each time (19 bytes): still text, not a marker.
    {"ClosedMarkersAroundSequences", repeated("ab\x1b[1;31mCH\x1b[mR(xy)", 300000), 0},
    // A "CHR(" with its "(" at the start of a scan block and a removed sequence between its
    // letters, never closed: text, however the blocks fall.
    {"MarkerOpenedAtABlockStart", std::string(58, 'a') + repeated("CH\x1b[mR(", 300000), 0},
    {"SequencesBackToBack", repeated("\x1b[m", 300000), 0},
    // An escape at the end of each block with its "[" at the start of the next.
    {"EscapeAtEachBlockEnd", repeated("[5m" + std::string(60, 'x') + "\x1b", 300000), 0},
    // Line feeds inside sequences (removed with them) and between them.
    {"LineFeedsInAndOutOfSequences", repeated("x\x1b[1\n2m\ny\x1b[\n\nm", 300000), 0},
    {"LinesOfOneLetter", repeated("x\n", 300000), 0},
    {"ShortLinesEndedByCrLf", repeated("ab\r\n", 300000), 0},
    {"ShortLinesEndedByCr", repeated("abc\r", 300000), 0},
    // 63 bytes a line: its CR LF falls at every place of a 64-byte block, split across two.
    {"CrLfAtEveryPlaceOfABlock", repeated(std::string(61, 'x') + "\r\n", 300000), 0},
    // A byte that Hide Character Codes drops between a CR and its LF, or right after a lone CR.
    {"DroppedBytesAfterCr", repeated("a\r\x01\nbc\r\x02d\r\n\n", 300000), 0},
    {"MixedShortLines", shortLines(300000, 40, true), 0},
    {"MixedLinesOfUpToFiveLetters", shortLines(300000, 5, true), 0},
    {"LinesOfUpToFiveLetters", shortLines(300000, 5, false), 0},
    // A CR LF split across arrivals, a lone CR at the end of every other one.
    {"ShortLinesInArrivalsOfThree", repeated("ab\r\n", 100000), 3},
    {"RandomBytes", randomBytes(300000), 0},
    {"OneByteArrivals", std::string(100000, 'a'), 1},
    {"TwoByteArrivals", repeated("ab", 100000), 2},
    {"OneByteArrivalsOfCr", std::string(100000, '\r'), 1},
};

struct Options {
    bool hideAnsi;
    bool hideCharCodes;
};
const Options kOptions[] = {{false, false}, {true, false}, {false, true}, {true, true}};

std::string describe(const Options &options) {
    return std::string(options.hideAnsi ? "Hide ANSI Codes" : "no ANSI filter") + ", "
        + (options.hideCharCodes ? "Hide Character Codes" : "markers");
}

void arriveAs(const Shape &shape, const Options &options, ReceivingText &receiving) {
    const std::size_t step = shape.arrival == 0 ? shape.bytes.size() : shape.arrival;
    for (std::size_t at = 0; at < shape.bytes.size(); at += step)
        receiving.arrive(shape.bytes.substr(at, step), options.hideAnsi, options.hideCharCodes);
}

class ReceivedTextShapeTest : public testing::TestWithParam<Shape> {};

// Reading the last 100 characters, and 100 anywhere, starts at most one checkpoint span before
// them, under every combination of options; what is read is still exact.
TEST_P(ReceivedTextShapeTest, ReadsWalkAtMostOneCheckpointSpan) {
    const Shape &shape = GetParam();
    for (const Options &options : kOptions) {
        SCOPED_TRACE(describe(options));
        ReceivingText receiving;
        arriveAs(shape, options, receiving);
        ReferenceText reference;
        reference.append(shape.bytes, options.hideAnsi, options.hideCharCodes);
        const std::int64_t length = receiving.model.length();
        std::mt19937 random(5);
        for (int probe = 0; probe < 40; ++probe) {
            const std::int64_t from = probe == 0 ? std::max<std::int64_t>(0, length - 100)
                                                 : static_cast<std::int64_t>(random() % static_cast<unsigned>(length + 1));
            std::string chars;
            std::vector<std::uint8_t> colors;
            receiving.model.read(from, from + 100, chars, probe % 2 == 0 ? &colors : nullptr);
            ASSERT_LE(receiving.model.lastReadWalk(), TrafficText::kCheckpointSpan) << "from " << from;
            if (shape.arrival == 0) { // each small arrival is filtered alone: no whole reference
                ASSERT_EQ(chars, reference.text.substr(static_cast<std::size_t>(from), 100)) << "from " << from;
            }
        }
    }
}

// Received whole, the text, its colours and its lines are what the plain conversion makes.
TEST_P(ReceivedTextShapeTest, ShowsWhatThePlainConversionShows) {
    const Shape &shape = GetParam();
    if (shape.arrival > 0)
        return; // each small arrival is filtered alone: no whole reference
    for (const Options &options : kOptions) {
        SCOPED_TRACE(describe(options));
        ReceivingText receiving;
        arriveAs(shape, options, receiving);
        ReferenceText reference;
        reference.append(shape.bytes, options.hideAnsi, options.hideCharCodes);
        ASSERT_EQ(receiving.text(), reference.text);
        ASSERT_EQ(receiving.runs(), reference.runs());
        const std::vector<std::int64_t> starts = reference.lineStarts();
        ASSERT_EQ(receiving.model.lineCount(), std::ssize(starts));
        ASSERT_EQ(receiving.model.longestLine(), reference.longestLine());
        for (std::size_t line = 0; line < starts.size(); line += 89) {
            ASSERT_EQ(receiving.model.lineStart(static_cast<std::int64_t>(line)), starts[line]) << "line " << line;
            ASSERT_EQ(receiving.model.lineAt(starts[line]), static_cast<std::int64_t>(line)) << "line " << line;
        }
        // Reads that start anywhere, so from checkpoints at every phase of the bytes.
        for (std::int64_t at = 0; at < reference.size(); at += 997) {
            std::string chars;
            std::vector<std::uint8_t> colors;
            receiving.model.read(at, at + 50, chars, &colors);
            const auto from = static_cast<std::size_t>(at);
            ASSERT_EQ(chars, reference.text.substr(from, 50)) << "at " << at;
            ASSERT_EQ(colors, std::vector<std::uint8_t>(reference.colors.begin() + at,
                                                         reference.colors.begin() + std::min(at + 50, reference.size())))
                << "at " << at;
        }
    }
}

// Whatever the bytes and however they come, the model holds about a byte per received byte:
// at most one more for arrivals of one or two bytes, a tenth for large arrivals.
TEST_P(ReceivedTextShapeTest, HoldsItsMemoryBound) {
    const Shape &shape = GetParam();
    const bool small = shape.arrival > 0;
    Shape many = shape;
    if (small) // 200,000 arrivals
        many.bytes = repeated(shape.bytes.substr(0, shape.arrival), 200000 * shape.arrival);
    for (const Options &options : kOptions) {
        SCOPED_TRACE(describe(options));
        ReceivingText receiving;
        arriveAs(many, options, receiving);
        const double received = static_cast<double>(receiving.received.size());
        const double perByte = (received + static_cast<double>(receiving.model.memoryUse())) / received;
        EXPECT_LE(perByte, small ? 2.0 : 1.1);
    }
}

// Everything a reader of the model sees of its text: characters, colours, lines.
void expectSameText(const ReceivingText &sliced, const ReceivingText &whole) {
    const TrafficText &a = sliced.model;
    const TrafficText &b = whole.model;
    ASSERT_EQ(a.length(), b.length());
    ASSERT_EQ(sliced.text(), whole.text());
    ASSERT_EQ(sliced.runs(), whole.runs());
    ASSERT_EQ(a.lineCount(), b.lineCount());
    for (std::int64_t line = 0; line < b.lineCount(); line += 1 + line % 13)
        ASSERT_EQ(a.lineStart(line), b.lineStart(line)) << "line " << line;
    ASSERT_EQ(a.lineStart(b.lineCount() - 1), b.lineStart(b.lineCount() - 1));
    ASSERT_EQ(a.longestLine(), b.longestLine());
    ASSERT_EQ(a.endsAtLineStart(), b.endsAtLineStart());
}

// A piece indexed in slices (of a byte, of a few, of about a checkpoint's span) gives exactly
// the text the one pass gives, under every combination of options, after text that ends with a
// CR or not; and what arrives after it joins it, or not, as it would the one-pass piece.
TEST_P(ReceivedTextShapeTest, SlicedIndexShowsWhatTheOnePassShows) {
    const Shape &shape = GetParam();
    if (shape.arrival > 0)
        return; // a re-render is one piece: the small-arrival shapes have no other bytes
    const std::string bytes = shape.bytes.substr(0, 20000);
    for (const Options &options : kOptions) {
        for (const std::string before : {"", "ab\r"}) {
            for (const std::int64_t slice : {std::int64_t{1}, std::int64_t{7}, std::int64_t{1000},
                                             std::int64_t{5000}}) {
                SCOPED_TRACE(describe(options) + ", slices of " + std::to_string(slice)
                             + (before.empty() ? "" : ", after a CR"));
                const DisplayFilters filters{.hideAnsi = options.hideAnsi,
                                             .hideCharCodes = options.hideCharCodes};
                ReceivingText whole;
                ReceivingText sliced;
                for (ReceivingText *receiving : {&whole, &sliced}) {
                    receiving->received += before + bytes;
                    if (!before.empty())
                        receiving->model.appendReceived(0, std::ssize(before), filters, kText, kMarker);
                }
                const std::int64_t added =
                    whole.model.appendReceived(std::ssize(before), std::ssize(bytes), filters, kText, kMarker);
                std::int64_t slicedAdded = sliced.model.appendBytesInSlices(
                    ByteSource::Received, std::ssize(before), std::ssize(bytes), filters, kText,
                    kMarker, slice);
                while (sliced.model.indexing()) {
                    // Mid-way the text reads as far as it is indexed.
                    ASSERT_LE(sliced.model.length(), whole.model.length());
                    slicedAdded += sliced.model.indexMore(slice);
                }
                ASSERT_EQ(slicedAdded, added);
                ASSERT_NO_FATAL_FAILURE(expectSameText(sliced, whole));
                for (ReceivingText *receiving : {&whole, &sliced})
                    receiving->arrive("z)\x1b[m\r", options.hideAnsi, options.hideCharCodes);
                ASSERT_NO_FATAL_FAILURE(expectSameText(sliced, whole));
            }
        }
    }
}

// Random bytes rich in markers, sequences and line ends, sliced at random sizes.
TEST_P(ReceivedTextRandomTest, SlicedIndexShowsWhatTheOnePassShows) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string bytes = pickBytes(20000);
        const DisplayFilters filters{.hideAnsi = pick(0, 1) == 1, .hideCharCodes = pick(0, 1) == 1};
        ReceivingText whole;
        ReceivingText sliced;
        whole.received += bytes;
        sliced.received += bytes;
        whole.model.appendReceived(0, std::ssize(bytes), filters, kText, kMarker);
        sliced.model.appendBytesInSlices(ByteSource::Received, 0, std::ssize(bytes), filters, kText,
                                         kMarker, pick(1, 3000));
        while (sliced.model.indexing())
            sliced.model.indexMore(pick(1, 3000));
        ASSERT_NO_FATAL_FAILURE(expectSameText(sliced, whole));
    }
}

// What is appended while a piece is still being indexed comes after all of it.
TEST(ReceivedText, AppendingFinishesThePieceBeingSliced) {
    ReceivingText sliced;
    ReceivingText whole;
    const std::string bytes = randomBytes(50000);
    sliced.received += bytes;
    whole.received += bytes;
    whole.model.appendReceived(0, 40000, {}, kText, kMarker);
    whole.model.appendLiteral("stamp", kMarker);
    whole.model.appendReceived(40000, 10000, {}, kText, kMarker);
    sliced.model.appendBytesInSlices(ByteSource::Received, 0, 40000, {}, kText, kMarker, 100);
    ASSERT_TRUE(sliced.model.indexing());
    sliced.model.appendLiteral("stamp", kMarker);
    sliced.model.appendBytesInSlices(ByteSource::Received, 40000, 10000, {}, kText, kMarker, 100);
    while (sliced.model.indexing())
        sliced.model.indexMore(100);
    ASSERT_NO_FATAL_FAILURE(expectSameText(sliced, whole));
    sliced.model.appendBytesInSlices(ByteSource::Received, 0, 100, {}, kText, kMarker, 10);
    sliced.model.clear();
    EXPECT_FALSE(sliced.model.indexing());
    EXPECT_EQ(sliced.model.length(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReceivedTextShapeTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape> &info) { return info.param.name; });

} // namespace
} // namespace quay
