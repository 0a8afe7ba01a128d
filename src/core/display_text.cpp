#include "core/display_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quay {

namespace {

// Display text of one byte; the longest is "CHR(10)" + CR LF.
struct ConvertedByte {
    char text[9] = {};
    unsigned char length = 0;
};

constexpr ConvertedByte ConvertByte(int code) {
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

constexpr std::array<ConvertedByte, 256> MakeConversionTable() {
    std::array<ConvertedByte, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[code] = ConvertByte(code);
    return table;
}

constexpr std::array<ConvertedByte, 256> kConversionTable = MakeConversionTable();

} // namespace

std::string ConvertData(const std::string &bytes) {
    std::string out;
    AppendConvertedData(bytes, out);
    return out;
}

void AppendConvertedData(const std::string &bytes, std::string &out) {
    std::size_t added = 0;
    for (unsigned char byte : bytes)
        added += kConversionTable[byte].length;

    const std::size_t oldSize = out.size();
    // Grow geometrically, so that many small appends to one buffer stay linear overall.
    if (oldSize + added > out.capacity())
        out.reserve(std::max(oldSize + added, 2 * out.capacity()));
    out.resize(oldSize + added);

    char *write = out.data() + oldSize;
    for (unsigned char byte : bytes) {
        const ConvertedByte &converted = kConversionTable[byte];
        if (converted.length == 1) {
            *write++ = converted.text[0];
        } else {
            for (unsigned char i = 0; i < converted.length; ++i)
                *write++ = converted.text[i];
        }
    }
}

std::vector<MarkerRange> FindMarkerRanges(const char *piece, std::size_t length) {
    std::vector<MarkerRange> ranges;
    if (piece == nullptr)
        return ranges;
    const std::string_view text(piece, length);
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find("CHR(", from);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find(')', open);
        if (close == std::string_view::npos)
            break;
        ranges.push_back({open, close - open + 1});
        from = close + 1;
    }
    return ranges;
}

} // namespace quay
