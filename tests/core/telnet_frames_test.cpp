// SPDX-License-Identifier: MIT
// Telnet commands under Hide Character Codes: each is hidden by its own length, and one split
// across two arrivals is the same command, as the arrivals come and when everything is shown
// anew (as one piece, or piece by piece with time stamps between). Under Show Telnet Commands
// each shows as one marker naming it, framed the same way.
#include "core/tags.h"
#include "core/traffic_text.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <random>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quay {
namespace {

using test::bytesOf;

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;
constexpr DisplayFilters kHideCharCodes{.hideCharCodes = true};
constexpr DisplayFilters kHideBoth{.hideAnsi = true, .hideCharCodes = true};
constexpr DisplayFilters kShowTelnet{.showTelnet = true};
constexpr DisplayFilters kShowTelnetHideAnsi{.hideAnsi = true, .showTelnet = true};

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
              NOP = 241, SE = 240;
constexpr int ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, IS = 0;

// The received bytes and the model over them, as the window holds them.
struct Shown {
    ByteStore received;
    TrafficText model;
    explicit Shown(const std::string &bytes) {
        received += bytes;
        model.setReceivedBytes(&received);
    }
    void arrive(std::size_t from, std::size_t to, DisplayFilters filters) {
        model.appendReceived(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to - from),
                             filters, kText, kMarker);
    }
    std::string text() const {
        std::string chars;
        model.read(0, model.length(), chars);
        return chars;
    }
    // The text of each marker, as the view's copy and its words see them.
    std::vector<std::string> markers() const {
        std::vector<std::string> texts;
        model.forEachMarker(0, model.length(), [&](std::int64_t start, std::int64_t length) {
            std::string chars;
            model.read(start, start + length, chars);
            texts.push_back(chars);
        });
        return texts;
    }
};

struct StreamCase {
    const char *name;
    std::string bytes;
    std::string hidden; // what Hide Character Codes shows
};

void PrintTo(const StreamCase &stream, std::ostream *out) { *out << stream.name; }

std::string text(std::initializer_list<int> bytes) { return bytesOf(bytes); }

const StreamCase kStreams[] = {
    {"TwoByteCommandsAndAnEscapedByte",
     text({'A', IAC, SE, 'B', 'C', 'D', IAC, NOP, 'E', 'F', 'G', IAC, IAC, 'H', 'I', 'J', IAC, GA,
           'K', 'L', 'M', '\r', '\n'}),
     "ABCDEFGHIJKLM\r\n"},
    // What a telnet client sends as it logs in: its options, the window size and the terminal
    // type in subnegotiations (the width 80 is a "P"), then the name typed.
    {"LoginOfATelnetClient",
     text({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, DO, SGA, IAC, WONT, ECHO, IAC, SB, NAWS, 0, 80,
           0, 24, IAC, SE, IAC, SB, TTYPE, IS, 'X', 'T', 'E', 'R', 'M', IAC, SE})
         + "guest\r\n",
     "guest\r\n"},
    // A width of 255 is sent as IAC IAC inside the subnegotiation.
    {"EscapedByteInASubnegotiation",
     text({'o', IAC, SB, NAWS, 0, IAC, IAC, 0, 24, IAC, SE, 'k'}), "ok"},
    // An IAC before anything but SE ends a subnegotiation left open and starts a command.
    {"SubnegotiationEndedByACommand", text({'a', IAC, SB, TTYPE, 'x', IAC, DONT, ECHO, 'b'}), "ab"},
    {"CommandsAmongControlBytes", text({'x', IAC, DO, ECHO, 1, 'y', 128, 'z', IAC, WONT, SGA}), "xyz"},
};

class TelnetFramesTest : public testing::TestWithParam<StreamCase> {};

TEST_P(TelnetFramesTest, AStreamInOneArrivalHidesEachCommandByItsLength) {
    const StreamCase &stream = GetParam();
    Shown shown(stream.bytes);
    shown.arrive(0, stream.bytes.size(), kHideCharCodes);
    EXPECT_EQ(shown.text(), stream.hidden);
}

