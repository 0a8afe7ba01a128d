// SPDX-License-Identifier: MIT
#include "core/display_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quay {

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
        added += kByteRules[byte].shown.length;

    const std::size_t oldSize = out.size();
    // Grow geometrically, so that many small appends to one buffer stay linear overall.
    if (oldSize + added > out.capacity())
        out.reserve(std::max(oldSize + added, 2 * out.capacity()));
    out.resize(oldSize + added);

    char *write = out.data() + oldSize;
    char *const end = write + added;
    for (unsigned char byte : bytes) {
        const ConvertedByte &converted = kByteRules[byte].shown;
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
