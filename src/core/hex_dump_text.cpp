// SPDX-License-Identifier: MIT
#include "core/hex_dump_text.h"

#include "core/byte_rules.h"

#include <algorithm>
#include <array>

namespace quay {

namespace {

// Computes any part of a hex dump on demand from a byte count and a reading function. The digits
// needed for the last offset fix the line width; dividing a position by that width gives its line,
// and so the bytes to fetch. Lengths, line starts, reading and the mapping from a selection back
// to bytes all rest on this one layout, so a change to it must reach each of them. Character
// ranges are half open and clamped to the text.
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::int64_t kHexGap = 2;        // spaces between the offset and the first byte
constexpr std::int64_t kHexColumns = 50;   // 16 bytes of "hh ", a space after the 8th and 16th
// Bounds the text readInPieces builds for one visit to 1 MiB.
constexpr std::int64_t kReadPiece = std::int64_t{1} << 20;

// Column of byte j's first hex digit, from the start of the hex columns.
std::int64_t hexColumn(std::int64_t j) { return 3 * j + (j >= 8 ? 1 : 0); }

} // namespace

// Nothing is read here; the function is kept, so whatever it reads from must stay usable for later
// reads.
void HexDumpText::setSource(std::int64_t byteCount, ReadBytes readBytes) {
    byteCount_ = byteCount;
    readBytes_ = std::move(readBytes);
}

std::int64_t HexDumpText::offsetDigits() const {
    // With no bytes the last offset is taken as 0, which still gives 8 digits.
    const std::int64_t lastOffset = std::max<std::int64_t>(byteCount_ - 1, 0);
    int digits = 8;
    // Adds a digit while the offset has bits above those already covered: 0x100000000 shifted by
    // 32 leaves 1, so it gets 9. Stopping at 16 keeps the shift at 60 or less.
    while (digits < 16 && (lastOffset >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

// Rounds up, so 17 bytes take 2 lines and 0 bytes take none.
std::int64_t HexDumpText::lines() const { return (byteCount_ + kBytesPerLine - 1) / kBytesPerLine; }

std::int64_t HexDumpText::length() const {
    if (byteCount_ == 0)
        return 0;
    // The last line: offset, gap, hex columns, "|", its characters and "|", no line end.
    const std::int64_t last = byteCount_ - (lines() - 1) * kBytesPerLine;
    // For 20 bytes: one full line of 80, then 8 + 2 + 50 + 4 + 2 = 66 for the last, 146 in all.
    return (lines() - 1) * lineWidth() + offsetDigits() + kHexGap + kHexColumns + last + 2;
}

// An empty text still counts as one line, which keeps the upper bounds in lineStart and lineAt at
// 0 or more.
std::int64_t HexDumpText::lineCount() const { return std::max<std::int64_t>(1, lines()); }

std::int64_t HexDumpText::longestLine() const {
    if (byteCount_ == 0)
        return 0;
    return offsetDigits() + kHexGap + kHexColumns + std::min(byteCount_, kBytesPerLine) + 2;
}

std::int64_t HexDumpText::lineStart(std::int64_t line) const {
    return std::clamp<std::int64_t>(line, 0, lineCount() - 1) * lineWidth();
}

std::int64_t HexDumpText::lineAt(std::int64_t position) const {
    // A line's CR LF belongs to that line, and positions past the end fall on the last one.
    return std::min(std::max<std::int64_t>(position, 0) / lineWidth(), lineCount() - 1);
}

std::uint8_t HexDumpText::colorAt(std::int64_t) const { return color_; }

void HexDumpText::read(std::int64_t from, std::int64_t to, std::string &chars,
                       std::vector<std::uint8_t> *colors) const {
    chars.clear();
    from = std::clamp<std::int64_t>(from, 0, length());
    // Clamping against from turns a reversed range into an empty one.
    to = std::clamp<std::int64_t>(to, from, length());
    if (from < to) {
        const std::int64_t width = lineWidth(), digits = offsetDigits();
        const std::int64_t firstLine = from / width, lastLine = (to - 1) / width;
        std::string bytes;
        readBytes_(firstLine * kBytesPerLine,
                   std::min(byteCount_, (lastLine + 1) * kBytesPerLine), bytes);
        chars.reserve(static_cast<std::size_t>(to - from));
        // Each line is made in place in a buffer of the longest (16 offset digits), then the
        // part of it in [from, to) is taken.
        std::array<char, 16 + kHexGap + kHexColumns + kBytesPerLine + 4> line;
        const auto hexEnd = static_cast<std::size_t>(digits + kHexGap + kHexColumns);
        for (std::int64_t k = firstLine; k <= lastLine; ++k) {
            const std::int64_t at = (k - firstLine) * kBytesPerLine;
            const std::int64_t count = std::min<std::int64_t>(
                kBytesPerLine, static_cast<std::int64_t>(bytes.size()) - at);
            // The blanks supply the gap, the spaces between bytes and the columns of missing
            // bytes; only digits are written over them.
            std::fill_n(line.begin(), hexEnd, ' ');
            const std::int64_t offset = k * kBytesPerLine;
            // Highest digit first: with 8 digits the shifts run from 28 down to 0.
            for (std::int64_t i = 0; i < digits; ++i)
                line[static_cast<std::size_t>(i)] = kHexDigits[(offset >> (4 * (digits - 1 - i))) & 0xF];
            std::size_t size = hexEnd;
            line[size++] = '|';
            for (std::int64_t j = 0; j < count; ++j) {
                const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + j)]);
                const auto column = static_cast<std::size_t>(digits + kHexGap + hexColumn(j));
                line[column] = kHexDigits[b >> 4];
                line[column + 1] = kHexDigits[b & 0xF];
                line[size++] = showsAsItself(b) ? static_cast<char>(b) : '.'; // as the text view shows it
            }
            line[size++] = '|';
            // The last line gets no line end, which length() relies on.
            if (k + 1 < lines()) {
                line[size++] = '\r';
                line[size++] = '\n';
            }
            const std::int64_t start = k * width;
            // Cuts the line to the wanted range; only the first and last lines can be cut short.
            const std::int64_t a = std::max(from, start) - start;
            const std::int64_t b = std::min(to, start + static_cast<std::int64_t>(size)) - start;
            chars.append(line.data() + a, static_cast<std::size_t>(b - a));
        }
    }
    if (colors != nullptr)
        colors->assign(chars.size(), color_);
}

// Pieces are cut by character count, not at line ends. One string is reused for them, so a view is
// good only during its visit; returning false stops the reading.
void HexDumpText::readInPieces(std::int64_t from, std::int64_t to,
                               const std::function<bool(std::string_view)> &visit) const {
    from = std::clamp<std::int64_t>(from, 0, length());
    to = std::clamp<std::int64_t>(to, from, length());
    std::string piece;
    for (std::int64_t at = from; at < to; at += kReadPiece) {
        read(at, std::min(to, at + kReadPiece), piece);
        if (!visit(piece))
            return;
    }
}

void HexDumpText::forEachRun(
    std::int64_t from, std::int64_t to,
    const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit) const {
    from = std::clamp<std::int64_t>(from, 0, length());
    to = std::clamp<std::int64_t>(to, from, length());
    // One colour means a single run, and an empty range gives no visit.
    if (from < to)
        visit(color_, from, to - from);
}

// With 8 offset digits, byte 0 has its first digit at 10 and its character at 61. Selecting [11,
// 14) misses byte 0's first digit but holds byte 1's at 13, giving {1, 2}.
std::pair<std::int64_t, std::int64_t> HexDumpText::bytesCovered(std::int64_t from,
                                                                std::int64_t to) const {
    from = std::clamp<std::int64_t>(from, 0, length());
    to = std::clamp<std::int64_t>(to, from, length());
    const std::int64_t hexStart = offsetDigits() + kHexGap;
    const std::int64_t charStart = hexStart + kHexColumns + 1;
    // The first (or, going backwards, the last) byte of line whose first hex digit or
    // character lies in [from, to); -1 for none.
    auto coveredIn = [&](std::int64_t line, bool last) -> std::int64_t {
        const std::int64_t start = line * lineWidth();
        const std::int64_t count = std::min(kBytesPerLine, byteCount_ - line * kBytesPerLine);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t j = last ? count - 1 - i : i;
            const std::int64_t hex = start + hexStart + hexColumn(j), chr = start + charStart + j;
            if ((hex >= from && hex < to) || (chr >= from && chr < to))
                return line * kBytesPerLine + j;
        }
        return -1;
    };
    // Lines between the first and the last are covered whole: the ends lie in the first two
    // and the last two.
    const std::int64_t firstLine = lineAt(from), lastLine = lineAt(to);
    std::int64_t first = -1, last = -1;
    for (std::int64_t line = firstLine; first < 0 && line <= std::min(firstLine + 1, lastLine); ++line)
        first = coveredIn(line, false);
    // Likewise backwards: to may stand at a line's start or in its offset, before any of its
    // bytes.
    for (std::int64_t line = lastLine; last < 0 && line >= std::max(lastLine - 1, firstLine); --line)
        last = coveredIn(line, true);
    if (first < 0 || last < first)
        return {0, 0};
    return {first, last + 1};
}

} // namespace quay