TEST_P(TelnetFramesTest, ACommandSplitAcrossTwoArrivalsIsOneCommand) {
    const StreamCase &stream = GetParam();
    for (const DisplayFilters filters : {kHideCharCodes, kHideBoth}) {
        for (std::size_t split = 1; split < stream.bytes.size(); ++split) {
            SCOPED_TRACE(testing::Message() << "split at " << split << ", Hide ANSI Codes "
                                            << filters.hideAnsi);
            Shown live(stream.bytes);
            live.arrive(0, split, filters);
            live.arrive(split, stream.bytes.size(), filters);
            EXPECT_EQ(live.text(), stream.hidden);
        }
    }
}

// Shown anew with time stamps, each arrival is a piece of its own after a stamp: a command goes on
// past the stamp into the next arrival's bytes.
TEST_P(TelnetFramesTest, ACommandGoesOnPastATimeStamp) {
    const StreamCase &stream = GetParam();
    for (std::size_t split = 1; split < stream.bytes.size(); ++split) {
        SCOPED_TRACE(split);
        Shown stamped(stream.bytes);
        stamped.model.appendLiteral("[1] ", kMarker);
        stamped.arrive(0, split, kHideCharCodes);
        stamped.model.appendLiteral("[2] ", kMarker);
        stamped.arrive(split, stream.bytes.size(), kHideCharCodes);
        std::string text = stamped.text();
        const std::size_t second = text.find("[2] ");
        ASSERT_TRUE(text.starts_with("[1] ") && second != std::string::npos);
        text.erase(second, 4);
        EXPECT_EQ(text.substr(4), stream.hidden);
    }
}

// A View switch indexes the whole buffer in slices: a slice may end inside a command.
TEST_P(TelnetFramesTest, IndexingInSlicesFramesAsOnePass) {
    const StreamCase &stream = GetParam();
    for (std::int64_t slice = 1; slice <= 5; ++slice) {
        Shown sliced(stream.bytes);
        sliced.model.appendBytesInSlices(ByteSource::Received, 0,
                                         static_cast<std::int64_t>(stream.bytes.size()),
                                         kHideCharCodes, kText, kMarker, slice);
        while (sliced.model.indexing())
            sliced.model.indexMore(slice);
        EXPECT_EQ(sliced.text(), stream.hidden) << "slices of " << slice;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, TelnetFramesTest, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase> &info) { return info.param.name; });

// A subnegotiation longer than a checkpoint span, split into many arrivals: reads that start at
// a checkpoint inside it know it is under way.
TEST(TelnetFrames, ALongSubnegotiationIsHiddenWholeWhereverAReadStarts) {
    const std::string body(3 * TrafficText::kCheckpointSpan, 'x');
    const std::string bytes = "head" + text({IAC, SB, TTYPE}) + body + text({IAC, SE}) + "tail\r\n";
    Shown shown(bytes);
    for (std::size_t from = 0; from < bytes.size(); from += 999)
        shown.arrive(from, std::min(bytes.size(), from + 999), kHideCharCodes);
    EXPECT_EQ(shown.text(), "headtail\r\n");
    std::string end;
    shown.model.read(shown.model.length() - 6, shown.model.length(), end);
    EXPECT_EQ(end, "tail\r\n");
    EXPECT_EQ(shown.model.lineCount(), 2);
}

// The framing goes on from the last piece of the same source: a sent command does not take the
// received bytes between its two halves, nor they it.
TEST(TelnetFrames, EachSourceFramesItsOwnCommands) {
    ByteStore received, sent;
    received += "ab";
    sent += text({IAC, DO}) + text({ECHO}) + "c";
    TrafficText model;
    model.setReceivedBytes(&received);
    model.setSentBytes(&sent);
    model.appendBytes(ByteSource::Sent, 0, 2, kHideCharCodes, kText, kMarker);
    model.appendBytes(ByteSource::Received, 0, 2, kHideCharCodes, kText, kMarker);
    model.appendBytes(ByteSource::Sent, 2, 2, kHideCharCodes, kText, kMarker);
    std::string chars;
    model.read(0, model.length(), chars);
    EXPECT_EQ(chars, "abc");
}

