// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// What the traffic view paints, selects, copies and saves: a text it reads a range at a time.
// Positions count characters from 0; CR LF, a lone CR and a lone LF each end a line, and a
// line's end characters belong to the line they end. Colours are palette indexes.
class ViewText {
public:
    virtual ~ViewText() = default;

    virtual std::int64_t length() const = 0;
    virtual std::int64_t lineCount() const = 0;
    virtual std::int64_t longestLine() const = 0; // in characters, line ends not counted
    virtual std::int64_t lineStart(std::int64_t line) const = 0;  // line clipped to the lines
    virtual std::int64_t lineAt(std::int64_t position) const = 0; // position clipped to the text
    virtual std::uint8_t colorAt(std::int64_t position) const = 0; // position inside the text
    // The characters of [from, to) (clipped to the text), with their colours when asked.
    virtual void read(std::int64_t from, std::int64_t to, std::string &chars,
                      std::vector<std::uint8_t> *colors = nullptr) const = 0;
    // Hands [from, to) over in pieces of at most about a mebibyte; stops when visit returns false.
    virtual void readInPieces(std::int64_t from, std::int64_t to,
                              const std::function<bool(std::string_view)> &visit) const = 0;
    // Calls visit(color, start, count) for each maximal run of one colour in [from, to).
    virtual void forEachRun(
        std::int64_t from, std::int64_t to,
        const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit) const = 0;
};

} // namespace quay
