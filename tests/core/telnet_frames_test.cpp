// SPDX-License-Identifier: MIT
// Telnet commands under Hide Character Codes: each is hidden by its own length, and one split
// across two arrivals is the same command, as the arrivals come and when everything is shown
// anew (as one piece, or piece by piece with time stamps between).
#include "core/traffic_text.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace quay {
namespace {

using test::bytesOf;

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;
constexpr DisplayFilters kHideCharCodes{.hideCharCodes = true};
constexpr DisplayFilters kHideBoth{.hideAnsi = true, .hideCharCodes = true};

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

} // namespace
} // namespace quay
