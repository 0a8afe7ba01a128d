// SPDX-License-Identifier: MIT
// Command-line switch parsing: the splitter and the switch lookup.
#include "core/switches.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quay::fuzz::asText;

std::string upperCase(std::string text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string lowerCase(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string join(const std::vector<std::string> &pieces, std::size_t count,
                 const std::string &delimiter) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1)
            text += delimiter;
        text += pieces[i];
    }
    return text;
}

std::size_t countOccurrences(const std::string &text, const std::string &delimiter) {
    std::size_t count = 0;
    for (std::size_t at = text.find(delimiter); at != std::string::npos;
         at = text.find(delimiter, at + delimiter.size()))
        ++count;
    return count;
}

void checkSplit(const std::string &delimiter, const std::string &text, std::int32_t limit,
                std::int32_t minimumCount) {
    std::vector<std::string> pieces{"left over"};
    FUZZ_CHECK(quay::splitToArray(delimiter, text, pieces, limit, minimumCount), "split failed");
    FUZZ_CHECK(!pieces.empty() && pieces[0].empty(), "position 0 is not empty");

    std::size_t count = 0; // pieces the text really gives
    if (!text.empty())
        count = delimiter.empty() ? 1 : countOccurrences(text, delimiter) + 1;
    if (limit >= 1)
        count = std::min(count, static_cast<std::size_t>(limit));
    const std::size_t positions =
        std::max({count, static_cast<std::size_t>(std::max(minimumCount, 0)), std::size_t{1}});
    FUZZ_CHECK(pieces.size() == positions + 1, "wrong number of positions");
    for (std::size_t i = count + 1; i < pieces.size(); ++i)
        FUZZ_CHECK(pieces[i].empty(), "a padding position is not empty");

    // Joined again with the delimiter, the pieces give back the text, with or without a limit.
    FUZZ_CHECK(join(pieces, count, delimiter) == text, "pieces do not join back into the text");
    // Only the last piece may hold the delimiter (and only when a limit stopped the cutting).
    if (!delimiter.empty()) {
        for (std::size_t i = 1; i < count; ++i)
            FUZZ_CHECK(pieces[i].find(delimiter) == std::string::npos,
                       "a piece holds the delimiter");
        if (limit < 1 && count >= 1)
            FUZZ_CHECK(pieces[count].find(delimiter) == std::string::npos,
                       "the last piece holds the delimiter without a limit");
    }
}

std::string lookup(const std::string &line, const std::string &name,
                   quay::SwitchValueOptions options = {}) {
    try {
        return quay::getSwitchValue(line, name, options);
    } catch (...) {
        FUZZ_CHECK(false, "GetSwitchValue threw");
    }
    return {};
}

void checkSwitch(const std::string &line, const std::string &name) {
    const std::string value = lookup(line, name);
    const std::string firstWord = lookup(line, name, {.firstWordOnly = true});
    const std::string valueNoDefault = lookup(line, name, {.noDefault = true});

    FUZZ_CHECK(!value.starts_with('"') && !firstWord.starts_with('"'),
               "a value begins with a quote");
    // Values are trimmed; only the text inside quotes keeps its spaces.
    if (line.find('"') == std::string::npos)
        FUZZ_CHECK(!value.starts_with(' ') && !value.ends_with(' '), "value is not trimmed");
    FUZZ_CHECK(firstWord.find(' ') == std::string::npos, "first word holds a space");
    FUZZ_CHECK(firstWord == value.substr(0, value.find(' ')),
               "first word is not the value's text before its first space");
    FUZZ_CHECK(valueNoDefault == value || (value == "1" && valueNoDefault.empty()),
               "no default changed more than the bare switch's 1");

    // A value is found only under the switch's name.
    std::string key = upperCase(name);
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    if (key.starts_with('/'))
        key.erase(0, 1);
    if (!value.empty())
        FUZZ_CHECK(upperCase(line).find(key) != std::string::npos, "value found for an absent name");

    // The key's letter case, a slash and spaces around it do not matter. (A key that still
    // begins with "/" or a space would lose it on a second normalisation.)
    if (!key.empty() && !key.starts_with('/') && !key.starts_with(' ')) {
        FUZZ_CHECK(lookup(line, lowerCase(key)) == value, "name's letter case mattered");
        FUZZ_CHECK(lookup(line, "  /" + key + " ") == value,
                   "slash or spaces around the name mattered");
    }

    // The first occurrence wins: another one appended leaves a found value alone, and only fills in
    // an absent one. (Without quotes in the line, found always means a non-empty value.)
    if (!key.empty() && key.find_first_of(" =/") == std::string::npos) {
        const std::string appended = lookup(line + " /" + key + "=zz", name);
        if (!value.empty())
            FUZZ_CHECK(appended == value, "a later occurrence overrode the first");
        else if (line.find('"') == std::string::npos)
            FUZZ_CHECK(appended == "zz", "an appended switch was not found");
    }
}

void checkVersion(const std::string &line) {
    const bool asks = quay::asksForVersion(line);
    FUZZ_CHECK(asks == (!lookup(line, "/VER").empty() ||
                        !lookup(line, "/VERSION").empty()),
               "AsksForVersion disagrees with the two switch values");
    // The first switch decides, so a bare /VER or /VERSION in front always asks.
    FUZZ_CHECK(quay::asksForVersion("/VER " + line), "a leading /VER did not ask");
    FUZZ_CHECK(quay::asksForVersion("/version " + line), "a leading /version did not ask");
    // Appended, it asks unless an earlier /VER= ... quoted to nothing wins.
    if (line.find('"') == std::string::npos)
        FUZZ_CHECK(quay::asksForVersion(line + " /VER"), "a trailing /VER did not ask");
}

// The name of the first switch in the line, so that lookups also find something.
std::string firstSwitchName(const std::string &line) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos)
        return "NAME";
    const std::size_t end = line.find_first_of(" =", slash + 1);
    return line.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string line = asText(data, size);

    const std::array<std::string, 3> names = {firstSwitchName(line), "/VER", "x"};
    for (const std::string &name : names)
        checkSwitch(line, name);
    checkVersion(line);

    const std::string ownDelimiter = line.substr(0, size > 0 ? 1 + data[0] % 3 : 0);
    const std::array<std::string, 5> delimiters = {" /", " ", "", "aa", ownDelimiter};
    const std::array<std::int32_t, 5> limits = {-1, 0, 1, 2, 5};
    const std::array<std::int32_t, 3> minimumCounts = {0, 2, 9};
    for (const std::string &delimiter : delimiters) {
        for (std::int32_t limit : limits) {
            for (std::int32_t minimumCount : minimumCounts)
                checkSplit(delimiter, line, limit, minimumCount);
        }
    }
    return 0;
}
