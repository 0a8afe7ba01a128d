// SPDX-License-Identifier: MIT
// The display conversion of received bytes and its marker colouring as the traffic model shows
// them, held to properties of the conversion (lengths, line breaks, reading back, exactly the
// markers' own characters coloured) and to the plain reference.
#include "fuzz_check.h"
#include "shown_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quay::fuzz::ShownBytes;
using quay::fuzz::asText;
using quay::fuzz::kMarkerColor;
using quay::fuzz::kTextColor;
using quay::fuzz::isAsciiDigit;

constexpr std::string_view kMarkerOpen = "CHR(";
constexpr std::string_view kLineFeedMarker = "CHR(10)";

bool isPrintable(unsigned char code) { return code >= 32 && code <= 126; }

std::size_t convertedLength(unsigned char code) {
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

void checkConversion(const std::string &bytes, unsigned char selector) {
    const ShownBytes shown(bytes, {}, {});
    const std::string display = shown.text();
    FUZZ_CHECK(display == quay::convertData(bytes), "the model's text differs from the plain conversion");

    std::size_t expectedLength = 0;
    std::size_t lineFeeds = 0;
    for (char c : bytes) {
        expectedLength += convertedLength(static_cast<unsigned char>(c));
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
    FUZZ_CHECK(shown.model().lineCount() == static_cast<std::int64_t>(lineFeeds) + 1,
               "not one line more than line feeds");

    const std::optional<std::string> decoded = decode(display);
    FUZZ_CHECK(decoded.has_value(), "display text does not read back");
    FUZZ_CHECK(quay::convertData(*decoded) == display, "read-back bytes convert differently");
    if (bytes.find(kMarkerOpen) == std::string::npos)
        FUZZ_CHECK(*decoded == bytes, "display text reads back as other bytes");

    // The coloured characters are exactly those of the markers the conversion wrote: a "CHR("
    // the peer sent is text.
    const std::vector<std::uint8_t> colors = shown.colors();
    std::vector<std::uint8_t> markerColors(display.size(), kTextColor);
    std::size_t at = 0;
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        const std::size_t length = convertedLength(code);
        if (!isPrintable(code)) {
            const std::size_t markerLength = length - (code == 10 ? 2 : 0);
            std::fill_n(markerColors.begin() + static_cast<std::ptrdiff_t>(at), markerLength, kMarkerColor);
            for (std::size_t i = at; i < at + markerLength; ++i)
                FUZZ_CHECK(colors[i] == kMarkerColor, "a marker is not coloured as one");
        }
        at += length;
    }
    FUZZ_CHECK(colors == markerColors, "coloured characters are not exactly the markers");
    quay::fuzz::checkShown(shown, quay::fuzz::referenceShown(bytes, {}, {}), bytes.size(), selector);

    // Each arrival is converted and coloured by itself; the conversion, byte by byte, is the same
    // whatever the cut, and so are the markers a cut does not split.
    const std::size_t split = bytes.size() * selector / 256;
    const ShownBytes twoArrivals(bytes, {split}, {});
    FUZZ_CHECK(twoArrivals.text() == display, "two arrivals convert differently from one");
    quay::fuzz::checkShown(twoArrivals, quay::fuzz::referenceShown(bytes, {split}, {}), bytes.size(),
                           selector);

    // A View switch indexes the bytes in slices; the text is what one pass makes.
    const ShownBytes sliced(bytes, {}, {}, 1 + (selector & 0x3F) * 31);
    FUZZ_CHECK(sliced.text() == display && sliced.colors() == colors,
               "indexing in slices changed the text or its colours");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const unsigned char selector = size > 0 ? data[size - 1] : 0;
    // Up to eight copies of the input, so that longer texts pass the model's checkpoints.
    std::string bytes;
    for (int copy = 0; copy <= selector >> 5; ++copy)
        bytes += asText(data, size);
    checkConversion(bytes, selector);
    return 0;
}
