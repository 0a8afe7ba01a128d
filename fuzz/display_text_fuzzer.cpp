// SPDX-License-Identifier: MIT
// Display conversion of received bytes and the marker scan that colours it.
#include "core/display_text.h"
#include "fuzz_check.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quay::MarkerRange;
using quay::fuzz::asText;
using quay::fuzz::isAsciiDigit;

constexpr std::string_view kMarkerOpen = "CHR(";
constexpr std::string_view kLineFeedMarker = "CHR(10)";

bool isPrintable(unsigned char code) { return code >= 32 && code <= 126; }

std::size_t ConvertedLength(unsigned char code) {
    if (isPrintable(code))
        return 1;
    const std::size_t digits = code >= 100 ? 3 : code >= 10 ? 2 : 1;
    return kMarkerOpen.size() + digits + 1 + (code == 10 ? 2 : 0);
}

// The code of a marker written the way the conversion writes it at the start of text, with its
// length (the line break after CHR(10) included).
std::optional<std::pair<unsigned char, std::size_t>> readMarker(std::string_view text) {
    if (!text.starts_with(kMarkerOpen))
        return std::nullopt;
    std::size_t at = kMarkerOpen.size();
    unsigned code = 0;
    const std::size_t digitsStart = at;
    while (at < text.size() && isAsciiDigit(text[at]) && at - digitsStart < 3) {
        code = code * 10 + static_cast<unsigned>(text[at] - '0');
        ++at;
    }
    const std::size_t digits = at - digitsStart;
    if (digits == 0 || (digits > 1 && text[digitsStart] == '0') || code > 255 ||
        isPrintable(static_cast<unsigned char>(code)))
        return std::nullopt;
    if (at >= text.size() || text[at] != ')')
        return std::nullopt;
    ++at;
    if (code == 10) {
        if (text.substr(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
    }
    return std::make_pair(static_cast<unsigned char>(code), at);
}

// Reads display text back into bytes. The conversion is not one-to-one: the peer may send the
// characters "CHR(1)" themselves, which read back as the byte 1; so the result is some input that
// converts to the same text, and the input itself when it held no "CHR(".
std::optional<std::string> decode(std::string_view display) {
    std::string bytes;
    std::size_t at = 0;
    while (at < display.size()) {
        if (const auto marker = readMarker(display.substr(at))) {
            bytes += static_cast<char>(marker->first);
            at += marker->second;
        } else if (isPrintable(static_cast<unsigned char>(display[at]))) {
            bytes += display[at++];
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::vector<MarkerRange> visitRanges(const char *piece, std::size_t length) {
    std::vector<MarkerRange> ranges;
    quay::forEachMarkerRange(piece, length,
                             [&ranges](MarkerRange range) { ranges.push_back(range); });
    return ranges;
}

bool sameRanges(const std::vector<MarkerRange> &a, const std::vector<MarkerRange> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].offset != b[i].offset || a[i].length != b[i].length)
            return false;
    }
    return true;
}

// Checks the scan of any text. The piece is copied to a buffer of exactly its size, so that a read
// past its end is caught by the address sanitizer.
std::vector<MarkerRange> checkScan(std::string_view text) {
    const std::unique_ptr<char[]> piece(new char[text.size()]);
    text.copy(piece.get(), text.size());
    const std::vector<MarkerRange> ranges = visitRanges(piece.get(), text.size());
    FUZZ_CHECK(sameRanges(ranges, quay::findMarkerRanges(piece.get(), text.size())),
               "FindMarkerRanges differs from ForEachMarkerRange");

    std::size_t scanned = 0; // everything before this is inside or before an earlier range
    for (const MarkerRange &range : ranges) {
        FUZZ_CHECK(range.offset >= scanned, "ranges overlap or go backwards");
        FUZZ_CHECK(range.length >= kMarkerOpen.size() + 1 &&
                       range.offset + range.length <= text.size(),
                   "range runs past the piece");
        const std::string_view marked = text.substr(range.offset, range.length);
        FUZZ_CHECK(marked.starts_with(kMarkerOpen) && marked.ends_with(')'),
                   "range is not CHR( ... )");
        FUZZ_CHECK(marked.find(')', kMarkerOpen.size()) == marked.size() - 1,
                   "range does not end at the first )");
        FUZZ_CHECK(text.find(kMarkerOpen, scanned) == range.offset, "scan skipped a CHR(");
        scanned = range.offset + range.length;
    }
    const std::size_t open = text.find(kMarkerOpen, scanned);
    FUZZ_CHECK(open == std::string_view::npos ||
                   text.find(')', open + kMarkerOpen.size()) == std::string_view::npos,
               "scan stopped before a complete CHR( ... )");
    return ranges;
}

void checkConversion(const std::string &bytes) {
    const std::string display = quay::convertData(bytes);

    std::size_t expectedLength = 0;
    std::size_t lineFeeds = 0;
    for (char c : bytes) {
        expectedLength += ConvertedLength(static_cast<unsigned char>(c));
        lineFeeds += c == '\n';
    }
    FUZZ_CHECK(display.size() == expectedLength, "length is not the sum of the bytes' lengths");

    // Only printable characters, and CR LF right behind each CHR(10).
    std::size_t lineBreaks = 0;
    for (std::size_t i = 0; i < display.size(); ++i) {
        const auto code = static_cast<unsigned char>(display[i]);
        if (isPrintable(code))
            continue;
        FUZZ_CHECK(code == '\r' && i + 1 < display.size() && display[i + 1] == '\n' &&
                       i >= kLineFeedMarker.size() &&
                       std::string_view(display).substr(i - kLineFeedMarker.size(),
                                                        kLineFeedMarker.size()) == kLineFeedMarker,
                   "a byte outside 32..126 that is not the CR LF after CHR(10)");
        ++lineBreaks;
        ++i;
    }
    FUZZ_CHECK(lineBreaks == lineFeeds, "not one line break per line feed");

    const std::optional<std::string> decoded = decode(display);
    FUZZ_CHECK(decoded.has_value(), "display text does not read back");
    FUZZ_CHECK(quay::convertData(*decoded) == display, "read-back bytes convert differently");
    if (bytes.find(kMarkerOpen) == std::string::npos)
        FUZZ_CHECK(*decoded == bytes, "display text reads back as other bytes");

    // The appending form adds exactly the conversion, whatever the buffer held and in any pieces.
    std::string appended = bytes.substr(0, 16);
    quay::appendConvertedData(bytes, appended);
    FUZZ_CHECK(appended == bytes.substr(0, 16) + display, "AppendConvertedData differs");
    std::string pieces;
    const std::size_t split = bytes.size() / 3;
    quay::appendConvertedData(bytes.substr(0, split), pieces);
    quay::appendConvertedData(bytes.substr(split), pieces);
    FUZZ_CHECK(pieces == display, "appending in pieces differs from converting at once");

    // Every marker the conversion wrote is coloured; with no "CHR(" sent by the peer, the
    // coloured ranges are exactly those markers.
    std::vector<MarkerRange> markers;
    std::size_t at = 0;
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        const std::size_t length = ConvertedLength(code);
        if (!isPrintable(code))
            markers.push_back({at, length - (code == 10 ? 2 : 0)});
        at += length;
    }
    const std::vector<MarkerRange> ranges = checkScan(display);
    std::size_t next = 0;
    for (const MarkerRange &marker : markers) {
        while (next < ranges.size() &&
               ranges[next].offset + ranges[next].length < marker.offset + marker.length)
            ++next;
        FUZZ_CHECK(next < ranges.size() && ranges[next].offset <= marker.offset &&
                       ranges[next].offset + ranges[next].length == marker.offset + marker.length,
                   "a marker is not covered by a coloured range");
    }
    if (bytes.find(kMarkerOpen) == std::string::npos)
        FUZZ_CHECK(sameRanges(ranges, markers), "coloured ranges are not exactly the markers");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string bytes = asText(data, size);
    checkScan(bytes);
    checkConversion(bytes);
    return 0;
}
