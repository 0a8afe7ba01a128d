// SPDX-License-Identifier: MIT
#pragma once

// What the traffic model shows of some bytes, and the same worked out the plain way with the
// references of tests/reference/, each character with the byte it is made from.
#include "core/traffic_text.h"
#include "fuzz_check.h"
#include "reference/display_text.h"
#include "reference/filters.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quay::fuzz {

inline constexpr std::uint8_t kTextColor = 1;
inline constexpr std::uint8_t kMarkerColor = 2;

// Received bytes shown by the traffic model as the window shows them: as arrivals cut at the
// given offsets (ascending), each shown with the filters; each indexed in slices of sliceBytes
// when that is above 0, as a View switch indexes it.
class ShownBytes {
public:
    ShownBytes(std::string bytes, const std::vector<std::size_t> &cuts, DisplayFilters filters,
               std::int64_t sliceBytes = 0)
    {
        bytes_ += bytes;
        model_.setReceivedBytes(&bytes_);
        std::size_t from = 0;
        std::vector<std::size_t> ends = cuts;
        ends.push_back(bytes_.size());
        for (std::size_t end : ends) {
            end = std::clamp(end, from, bytes_.size());
            if (end == from)
                continue;
            const auto start = static_cast<std::int64_t>(from);
            const auto length = static_cast<std::int64_t>(end - from);
            model_.appendBytesInSlices(ByteSource::Received, start, length, filters, kTextColor,
                                       kMarkerColor, sliceBytes > 0 ? sliceBytes : length);
            while (model_.indexing())
                model_.indexMore(sliceBytes);
            from = end;
        }
    }
    ShownBytes(const ShownBytes &) = delete;
    ShownBytes &operator=(const ShownBytes &) = delete;

    const TrafficText &model() const { return model_; }

    std::string text() const {
        std::string whole;
        model_.readInPieces(0, model_.length(), [&](std::string_view piece) {
            whole.append(piece);
            return true;
        });
        return whole;
    }

    std::vector<std::uint8_t> colors() const {
        std::vector<std::uint8_t> colors;
        std::int64_t next = 0;
        model_.forEachRun(0, model_.length(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
            FUZZ_CHECK(start == next && count > 0, "colour runs leave a gap");
            colors.insert(colors.end(), static_cast<std::size_t>(count), color);
            next = start + count;
        });
        return colors;
    }

private:
    ByteStore bytes_; // the model reads them where they are: this object never moves
    TrafficText model_;
};

// The plain form of the same: the text, its colours, and for each character the offset of the
// byte it is made from.
struct ReferenceShown {
    std::string text;
    std::vector<std::uint8_t> colors;
    std::vector<std::size_t> owners;
    std::string unfinishedCommand; // a telnet command that goes on in the next arrival
};

// Offsets of the bytes Hide ANSI Codes keeps, by the steps the filter is written in.
inline std::vector<std::size_t> keptByAnsiFilter(std::string_view bytes) {
    std::vector<std::size_t> kept;
    std::size_t start = 0;
    while (true) {
        const std::size_t escape = bytes.find("\x1b[", start);
        if (escape == std::string_view::npos)
            break;
        std::size_t letter = escape + 2;
        while (letter < bytes.size() && !isAsciiLetter(bytes[letter]))
            ++letter;
        if (letter >= bytes.size())
            break;
        for (std::size_t i = start; i < escape; ++i)
            kept.push_back(i);
        start = letter + 1;
    }
    for (std::size_t i = start; i < bytes.size(); ++i)
        kept.push_back(i);
    return kept;
}

// One arrival [from, from + count) of bytes, appended to shown.
inline void appendReference(const std::string &bytes, std::size_t from, std::size_t count,
                            DisplayFilters filters, ReferenceShown &shown) {
    const std::string arrival = bytes.substr(from, count);
    std::vector<std::size_t> kept;
    if (filters.hideAnsi) {
        kept = keptByAnsiFilter(arrival);
    } else {
        for (std::size_t i = 0; i < arrival.size(); ++i)
            kept.push_back(i);
    }
    std::string source;
    for (std::size_t i : kept)
        source += arrival[i];
    FUZZ_CHECK(!filters.hideAnsi || source == stripAnsiCodes(arrival),
               "the two plain forms of Hide ANSI Codes differ");

    if (filters.hideCharCodes) {
        const std::vector<bool> keptBytes = keptByLowChars(source, shown.unfinishedCommand);
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (keptBytes[i]) {
                shown.text += source[i];
                shown.owners.push_back(from + kept[i]);
            }
        }
        shown.colors.resize(shown.text.size(), kTextColor);
        return;
    }
    // Without Hide Character Codes no telnet command is under way. A byte shown as its marker
    // colours the marker's own characters ("CHR(n)", not the CR LF after a line feed's); text
    // that only spells a marker is text.
    shown.unfinishedCommand.clear();
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::string converted = convertData(source.substr(i, 1));
        const std::size_t markerEnd =
            converted.starts_with("CHR(") ? converted.find(')') + 1 : std::size_t{0};
        shown.text += converted;
        shown.owners.insert(shown.owners.end(), converted.size(), from + kept[i]);
        shown.colors.insert(shown.colors.end(), markerEnd, kMarkerColor);
        shown.colors.insert(shown.colors.end(), converted.size() - markerEnd, kTextColor);
    }
}

