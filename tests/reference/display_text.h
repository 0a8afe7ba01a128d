// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The display conversion and the marker colouring written out plainly, as the tests and the
// fuzz targets' reference for what the traffic model (core/traffic_text.h) shows. No program
// calls them, and they share no code with the model.
namespace quay {

// Display text of received bytes: 32..126 unchanged, every other byte as its CHR marker
// ("CHR(13)"), and a line feed's marker followed by CR LF so that the view breaks the line there.
std::string convertData(const std::string &bytes);

// Appends convertData(bytes) to out.
void appendConvertedData(const std::string &bytes, std::string &out);

struct MarkerRange {
    std::size_t offset; // 0-based offset of the "C" within the scanned piece
    std::size_t length; // up to and including the ")"
};

// Calls visit(MarkerRange) for every "CHR(" with everything up to and including the next ")" in
// the piece, left to right; a "CHR(" with no ")" after it ends the scan. Works on any text, not
// only convertData's output.
template <typename Visit>
void forEachMarkerRange(const char *piece, std::size_t length, Visit &&visit) {
    constexpr std::string_view kOpen = "CHR(";
    const std::string_view text(piece, length);
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find(kOpen, from);
        if (open == std::string_view::npos)
            return;
        const std::size_t close = text.find(')', open + kOpen.size());
        if (close == std::string_view::npos)
            return;
        visit(MarkerRange{open, close - open + 1});
        from = close + 1;
    }
}

// The same ranges as a list.
std::vector<MarkerRange> findMarkerRanges(const char *piece, std::size_t length);

} // namespace quay
