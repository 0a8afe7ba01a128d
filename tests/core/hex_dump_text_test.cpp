// SPDX-License-Identifier: MIT
#include "core/hex_dump_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quay {
namespace {

// A dump of the first count bytes of 0, 1, 2, ... (mod 256), read from a buffer as the view does.
class Dump {
public:
    explicit Dump(std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i)
            bytes.push_back(static_cast<char>(i & 0xFF));
        text.setSource(count, [this](std::int64_t from, std::int64_t to, std::string &out) {
            ++reads;
            readBytes += to - from;
            out.assign(bytes, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        });
    }
    std::string whole() const {
        std::string chars;
        text.read(0, text.length(), chars);
        return chars;
    }

    std::string bytes;
    HexDumpText text;
    int reads = 0;
    std::int64_t readBytes = 0;
};

// Lines, positions and reads of any range agree with the whole text as one reads it.
TEST(HexDumpTextTest, RangesLinesAndPositionsAgreeWithTheWholeText) {
    for (const std::int64_t count : {0, 1, 8, 15, 16, 17, 32, 261}) {
        SCOPED_TRACE(count);
        Dump dump(count);
        const std::string whole = dump.whole();
        ASSERT_EQ(static_cast<std::int64_t>(whole.size()), dump.text.length());
        // Line starts are where the text's CR LF pairs end.
        std::vector<std::int64_t> starts{0};
        for (std::size_t at = whole.find("\r\n"); at != std::string::npos; at = whole.find("\r\n", at + 2))
            starts.push_back(static_cast<std::int64_t>(at) + 2);
        ASSERT_EQ(dump.text.lineCount(), static_cast<std::int64_t>(starts.size()));
        for (std::size_t line = 0; line < starts.size(); ++line)
            EXPECT_EQ(dump.text.lineStart(static_cast<std::int64_t>(line)), starts[line]);
        for (std::int64_t p = 0; p <= dump.text.length(); ++p) {
            const auto line = static_cast<std::int64_t>(
                std::upper_bound(starts.begin(), starts.end(), p) - starts.begin() - 1);
            ASSERT_EQ(dump.text.lineAt(p), line) << p;
        }
        for (std::int64_t from = 0; from <= dump.text.length(); from += 7)
            for (std::int64_t to = from; to <= dump.text.length(); to += 13) {
                std::string chars;
                dump.text.read(from, to, chars);
                ASSERT_EQ(chars, whole.substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from)));
            }
    }
}

// A read makes only the lines it returns: what a painted line costs does not grow with the dump.
TEST(HexDumpTextTest, ReadingALineReadsOnlyItsBytes) {
    Dump dump(std::int64_t{1} << 20);
    const std::int64_t line = 40000;
    std::string chars;
    dump.text.read(dump.text.lineStart(line) + 10, dump.text.lineStart(line) + 20, chars);
    EXPECT_EQ(chars, "00 01 02 0"); // the line of bytes 640000.., 640000 = 2500 * 256
    EXPECT_EQ(dump.reads, 1);
    EXPECT_EQ(dump.readBytes, 16);
}

TEST(HexDumpTextTest, OffsetsWidenPastFourGibibytesOnEveryLine) {
    const struct {
        std::int64_t count;
        std::int64_t digits;
    } cases[] = {{0, 8}, {1, 8}, {std::int64_t{1} << 32, 8}, {(std::int64_t{1} << 32) + 1, 9}};
    for (const auto &c : cases) {
        HexDumpText text;
        text.setByteCount(c.count);
        EXPECT_EQ(text.offsetDigits(), c.digits) << c.count;
        EXPECT_EQ(text.lineWidth(), c.digits + 72) << c.count;
    }
}

// The bytes a selection stands for, by where it starts and ends: on a hex digit, between bytes,
// in the offset, in the characters, across lines.
TEST(HexDumpTextTest, SelectionCoversTheBytesWhoseFirstDigitOrCharacterItHolds) {
    Dump dump(40); // lines of 80 characters; hex columns from 10, characters from 61
    const struct {
        const char *name;
        std::int64_t from, to;
        std::int64_t first, end;
    } cases[] = {
        {"nothing", 30, 30, 0, 0},
        {"first digit of byte 0", 10, 11, 0, 1},
        {"second digit only", 11, 12, 0, 0},
        {"bytes 0 and 1 with their spaces", 10, 16, 0, 2},
        {"the gap after byte 7", 33, 35, 0, 0},
        {"byte 8 after the gap", 34, 36, 8, 9},
        {"the offset and all the hex", 0, 60, 0, 16},
        {"characters 2 to 4", 63, 66, 2, 5},
        {"a whole line", 80, 158, 16, 32},
        {"a line and its end", 80, 160, 16, 32},
        // Byte 5's hex digits on: the characters of the line, byte 0's among them, come after.
        {"from byte 5's hex into the next line's offset", 25, 85, 0, 16},
        {"from the characters of one line into the hex of the next", 70, 95, 9, 18},
        {"past the last byte", 160, 300, 32, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto covered = dump.text.bytesCovered(c.from, c.to);
        EXPECT_EQ(covered.first, c.first);
        EXPECT_EQ(covered.second, c.end);
    }
}

} // namespace
} // namespace quay
