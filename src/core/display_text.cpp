// SPDX-License-Identifier: MIT
#include "core/display_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quay {

namespace {

constexpr ConvertedByte convertByte(int code) {
    ConvertedByte out;
    if (code >= 32 && code <= 126) {
        out.text[out.length++] = static_cast<char>(code);
        return out;
    }
    for (char c : std::string_view("CHR("))
        out.text[out.length++] = c;
    if (code >= 100)
        out.text[out.length++] = static_cast<char>('0' + code / 100);
    if (code >= 10)
        out.text[out.length++] = static_cast<char>('0' + code / 10 % 10);
    out.text[out.length++] = static_cast<char>('0' + code % 10);
    out.text[out.length++] = ')';
    if (code == 10) {
        out.text[out.length++] = '\r';
        out.text[out.length++] = '\n';
    }
    return out;
}

constexpr std::array<ConvertedByte, 256> makeConversionTable() {
    std::array<ConvertedByte, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[code] = convertByte(code);
    return table;
}

} // namespace

const std::array<ConvertedByte, 256> kConversionTable = makeConversionTable();

std::string convertData(const std::string &bytes) {
    std::string out;
    appendConvertedData(bytes, out);
    return out;
}

void appendConvertedData(const std::string &bytes, std::string &out) {
    if (&bytes == &out) {
        // Growing out would change the input while it is being read.
        const std::string copy = bytes;
        appendConvertedData(copy, out);
        return;
    }
    std::size_t added = 0;
    for (unsigned char byte : bytes)
        added += kConversionTable[byte].length;

    const std::size_t oldSize = out.size();
    // Grow geometrically, so that many small appends to one buffer stay linear overall.
    if (oldSize + added > out.capacity())
        out.reserve(std::max(oldSize + added, 2 * out.capacity()));
    out.resize(oldSize + added);

    char *write = out.data() + oldSize;
    char *const end = write + added;
    for (unsigned char byte : bytes) {
        const ConvertedByte &converted = kConversionTable[byte];
        if (converted.length == 1)
            *write = converted.text[0];
        else if (end - write >= static_cast<std::ptrdiff_t>(sizeof converted.text))
            // A fixed-size copy is cheaper than one of the marker's length; the bytes beyond the
            // marker are overwritten by the next ones.
            std::memcpy(write, converted.text, sizeof converted.text);
        else
            std::memcpy(write, converted.text, converted.length);
        write += converted.length;
    }
}

std::vector<MarkerRange> findMarkerRanges(const char *piece, std::size_t length) {
    std::vector<MarkerRange> ranges;
    if (piece != nullptr)
        forEachMarkerRange(piece, length, [&ranges](MarkerRange range) { ranges.push_back(range); });
    return ranges;
}

} // namespace quay
