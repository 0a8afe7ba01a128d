// SPDX-License-Identifier: MIT
#include "core/hex_dump_text.h"

#include <algorithm>

namespace quay {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::int64_t kHexGap = 2;        // spaces between the offset and the first byte
constexpr std::int64_t kHexColumns = 50;   // 16 bytes of "hh ", a space after the 8th and 16th
constexpr std::int64_t kReadPiece = std::int64_t{1} << 20;

// Column of byte j's first hex digit, from the start of the hex columns.
std::int64_t hexColumn(std::int64_t j) { return 3 * j + (j >= 8 ? 1 : 0); }

} // namespace

void HexDumpText::setSource(std::int64_t byteCount, ReadBytes readBytes) {
    byteCount_ = byteCount;
    readBytes_ = std::move(readBytes);
}

std::int64_t HexDumpText::offsetDigits() const {
    int digits = 8;
    while (digits < 16 && ((byteCount_ - 1) >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

std::int64_t HexDumpText::lines() const { return (byteCount_ + kBytesPerLine - 1) / kBytesPerLine; }

std::int64_t HexDumpText::length() const {
    if (byteCount_ == 0)
        return 0;
    // The last line: offset, gap, hex columns, "|", its characters and "|", no line end.
    const std::int64_t last = byteCount_ - (lines() - 1) * kBytesPerLine;
    return (lines() - 1) * lineWidth() + offsetDigits() + kHexGap + kHexColumns + last + 2;
}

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
    return std::min(std::max<std::int64_t>(position, 0) / lineWidth(), lineCount() - 1);
}

std::uint8_t HexDumpText::colorAt(std::int64_t) const { return color_; }

void HexDumpText::read(std::int64_t from, std::int64_t to, std::string &chars,
                       std::vector<std::uint8_t> *colors) const {
    chars.clear();
    from = std::clamp<std::int64_t>(from, 0, length());
    to = std::clamp<std::int64_t>(to, from, length());
    if (from < to) {
        const std::int64_t width = lineWidth(), digits = offsetDigits();
        const std::int64_t firstLine = from / width, lastLine = (to - 1) / width;
        std::string bytes;
        readBytes_(firstLine * kBytesPerLine,
                   std::min(byteCount_, (lastLine + 1) * kBytesPerLine), bytes);
        chars.reserve(static_cast<std::size_t>(to - from));
        std::string line;
        line.reserve(static_cast<std::size_t>(width));
        for (std::int64_t k = firstLine; k <= lastLine; ++k) {
            const std::int64_t at = (k - firstLine) * kBytesPerLine;
            const std::int64_t count = std::min<std::int64_t>(
                kBytesPerLine, static_cast<std::int64_t>(bytes.size()) - at);
            line.assign(static_cast<std::size_t>(digits + kHexGap + kHexColumns), ' ');
            const std::int64_t offset = k * kBytesPerLine;
            for (std::int64_t i = 0; i < digits; ++i)
                line[static_cast<std::size_t>(i)] = kHexDigits[(offset >> (4 * (digits - 1 - i))) & 0xF];
            line += '|';
            for (std::int64_t j = 0; j < count; ++j) {
                const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + j)]);
                const auto column = static_cast<std::size_t>(digits + kHexGap + hexColumn(j));
                line[column] = kHexDigits[b >> 4];
                line[column + 1] = kHexDigits[b & 0xF];
                line += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
            }
            line += k + 1 < lines() ? "|\r\n" : "|";
            const std::int64_t start = k * width;
            const std::int64_t a = std::max(from, start) - start;
            const std::int64_t b = std::min(to, start + static_cast<std::int64_t>(line.size())) - start;
            chars.append(line, static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        }
    }
    if (colors != nullptr)
        colors->assign(chars.size(), color_);
}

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
    if (from < to)
        visit(color_, from, to - from);
}

std::int64_t HexDumpText::byteFrom(std::int64_t line, std::int64_t column) const {
    const std::int64_t hexStart = offsetDigits() + kHexGap;
    const std::int64_t charStart = hexStart + kHexColumns + 1;
    std::int64_t j = 0;
    if (column >= charStart - 1) // the character columns, from the "|" before them
        j = std::max<std::int64_t>(0, column - charStart);
    else if (column >= hexStart) {
        const std::int64_t rel = column - hexStart;
        j = rel <= 24 ? (rel + 2) / 3 : 8 + (rel - 23) / 3;
    }
    return std::min(byteCount_, line * kBytesPerLine + std::min(j, kBytesPerLine));
}

std::pair<std::int64_t, std::int64_t> HexDumpText::bytesCovered(std::int64_t from,
                                                                std::int64_t to) const {
    from = std::clamp<std::int64_t>(from, 0, length());
    to = std::clamp<std::int64_t>(to, from, length());
    const std::int64_t fromLine = lineAt(from), toLine = lineAt(to);
    const std::int64_t a = byteFrom(fromLine, from - lineStart(fromLine));
    const std::int64_t b = byteFrom(toLine, to - lineStart(toLine));
    return {std::min(a, b), std::max(a, b)};
}

} // namespace quay