// Without Hide Character Codes every byte shows as itself or its marker, as before.
TEST(TelnetFrames, WithoutHideCharacterCodesEveryByteShows) {
    const std::string bytes = text({'A', IAC, SE, 'B', IAC, IAC});
    Shown shown(bytes);
    shown.arrive(0, 2, {});
    shown.arrive(2, bytes.size(), {});
    EXPECT_EQ(shown.text(), "ACHR(255)CHR(240)BCHR(255)CHR(255)");
}

struct NamedCase {
    const char *name;
    std::string bytes;
    std::string shown;                // under Show Telnet Commands
    std::vector<std::string> markers; // its markers, in order
};

void PrintTo(const NamedCase &named, std::ostream *out) { *out << named.name; }

const NamedCase kNamed[] = {
    {"Do", text({IAC, DO, TTYPE}), "IAC DO TERMINAL-TYPE", {"IAC DO TERMINAL-TYPE"}},
    {"WillAmongText", "a" + text({IAC, WILL, ECHO}) + "b", "aIAC WILL ECHOb", {"IAC WILL ECHO"}},
    {"SubnegotiationSend", text({IAC, SB, TTYPE, 1, IAC, SE}), "IAC SB TERMINAL-TYPE SEND IAC SE",
     {"IAC SB TERMINAL-TYPE SEND IAC SE"}},
    {"SubnegotiationText", text({IAC, SB, TTYPE, IS, 'X', 'T', 'E', 'R', 'M', IAC, SE}),
     "IAC SB TERMINAL-TYPE IS XTERM IAC SE", {"IAC SB TERMINAL-TYPE IS XTERM IAC SE"}},
    // The window size is numbers, an 80 no "P"; a width of 255 goes as IAC IAC.
    {"SubnegotiationNumbers", text({IAC, SB, NAWS, 0, 80, 0, IAC, IAC, IAC, SE}),
     "IAC SB NAWS 0 80 0 IAC IAC IAC SE", {"IAC SB NAWS 0 80 0 IAC IAC IAC SE"}},
    {"TwoByteCommandsTouching", text({IAC, NOP, IAC, GA}), "IAC NOPIAC GA", {"IAC NOP", "IAC GA"}},
    {"DataByte255", text({'x', IAC, IAC, 'y'}), "xIAC IACy", {"IAC IAC"}},
    {"OptionsByNumberAndExopl", text({IAC, DONT, 200, IAC, WONT, 255}), "IAC DONT 200IAC WONT EXOPL",
     {"IAC DONT 200", "IAC WONT EXOPL"}},
    // A line feed that is a command's option ends no line; one after it does.
    {"LineFeedAsAnOption", text({IAC, DO, '\n', '\n'}), "IAC DO NAOCRDCHR(10)\r\n",
     {"IAC DO NAOCRD", "CHR(10)"}},
    {"CommandsAmongData",
     text({'A', IAC, SE, 'B', IAC, NOP, 'E', IAC, IAC, 'H', IAC, GA, 'K', '\r', '\n'}),
     "AIAC SEBIAC NOPEIAC IACHIAC GAKCHR(13)CHR(10)\r\n",
     {"IAC SE", "IAC NOP", "IAC IAC", "IAC GA", "CHR(13)", "CHR(10)"}},
};

class TelnetNamesTest : public testing::TestWithParam<NamedCase> {};

