// SPDX-License-Identifier: MIT
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quay::test {

// Whether a line (without its line end) is a connection event line: "--- hh:mm:ss.uuuuuu ... ---".
inline bool isEventLine(std::string_view line) {
    constexpr std::string_view time = "00:00:00.000000";
    if (line.size() < 4 + time.size() + 5 || !line.starts_with("--- ") || !line.ends_with(" ---"))
        return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const char c = line[4 + i];
        if (time[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != time[i])
            return false;
    }
    return line[4 + time.size()] == ' ';
}

// The view's text without its connection event lines and their line ends, and without the line
// end the view put before one that came in the middle of a line: what the received (and shown
// sent) bytes make, for tests about those. A line end before an event line counts as the view's
// own unless it ends a CHR(10) marker; so a text shown with Hide Character Codes, where a
// received line end is a bare line end, is not for this.
inline std::string withoutEventLines(const std::string &text) {
    std::string result;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t end = text.find("\r\n", lineStart);
        const std::size_t next = end == std::string::npos ? text.size() : end + 2;
        const bool atLineStart = lineStart == 0 || text[lineStart - 1] == '\n';
        if (atLineStart && end != std::string::npos
            && isEventLine(std::string_view(text).substr(lineStart, end - lineStart))) {
            if (result.ends_with("\r\n") && !result.ends_with("CHR(10)\r\n") && lineStart > 2)
                result.resize(result.size() - 2);
        } else {
            result.append(text, lineStart, next - lineStart);
        }
        lineStart = next;
    }
    return result;
}

} // namespace quay::test