// The arrivals as ShownBytes cuts them.
inline ReferenceShown referenceShown(const std::string &bytes, const std::vector<std::size_t> &cuts,
                                     DisplayFilters filters) {
    ReferenceShown shown;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t end : ends) {
        end = std::clamp(end, from, bytes.size());
        if (end > from)
            appendReference(bytes, from, end - from, filters, shown);
        from = end;
    }
    return shown;
}

// The model's bytes behind the characters [from, to) against the plain rule: each character
// stands for the byte it is made from, bytes a filter hid go with the character after them, and
// those after the last character with a range that reaches the end of the text.
inline void checkSourceRange(const ShownBytes &shown, const ReferenceShown &reference,
                             std::size_t byteCount, std::size_t from, std::size_t to) {
    const std::size_t length = reference.text.size();
    if (from >= to || to > length)
        return;
    const std::vector<std::size_t> &owners = reference.owners;
    const std::size_t rawFrom = from == 0                            ? 0
                                : owners[from - 1] == owners[from] ? owners[from]
                                                                   : owners[from - 1] + 1;
    const std::size_t rawTo = to == length ? byteCount : owners[to - 1] + 1;
    const std::vector<SourceRange> expected{
        {ByteSource::Received, static_cast<std::int64_t>(rawFrom), static_cast<std::int64_t>(rawTo)}};
    FUZZ_CHECK(shown.model().sourceRanges(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to))
                   == expected,
               "the bytes behind a selection differ from the characters' own bytes");
}

// The model against the plain form: text, colours, line starts, and the bytes behind every
// character and behind ranges picked by the selector.
inline void checkShown(const ShownBytes &shown, const ReferenceShown &reference, std::size_t byteCount,
                       unsigned selector) {
    FUZZ_CHECK(shown.model().length() == static_cast<std::int64_t>(reference.text.size()),
               "the model's length differs from the plain conversion");
    FUZZ_CHECK(shown.text() == reference.text, "the model's text differs from the plain conversion");
    FUZZ_CHECK(shown.colors() == reference.colors, "the model's colours differ from the plain colouring");

    std::vector<std::int64_t> starts{0};
    const std::string &text = reference.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts.push_back(static_cast<std::int64_t>(i + 1));
    }
    FUZZ_CHECK(shown.model().lineCount() == static_cast<std::int64_t>(starts.size()), "line count differs");
    for (std::size_t line = 0; line < starts.size(); line += 1 + starts.size() / 64)
        FUZZ_CHECK(shown.model().lineStart(static_cast<std::int64_t>(line)) == starts[line],
                   "a line starts elsewhere");

    // Reads with colours, as the view paints: each starts from a checkpoint before it. The last
    // characters are what a view that follows the arrivals paints.
    const std::size_t length = text.size();
    std::vector<std::size_t> reads{length - std::min<std::size_t>(length, 64)};
    for (std::size_t at = selector % 97; at < length; at += 1 + length / 16)
        reads.push_back(at);
    for (const std::size_t at : reads) {
        std::string chars;
        std::vector<std::uint8_t> colors;
        shown.model().read(static_cast<std::int64_t>(at), static_cast<std::int64_t>(at + 64), chars, &colors);
        FUZZ_CHECK(chars == text.substr(at, 64), "a read's text differs from the plain conversion");
        FUZZ_CHECK(std::equal(colors.begin(), colors.end(), reference.colors.begin() + static_cast<std::ptrdiff_t>(at))
                       && colors.size() == chars.size(),
                   "a read's colours differ from the plain colouring");
    }

    const std::size_t step = 1 + length / 16;
    for (std::size_t at = 0; at < length; at += step)
        checkSourceRange(shown, reference, byteCount, at, at + 1);
    for (unsigned i = 0; i < 4 && length > 0; ++i) {
        const std::size_t a = (selector * 2654435761u + i * 40503u) % (length + 1);
        const std::size_t b = (selector * 97u + i * 7919u + a) % (length + 1);
        checkSourceRange(shown, reference, byteCount, std::min(a, b), std::max(a, b));
    }
    checkSourceRange(shown, reference, byteCount, 0, length);
}

} // namespace quay::fuzz
