// SPDX-License-Identifier: MIT
#pragma once

#include "core/view_text.h"

#include <utility>

namespace quay {

// A hex dump of bytes, made line by line whenever it is read; it keeps no text and no index,
// as each line is a pure function of its offset and its 16 bytes:
//
//   00000000  48 65 6c 6c 6f 0d 0a 00  ff 41 42 43 44 45 46 47  |Hello....ABCDEFG|
//
// the offset of the line's first byte in lowercase hex (8 digits, more when the dump passes
// 4 GiB, the same width on every line), two spaces, the bytes as two lowercase hex digits each
// followed by a space, one more space after the 8th and the 16th, then "|", the bytes as
// characters (32..126 as themselves, as the traffic view shows them, every other byte as "."),
// "|", and CR LF but after the last line. A last line of fewer than 16 bytes keeps the columns:
// its missing bytes are three spaces each, and its "|" follows its last character. No bytes give
// an empty text. All of it is in one colour.
class HexDumpText final : public ViewText {
public:
    // Reads bytes [from, to) of the source into out (replacing what it held).
    using ReadBytes = std::function<void(std::int64_t from, std::int64_t to, std::string &out)>;

    static constexpr std::int64_t kBytesPerLine = 16;

    // The dump of byteCount bytes that readBytes gives.
    void setSource(std::int64_t byteCount, ReadBytes readBytes);
    void setByteCount(std::int64_t byteCount) { byteCount_ = byteCount; }
    std::int64_t byteCount() const { return byteCount_; }
    void setColor(std::uint8_t color) { color_ = color; }

    // Characters of every line but the last, CR LF included.
    std::int64_t lineWidth() const { return offsetDigits() + 72; }
    std::int64_t offsetDigits() const;

    // The bytes [first, end) a selection of [from, to) stands for: from the first to the last
    // byte whose first hex digit or whose character it holds; {0, 0} when it holds none.
    std::pair<std::int64_t, std::int64_t> bytesCovered(std::int64_t from, std::int64_t to) const;

    std::int64_t length() const override;
    std::int64_t lineCount() const override;
    std::int64_t longestLine() const override;
    std::int64_t lineStart(std::int64_t line) const override;
    std::int64_t lineAt(std::int64_t position) const override;
    std::uint8_t colorAt(std::int64_t position) const override;
    void read(std::int64_t from, std::int64_t to, std::string &chars,
              std::vector<std::uint8_t> *colors = nullptr) const override;
    void readInPieces(std::int64_t from, std::int64_t to,
                      const std::function<bool(std::string_view)> &visit) const override;
    void forEachRun(std::int64_t from, std::int64_t to,
                    const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit)
        const override;

private:
    std::int64_t lines() const; // lines of bytes: none for no bytes
    std::int64_t byteCount_ = 0;
    ReadBytes readBytes_;
    std::uint8_t color_ = 0;
};

} // namespace quay
