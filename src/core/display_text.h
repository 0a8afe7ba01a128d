#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quay {

// Display text of received bytes: 32..126 unchanged, every other byte as its CHR marker
// ("CHR(13)"), and a line feed's marker followed by CR LF so that the view breaks the line there.
std::string ConvertData(const std::string &bytes);

// Appends ConvertData(bytes) to out (the pipeline's allocation-free form).
void AppendConvertedData(const std::string &bytes, std::string &out);

struct MarkerRange {
    std::size_t offset; // 0-based offset of the "C" within the scanned piece
    std::size_t length; // up to and including the ")"
};

// Every "CHR(" with everything up to and including the next ")" in the piece, left to right;
// a "CHR(" with no ")" after it ends the scan. Works on any text, not only ConvertData's output.
std::vector<MarkerRange> FindMarkerRanges(const char *piece, std::size_t length);

} // namespace quay