TEST_P(TelnetNamesTest, EachCommandIsOneMarkerNamingIt) {
    const NamedCase &named = GetParam();
    for (const DisplayFilters filters : {kShowTelnet, kShowTelnetHideAnsi}) {
        SCOPED_TRACE(testing::Message() << "Hide ANSI Codes " << filters.hideAnsi);
        Shown shown(named.bytes);
        shown.arrive(0, named.bytes.size(), filters);
        EXPECT_EQ(shown.text(), named.shown);
        EXPECT_EQ(shown.markers(), named.markers);
        // The characters in the marker colour are those of the markers.
        std::vector<std::uint8_t> colors;
        std::string chars, markerColored, markers;
        shown.model.read(0, shown.model.length(), chars, &colors);
        for (std::size_t i = 0; i < chars.size(); ++i)
            if (colors[i] == kMarker)
                markerColored += chars[i];
        for (const std::string &marker : named.markers)
            markers += marker;
        EXPECT_EQ(markerColored, markers);
    }
}

TEST_P(TelnetNamesTest, ACommandSplitAcrossTwoArrivalsIsOneMarker) {
    const NamedCase &named = GetParam();
    for (std::size_t split = 1; split < named.bytes.size(); ++split) {
        SCOPED_TRACE(split);
        Shown live(named.bytes);
        live.arrive(0, split, kShowTelnet);
        live.arrive(split, named.bytes.size(), kShowTelnet);
        EXPECT_EQ(live.text(), named.shown);
        EXPECT_EQ(live.markers(), named.markers);
    }
}

