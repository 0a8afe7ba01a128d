// SPDX-License-Identifier: MIT
#include "core/switches.h"

#include "core/trim_spaces.h"

#include <algorithm>

namespace quay {

namespace {

// ASCII only: arguments arrive as UTF-8 bytes, which a byte-wise Latin-1 mapping would damage.
std::string toUpperAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

struct SwitchPiece {
    std::string name;
    std::string value;
};

// A value is given only with "=" before any space: "NAME=value". Otherwise the name is the first
// word and the rest of the piece is ignored.
SwitchPiece splitSwitchPiece(const std::string &piece) {
    const std::size_t equals = piece.find('=');
    const std::size_t space = piece.find(' ');
    if (equals != std::string::npos && (space == std::string::npos || equals < space))
        return {piece.substr(0, equals), piece.substr(equals + 1)};
    return {piece.substr(0, space), {}};
}

std::string removeQuotes(const std::string &value) {
    if (value.empty() || value.front() != '"')
        return value;
    const std::size_t closing = value.find('"', 1);
    return value.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
}

std::string firstWord(const std::string &value) {
    std::vector<std::string> words;
    if (!splitToArray(" ", value, words, 2, 2))
        return {};
    return trimSpaces(words[1]);
}

} // namespace

bool splitToArray(const std::string &delimiter, const std::string &text,
                  std::vector<std::string> &pieces, std::int32_t limit, std::int32_t minimumCount) {
    try {
        std::vector<std::string> found;
        if (!text.empty()) {
            std::size_t from = 0;
            if (!delimiter.empty()) {
                for (std::size_t at = text.find(delimiter); at != std::string::npos;
                     at = text.find(delimiter, from)) {
                    if (limit >= 1 && found.size() + 1 >= static_cast<std::size_t>(limit))
                        break;
                    found.push_back(text.substr(from, at - from));
                    from = at + delimiter.size();
                }
            }
            found.push_back(text.substr(from));
        }
        const std::size_t positions =
            std::max(found.size(), static_cast<std::size_t>(std::max(minimumCount, 1)));
        pieces.assign(positions + 1, std::string());
        std::move(found.begin(), found.end(), pieces.begin() + 1);
        return true;
    } catch (...) {
        return false;
    }
}

std::string getSwitchValue(const std::string &commandLine, const std::string &switchName,
                           SwitchValueOptions options) {
    try {
        // Built by appending: GCC 12 sees a false overlap in " " + string at -O3 (-Wrestrict).
        std::string line(1, ' ');
        line += trimSpaces(commandLine);
        std::string key = toUpperAscii(trimSpaces(switchName));
        if (!key.empty() && key.front() == '/')
            key.erase(0, 1);

        std::vector<std::string> pieces;
        if (!splitToArray(" /", line, pieces, -1, 0))
            return {};

        std::string result;
        // The text before the first " /" is examined like a switch too.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string piece = trimSpaces(pieces[i]);
            if (piece.empty())
                continue;
            const SwitchPiece parts = splitSwitchPiece(piece);
            if (toUpperAscii(parts.name) != key)
                continue;
            if (!trimLeadingSpaces(parts.value).empty())
                result = trimSpaces(parts.value);
            else if (!options.noDefault)
                result.assign(1, '1'); // not = "1": a false -Wrestrict of GCC 12 at -O3
            break;
        }

        result = removeQuotes(result);
        if (options.firstWordOnly)
            result = firstWord(result);
        return result;
    } catch (...) {
        return {};
    }
}

bool asksForVersion(const std::string &commandLine) {
    // Both are looked up, in this order, whatever the first one gives.
    const std::string ver = getSwitchValue(commandLine, "/VER");
    const std::string version = getSwitchValue(commandLine, "/VERSION");
    return !ver.empty() || !version.empty();
}

InfoOption infoOptionOf(int argc, const char *const argv[]) {
    if (argv == nullptr)
        return InfoOption::None;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        const std::string argument = argv[i];
        if (argument == "--help")
            return InfoOption::Help;
        if (argument == "--version")
            return InfoOption::Version;
    }
    return InfoOption::None;
}

std::string commandLineFromArguments(int argc, const char *const argv[]) {
    std::string line;
    if (argv == nullptr)
        return line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        if (i > 1)
            line += ' ';
        const std::size_t space = argument.find(' ');
        const std::size_t equals = argument.find('=');
        if (!argument.empty() && space == std::string::npos) {
            line += argument;
        } else if (equals != std::string::npos && equals < space) {
            // The shell took the quotes off a value such as /NAME="a b"; put them back around
            // the value, where the user typed them, so that the switch still reads as a switch.
            line += argument.substr(0, equals + 1) + '"' + argument.substr(equals + 1) + '"';
        } else {
            line += '"' + argument + '"';
        }
    }
    return line;
}

} // namespace quay
