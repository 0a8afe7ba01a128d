// SPDX-License-Identifier: MIT
// Where the traffic model says its markers are: the "CHR(n)" of each byte shown as its marker,
// which its colouring gives the marker colour; text that merely reads like one is none.
#include "core/traffic_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quay {
namespace {

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;
constexpr std::uint8_t kLiteral = 3;

struct Stretch {
    std::int64_t start;
    std::int64_t length;
    bool operator==(const Stretch &) const = default;
};
using Stretches = std::vector<Stretch>;

void PrintTo(const Stretch &stretch, std::ostream *out) {
    *out << "{" << stretch.start << ", " << stretch.length << "}";
}

Stretches markersOf(const TrafficText &model, std::int64_t from, std::int64_t to) {
    Stretches markers;
    model.forEachMarker(from, to, [&](std::int64_t start, std::int64_t length) {
        markers.push_back({start, length});
    });
    return markers;
}

struct MarkerCase {
    const char *name;
    std::string bytes;
    DisplayFilters filters;
    Stretches markers;
};

void PrintTo(const MarkerCase &value, std::ostream *out) { *out << value.name; }

class TrafficTextMarkerTest : public testing::TestWithParam<MarkerCase> {};

// The text and the markers in one colour: the markers are found from the bytes, not by colour.
TEST_P(TrafficTextMarkerTest, FindsTheMarkersItsBytesShowAs) {
    const MarkerCase &c = GetParam();
    TrafficText model;
    ByteStore received;
    received += c.bytes;
    model.setReceivedBytes(&received);
    model.appendReceived(0, static_cast<std::int64_t>(c.bytes.size()), c.filters, kText, kText);
    EXPECT_EQ(markersOf(model, 0, model.length()), c.markers);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, TrafficTextMarkerTest,
    testing::Values(
        MarkerCase{"AByte", "ab\x01", {}, {{2, 6}}},
        MarkerCase{"TouchingMarkers", "\r\n", {}, {{0, 7}, {7, 7}}}, // CHR(13)CHR(10) CR LF
        MarkerCase{"APeersTextIsNone", "CHR(x) y CHR(13)", {}, {}},
        MarkerCase{"APeersOpenBeforeAMarker", std::string("CHR(\x01", 5), {}, {{4, 6}}},
        MarkerCase{"APeersTextBesideARealOne", "lit CHR(13) real\r", {}, {{16, 7}}},
        MarkerCase{"HideCharacterCodes", "CHR(13)\x01", {.hideCharCodes = true}, {}},
        MarkerCase{"AroundARemovedSequence", "CH\x1b[1mR(\x01", {.hideAnsi = true}, {{4, 6}}},
        MarkerCase{"AnEscapeLeftShown", "\x1b[1", {.hideAnsi = true}, {{0, 7}}}),
    [](const testing::TestParamInfo<MarkerCase> &info) { return info.param.name; });

// Text that reads like one marker over far more than a checkpoint's span, between real ones:
// asked for from anywhere, only the real markers are markers, clipped to the range.
TEST(TrafficTextMarkers, ALongTextBetweenMarkersIsNone) {
    const std::string bytes = "x\x01" "CHR(" + std::string(30000, 'y') + ")\x02";
    TrafficText model;
    ByteStore received;
    received += bytes;
    model.setReceivedBytes(&received);
    model.appendReceived(0, static_cast<std::int64_t>(bytes.size()), {}, kText, kMarker);
    const Stretch first{1, 6}, last{30012, 6};
    EXPECT_EQ(markersOf(model, 0, model.length()), (Stretches{first, last}));
    EXPECT_EQ(markersOf(model, 20000, 20010), Stretches{});
    EXPECT_EQ(markersOf(model, 3, 30015), (Stretches{{3, 4}, {30012, 3}}));
}

TEST(TrafficTextMarkers, TextOfItsOwnHasNone) {
    TrafficText model;
    model.appendLiteral("[12:00:00] CHR(13)", kMarker);
    EXPECT_EQ(markersOf(model, 0, model.length()), Stretches{});
}

// Random pieces, some far longer than a checkpoint's span, under random filters, with literal
// text between them: the markers are the stretches of the marker colour, each ending at its
// ")"; those of any range are the whole text's, clipped to it.
TEST(TrafficTextMarkers, AreTheMarkerColouredStretchesInAnyRange) {
    std::mt19937 random(20240229u);
    const auto pick = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    static const std::vector<std::string> words = {
        "CHR(", ")", "CHR(65)", "C", "CH", "CHR", "(", "x", " ", "\r", "\n", "\x01", "\xff",
        "\x1b[1m", "\x1b", "[", "m"};
    ByteStore received;
    TrafficText model;
    model.setReceivedBytes(&received);
    for (int piece = 0; piece < 60; ++piece) {
        std::string bytes;
        const std::int64_t length = pick(0, 4) == 0 ? pick(6000, 14000) : pick(1, 60);
        while (static_cast<std::int64_t>(bytes.size()) < length)
            bytes += words[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(words.size()) - 1))];
        if (pick(0, 5) == 0) {
            model.appendLiteral(bytes, kLiteral);
            continue;
        }
        const auto start = static_cast<std::int64_t>(received.size());
        received += bytes;
        model.appendReceived(start, static_cast<std::int64_t>(bytes.size()),
                             {.hideAnsi = pick(0, 1) == 1, .hideCharCodes = pick(0, 3) == 0},
                             kText, kMarker);
    }

    std::string chars;
    std::vector<std::uint8_t> colors;
    model.read(0, model.length(), chars, &colors);
    Stretches expected;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const bool continues = i > 0 && colors[i - 1] == kMarker && chars[i - 1] != ')';
        if (colors[i] != kMarker)
            continue;
        if (continues)
            ++expected.back().length;
        else
            expected.push_back({static_cast<std::int64_t>(i), 1});
    }
    ASSERT_GT(expected.size(), 100u);
    ASSERT_EQ(markersOf(model, 0, model.length()), expected);

    for (int probe = 0; probe < 300; ++probe) {
        const std::int64_t from = pick(0, model.length());
        const std::int64_t to = std::min(model.length(), from + pick(0, 9000));
        Stretches clipped;
        for (const Stretch &marker : expected) {
            const std::int64_t start = std::max(from, marker.start);
            const std::int64_t end = std::min(to, marker.start + marker.length);
            if (start < end)
                clipped.push_back({start, end - start});
        }
        ASSERT_EQ(markersOf(model, from, to), clipped) << "from " << from << " to " << to;
    }
}

} // namespace
} // namespace quay