// Reads that start inside a marker, as a repaint of a part of a line does.
TEST_P(TelnetNamesTest, AReadFromAnyPositionGivesTheSameCharacters) {
    const NamedCase &named = GetParam();
    Shown shown(named.bytes);
    shown.arrive(0, named.bytes.size(), kShowTelnet);
    for (std::int64_t from = 0; from < shown.model.length(); ++from) {
        std::string chars;
        shown.model.read(from, shown.model.length(), chars);
        EXPECT_EQ(chars, named.shown.substr(static_cast<std::size_t>(from))) << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, TelnetNamesTest, testing::ValuesIn(kNamed),
                         [](const testing::TestParamInfo<NamedCase> &info) { return info.param.name; });

// Copy as Tags of a marker gives the bytes it names, and no more.
TEST(TelnetNames, AMarkerStandsForTheBytesOfItsCommand) {
    const std::string bytes = "ab" + text({IAC, DO, TTYPE}) + "c";
    Shown shown(bytes);
    shown.arrive(0, bytes.size(), kShowTelnet);
    const std::string marker = "IAC DO TERMINAL-TYPE";
    ASSERT_EQ(shown.text(), "ab" + marker + "c");
    const auto end = static_cast<std::int64_t>(2 + marker.size());
    EXPECT_EQ(shown.model.sourceRanges(2, end),
              (std::vector<SourceRange>{{ByteSource::Received, 2, 5}}));
    EXPECT_EQ(shown.model.sourceRanges(5, end), (std::vector<SourceRange>{{ByteSource::Received, 3, 5}}));
}

// Copy as Tags of bytes shown under Show Telnet Commands: a command's bytes as its marker names
// them, the data around them as ever, and expanded again they are the very bytes.
TEST(TelnetNames, CommandsBecomeTheTagsTheirMarkersName) {
    struct Case {
        std::string bytes;
        std::string tags;
    };
    const Case cases[] = {
        {text({IAC, DO, TTYPE}), "<IAC><DO><CHR(24)>"},
        {text({'a', IAC, WILL, ECHO, 0xe9}), "a<IAC><WILL><CHR(1)>\xe9"},
        {text({IAC, SB, TTYPE, IS, 'X', '<', 'T', IAC, SE, 24}),
         "<IAC><SB><CHR(24)><CHR(0)>X<CHR(60)>T<IAC><SE><CAN>"},
        {text({IAC, IAC, 0xfd}), "<IAC><IAC>\xfd"},
    };
    for (const Case &c : cases) {
        TelnetFrame frame = TelnetFrame::Data;
        EXPECT_EQ(bytesAsTags(c.bytes, "", frame), c.tags);
        frame = TelnetFrame::Data;
        EXPECT_EQ(tagTextLength(c.bytes, "", frame), c.tags.size());
        EXPECT_EQ(expandSpecialChars(c.tags), c.bytes);
    }
}

// A long run of commands passes many checkpoints: lines, positions and reads stay exact.
TEST(TelnetNames, LongRunsOfCommandsKeepExactPositions) {
    const std::string names[] = {"TRANSMIT-BINARY", "ECHO", "RECONNECTION", "SUPPRESS-GO-AHEAD"};
    std::string bytes, expected;
    for (int i = 0; i < 3000; ++i) {
        bytes += text({IAC, WILL, i % 4}) + "\n";
        expected += "IAC WILL " + names[i % 4] + "CHR(10)\r\n";
    }
    Shown shown(bytes);
    for (std::size_t from = 0; from < bytes.size(); from += 777)
        shown.arrive(from, std::min(bytes.size(), from + 777), kShowTelnet);
    ASSERT_EQ(shown.model.length(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(shown.text(), expected);
    EXPECT_EQ(shown.model.lineCount(), 3001);
    const std::int64_t line = 2345;
    const std::int64_t start = shown.model.lineStart(line);
    EXPECT_EQ(shown.model.lineAt(start), line);
    std::string chars;
    shown.model.read(start, start + 9, chars);
    EXPECT_EQ(chars, "IAC WILL ");
}

// Random streams rich in telnet bytes, past many checkpoints: the index pass, the reads from
// any position, the bulk reads, the line index and the bytes behind characters agree, and the
// same bytes in many arrivals show what they show in one.
TEST(TelnetNames, EveryWayOfReadingAgreesOnRandomStreams) {
    std::mt19937 random(5);
    const int pieces[] = {IAC, IAC, IAC, SB, SE, DO, WILL, NOP, TTYPE, NAWS, IS, 1, '\n', '\r',
                          'a', 'Z', 27, '[', 'm', 0};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        while (bytes.size() < 3 * TrafficText::kCheckpointSpan)
            bytes += random() % 3 == 0 ? static_cast<char>(random())
                                       : static_cast<char>(pieces[random() % std::size(pieces)]);
        const DisplayFilters filters = round % 2 == 0 ? kShowTelnet : kShowTelnetHideAnsi;
        Shown whole(bytes);
        whole.arrive(0, bytes.size(), filters);
        const std::string text = whole.text();
        ASSERT_EQ(static_cast<std::int64_t>(text.size()), whole.model.length());
        std::string bulk;
        whole.model.readInPieces(0, whole.model.length(), [&](std::string_view piece) {
            bulk.append(piece);
            return true;
        });
        EXPECT_EQ(bulk, text);
        if (!filters.hideAnsi) {
            Shown split(bytes);
            for (std::size_t from = 0; from < bytes.size();) {
                const std::size_t to = std::min(bytes.size(), from + 1 + random() % 40);
                split.arrive(from, to, filters);
                from = to;
            }
            EXPECT_EQ(split.text(), text);
        }
        std::int64_t lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool ends = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
            if (i % 97 == 0) {
                std::string chars;
                whole.model.read(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i) + 50, chars);
                ASSERT_EQ(chars, text.substr(i, 50)) << i;
                EXPECT_EQ(whole.model.lineAt(static_cast<std::int64_t>(i)), lines - 1) << i;
                const std::vector<SourceRange> behind =
                    whole.model.sourceRanges(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i) + 1);
                ASSERT_EQ(behind.size(), 1u) << i;
                EXPECT_LT(behind.front().from, behind.front().to);
            }
            if (ends) {
                ++lines;
                EXPECT_EQ(whole.model.lineStart(lines - 1), static_cast<std::int64_t>(i) + 1) << i;
            }
        }
        EXPECT_EQ(whole.model.lineCount(), lines);
    }
}

} // namespace
} // namespace quay
