// SPDX-License-Identifier: MIT
// The hex dump of the traffic view: its text read in any range, its lines, and the bytes a
// selection stands for, against a plain formatter and a byte-by-byte search; and it asks its
// source for no byte outside the dump. The input says how many bytes the dump has (from none to
// tens of terabytes, so that the offset column grows past 8 digits), what they are, and the
// ranges to read:
//   byte 0      the kind of dump: the rest of the input as the bytes; a count near a power of 16;
//               or any count up to 2^44, its bytes made from the rest of the input
//   bytes 1..8  the count or the power and distance from it
//   the rest    the bytes, and the ranges to read, 8 bytes a position
#include "core/hex_dump_text.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using quay::HexDumpText;

constexpr std::int64_t kPerLine = 16;
constexpr std::uint8_t kColor = 3;

class Input {
public:
    Input(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
    unsigned char byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint64_t word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | byte();
        return value;
    }
    std::string rest() const {
        return std::string(reinterpret_cast<const char *>(data_ + std::min(at_, size_)),
                           size_ - std::min(at_, size_));
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The bytes of the source: the pattern itself, or for a dump larger than it, the pattern
// repeated with the offset mixed in, so that no two lines far apart need look alike.
struct Source {
    std::string pattern;
    std::int64_t count = 0;

    unsigned char at(std::int64_t offset) const {
        if (pattern.empty())
            return static_cast<unsigned char>(offset * 131 + (offset >> 13));
        const auto size = static_cast<std::int64_t>(pattern.size());
        const auto byte = static_cast<unsigned char>(pattern[static_cast<std::size_t>(offset % size)]);
        return count <= size ? byte : static_cast<unsigned char>(byte ^ (offset / size * 37));
    }
};

// The dump written out plainly, a line at a time.
struct Reference {
    const Source &source;

    int digits() const {
        std::uint64_t last = static_cast<std::uint64_t>(std::max<std::int64_t>(source.count - 1, 0));
        int digits = 0;
        for (; last != 0; last >>= 4)
            ++digits;
        return std::max(digits, 8);
    }
    std::int64_t lines() const { return (source.count + kPerLine - 1) / kPerLine; }
    std::int64_t width() const { return digits() + 72; }
    std::int64_t length() const {
        if (lines() == 0)
            return 0;
        return (lines() - 1) * width() + static_cast<std::int64_t>(line(lines() - 1).size());
    }

    std::string line(std::int64_t k) const {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%0*" PRIx64, digits(), static_cast<std::uint64_t>(k * kPerLine));
        std::string text = std::string(offset) + "  ";
        std::string chars;
        for (std::int64_t j = 0; j < kPerLine; ++j) {
            const std::int64_t at = k * kPerLine + j;
            if (at < source.count) {
                const unsigned char b = source.at(at);
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x ", b);
                text += hex;
                chars += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
            } else {
                text += "   ";
            }
            if (j == 7 || j == 15)
                text += ' ';
        }
        text += "|" + chars + "|";
        if (k + 1 < lines())
            text += "\r\n";
        return text;
    }

    // The characters [from, to), both inside the text.
    std::string read(std::int64_t from, std::int64_t to) const {
        std::string out;
        for (std::int64_t k = from / width(); k < lines() && k * width() < to; ++k) {
            const std::string text = line(k);
            const std::int64_t start = k * width();
            const std::int64_t a = std::max(from, start) - start;
            const std::int64_t b = std::min(to, start + static_cast<std::int64_t>(text.size())) - start;
            if (a < b)
                out.append(text, static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        }
        return out;
    }

    // Where byte at's first hex digit and its character stand in the text.
    std::pair<std::int64_t, std::int64_t> places(std::int64_t at) const {
        const std::int64_t k = at / kPerLine, j = at % kPerLine;
        const std::int64_t hex = k * width() + digits() + 2 + 3 * j + (j >= 8 ? 1 : 0);
        const std::int64_t chr = k * width() + digits() + 2 + 50 + 1 + j;
        return {hex, chr};
    }

    // The bytes from the first to the last whose first hex digit or character lies in [from, to),
    // found byte by byte; a range over more lines than a few hundred is searched at its ends.
    std::pair<std::int64_t, std::int64_t> covered(std::int64_t from, std::int64_t to) const {
        if (from >= to || source.count == 0)
            return {0, 0};
        const std::int64_t firstLine = from / width();
        const std::int64_t lastLine = std::min((to - 1) / width(), lines() - 1);
        auto inRange = [&](std::int64_t at) {
            const auto [hex, chr] = places(at);
            return (hex >= from && hex < to) || (chr >= from && chr < to);
        };
        const std::int64_t firstByte = firstLine * kPerLine;
        const std::int64_t endByte = std::min(source.count, (lastLine + 1) * kPerLine);
        const std::int64_t span = 256 * kPerLine;
        std::int64_t first = -1, last = -1;
        for (std::int64_t at = firstByte; at < std::min(endByte, firstByte + span) && first < 0; ++at)
            if (inRange(at))
                first = at;
        for (std::int64_t at = endByte - 1; at >= std::max(firstByte, endByte - span) && last < 0; --at)
            if (inRange(at))
                last = at;
        if (first < 0)
            return {0, 0};
        return {first, last + 1};
    }
};

void checkRead(const HexDumpText &dump, const Reference &reference, std::int64_t from, std::int64_t to) {
    std::string chars;
    std::vector<std::uint8_t> colors;
    dump.read(from, to, chars, &colors);
    const std::int64_t length = reference.length();
    const std::int64_t a = std::clamp<std::int64_t>(from, 0, length);
    const std::int64_t b = std::clamp<std::int64_t>(to, a, length);
    FUZZ_CHECK(chars == reference.read(a, b), "a read differs from the plain dump");
    FUZZ_CHECK(colors == std::vector<std::uint8_t>(chars.size(), kColor), "a read's colours are not the dump's");

    std::string pieces;
    dump.readInPieces(from, to, [&](std::string_view piece) {
        pieces.append(piece);
        return true;
    });
    FUZZ_CHECK(pieces == chars, "reading in pieces differs from one read");

    std::int64_t runs = 0;
    dump.forEachRun(from, to, [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
        FUZZ_CHECK(color == kColor && start == a && count == b - a, "the dump is not one run of its colour");
        ++runs;
    });
    FUZZ_CHECK(runs == (a < b ? 1 : 0), "the dump is not one run of its colour");

    const auto [first, end] = dump.bytesCovered(from, to);
    FUZZ_CHECK(std::make_pair(first, end) == reference.covered(a, b),
               "the bytes a selection stands for differ from those it holds a digit or character of");
}

void checkLines(const HexDumpText &dump, const Reference &reference, std::int64_t position) {
    const std::int64_t lines = std::max<std::int64_t>(reference.lines(), 1);
    FUZZ_CHECK(dump.lineCount() == lines, "line count differs");
    const std::int64_t line = dump.lineAt(position);
    const std::int64_t clipped = std::clamp<std::int64_t>(position, 0, reference.length());
    FUZZ_CHECK(line == std::min(clipped / reference.width(), lines - 1), "a position is on another line");
    FUZZ_CHECK(dump.lineStart(line) == line * reference.width(), "a line starts elsewhere");
    FUZZ_CHECK(dump.lineStart(line) <= clipped, "a position lies before its line");
    FUZZ_CHECK(dump.lineStart(-1) == 0 && dump.lineStart(lines) == (lines - 1) * reference.width(),
               "a line beyond the dump is not clipped to it");
}

// Selections of exactly one byte's hex digits, of its character, and of characters on one
// line, stand for those bytes.
void checkOneByte(const HexDumpText &dump, const Reference &reference, std::int64_t at, unsigned span) {
    if (at < 0 || at >= reference.source.count)
        return;
    const auto [hex, chr] = reference.places(at);
    const std::pair<std::int64_t, std::int64_t> byte{at, at + 1}, none{0, 0};
    FUZZ_CHECK(dump.bytesCovered(hex, hex + 2) == byte, "a byte's hex digits stand for other bytes");
    FUZZ_CHECK(dump.bytesCovered(hex + 1, hex + 3) == none,
               "a selection without a first hex digit stands for bytes");
    FUZZ_CHECK(dump.bytesCovered(chr, chr + 1) == byte, "a byte's character stands for other bytes");
    const std::int64_t lineEnd = std::min(reference.source.count, (at / kPerLine + 1) * kPerLine);
    const std::int64_t last = std::min(lineEnd - 1, at + span % kPerLine);
    FUZZ_CHECK(dump.bytesCovered(chr, reference.places(last).second + 1) == std::make_pair(at, last + 1),
               "characters of a line stand for other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    Input input(data, size);
    const unsigned char kind = input.byte();
    const std::uint64_t word = input.word();
    Source source;
    switch (kind % 3) {
    case 0:
        source.pattern = input.rest();
        source.count = static_cast<std::int64_t>(source.pattern.size());
        break;
    case 1: {
        // Around 16^8 .. 16^11: where the offset column gains a digit.
        const std::int64_t power = std::int64_t{1} << (4 * (8 + word % 4));
        source.count = power - 64 + static_cast<std::int64_t>((word >> 8) % 128);
        source.pattern = input.rest().substr(0, 64);
        break;
    }
    default: {
        const unsigned bits = (word >> 58) % 45;
        source.count = static_cast<std::int64_t>(word & ((std::uint64_t{1} << bits) - 1));
        source.pattern = input.rest().substr(0, 64);
        break;
    }
    }

    HexDumpText dump;
    dump.setColor(kColor);
    dump.setSource(source.count, [&source](std::int64_t from, std::int64_t to, std::string &out) {
        FUZZ_CHECK(from >= 0 && from < to && to <= source.count, "the dump asked for bytes outside its source");
        FUZZ_CHECK(to - from <= (std::int64_t{1} << 21), "the dump asked for far more bytes than it reads");
        out.clear();
        for (std::int64_t at = from; at < to; ++at)
            out += static_cast<char>(source.at(at));
    });
    const Reference reference{source};
    FUZZ_CHECK(dump.byteCount() == source.count, "byte count differs");
    FUZZ_CHECK(dump.offsetDigits() == reference.digits(), "the offset column has another width");
    FUZZ_CHECK(dump.lineWidth() == reference.width(), "a line has another width");
    const std::int64_t length = reference.length();
    FUZZ_CHECK(dump.length() == length, "length differs from the plain dump's");
    FUZZ_CHECK(dump.longestLine() == (source.count == 0 ? 0 : static_cast<std::int64_t>(reference.line(0).size())
                                                                  - (reference.lines() > 1 ? 2 : 0)),
               "the longest line differs");

    // The whole of a small dump; the ends of a large one; then ranges the input picks, a few
    // lines long, reaching before the start and past the end.
    if (length <= 64 * 1024)
        checkRead(dump, reference, 0, length);
    checkRead(dump, reference, 0, std::min<std::int64_t>(length, 300));
    checkRead(dump, reference, length - 300, length + 5);
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t pick = input.word() ^ (word * (2 * static_cast<std::uint64_t>(i) + 1));
        const std::int64_t from = static_cast<std::int64_t>(pick % static_cast<std::uint64_t>(length + 3)) - 1;
        const std::int64_t count = static_cast<std::int64_t>((pick >> 40) % (4 * reference.width()));
        checkRead(dump, reference, from, from + count);
        checkLines(dump, reference, from + count);
        checkOneByte(dump, reference, static_cast<std::int64_t>(pick % static_cast<std::uint64_t>(source.count + 1)),
                     static_cast<unsigned>(pick >> 32));
    }
    checkLines(dump, reference, -5);
    checkLines(dump, reference, length + 5);
    return 0;
}
