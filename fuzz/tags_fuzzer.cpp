// SPDX-License-Identifier: MIT
// Tag expansion of the send line, and the replace routine it is built on.
#include "core/failure.h"
#include "core/tags.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quay::fuzz::asText;

struct Tag {
    std::string_view name;
    std::string_view bytes;
};

// The named tags, written out again here so that a slip in the production table shows up.
constexpr std::array<std::string_view, 32> kControlNames = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<TAB>", "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
constexpr std::array<std::string_view, 16> kTelnetNames = {
    "<SE>", "<NOP>", "<DM>", "<BRK>",  "<IP>",   "<AO>", "<AYT>",  "<EC>",
    "<EL>", "<GA>",  "<SB>", "<WILL>", "<WONT>", "<DO>", "<DONT>", "<IAC>"};
constexpr std::array<Tag, 5> kSequenceTags = {{{"<CRLF>", "\r\n"},
                                               {"<UP>", "\x1b[A"},
                                               {"<DOWN>", "\x1b[B"},
                                               {"<LEFT>", "\x1b[D"},
                                               {"<RIGHT>", "\x1b[C"}}};

std::string_view namedTagFor(unsigned char code) {
    if (code < 32)
        return kControlNames[code];
    if (code == 127)
        return "<DEL>";
    if (code >= 240)
        return kTelnetNames[code - 240];
    return {};
}

// One numeric tag for code, in one of several spellings that all read back as code.
std::string numericTagFor(unsigned char code, unsigned spelling) {
    const std::string decimal = std::to_string(code);
    std::string number = decimal;
    switch (spelling % 6) {
    case 1: // leading zeros up to three digits
        number = std::string(3 - decimal.size(), '0') + decimal;
        break;
    case 2: // hex, small letters or capitals
        if (code < 16)
            number = std::string(spelling & 8 ? "&h" : "&H") +
                     (spelling & 16 ? "0123456789abcdef" : "0123456789ABCDEF")[code];
        break;
    case 3: // octal
        if (code < 8)
            number = "&O" + decimal;
        break;
    case 4: // blanks, which the number reading ignores
        if (decimal.size() == 1)
            number = std::string(1, " \t\n"[spelling % 3]) + decimal + " ";
        else if (decimal.size() == 2)
            number = "\t" + decimal;
        break;
    case 5: // a fraction or an exponent that rounds back to the code
        if (decimal.size() == 1)
            number = decimal + ".4";
        else if (decimal.size() == 2)
            number = decimal + ".";
        else if (code % 100 == 0)
            number = decimal.substr(0, 1) + "e2";
        break;
    default:
        break;
    }
    return "<CHR(" + number + ")>";
}

// Writes bytes as the user could type them: each byte as itself, by its named tag or by a numeric
// tag, chosen by the plan. A "<" is never typed as itself, so no tag can form by accident.
std::string typedTextFor(const std::string &bytes, const std::string &plan) {
    std::string typed;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<unsigned char>(bytes[i]);
        const auto choice = plan.empty() ? 0u : static_cast<unsigned char>(plan[i % plan.size()]);
        if (choice % 4 == 1) {
            bool matched = false;
            for (const Tag &tag : kSequenceTags) {
                if (std::string_view(bytes).substr(i).starts_with(tag.bytes)) {
                    typed += tag.name;
                    i += tag.bytes.size() - 1;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        const std::string_view named = namedTagFor(code);
        if (choice % 4 == 0 && code != '<')
            typed += static_cast<char>(code);
        else if (choice % 4 <= 1 && !named.empty())
            typed += named;
        else
            typed += numericTagFor(code, choice / 4);
    }
    return typed;
}

// Straightforward replace: left to right, without overlap, never looking at inserted text.
std::string naiveReplace(const std::string &text, const std::string &find,
                         const std::string &replacement, std::int32_t count) {
    if (find.empty())
        return text;
    std::string out;
    std::int32_t replaced = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if ((count < 1 || replaced < count) && text.compare(i, find.size(), find) == 0) {
            out += replacement;
            i += find.size();
            ++replaced;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Small texts over a three-letter alphabet, so that finds and overlaps are common.
std::string smallText(const unsigned char *data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + data[i] % 3);
    return text;
}

void checkExpansion(const std::string &typed) {
    std::string expanded;
    try {
        expanded = quay::expandSpecialChars(typed);
    } catch (const quay::Failure &) {
        // Only a numeric tag over 32 bits fails, and in three characters that takes d e 9
        // with d at least 3. Named tags produce none of those characters.
        bool overflowTag = false;
        for (std::size_t at = typed.find("<CHR("); at != std::string::npos;
             at = typed.find("<CHR(", at + 1)) {
            const std::string_view tag = std::string_view(typed).substr(at + 5, 5);
            if (tag.size() == 5 && tag[0] >= '3' && tag[0] <= '9' &&
                (tag[1] == 'e' || tag[1] == 'E') && tag.substr(2) == "9)>")
                overflowTag = true;
        }
        FUZZ_CHECK(overflowTag, "Failure without a numeric tag over 32 bits");
        return;
    }

    // Every tag starts with "<" and ends with ">".
    if (typed.find('<') == std::string::npos || typed.find('>') == std::string::npos)
        FUZZ_CHECK(expanded == typed, "text that cannot hold a tag changed");
    // Every tag is longer than what it stands for, so any change shortens the text.
    FUZZ_CHECK(expanded.size() <= typed.size(), "expansion made the text longer");
    FUZZ_CHECK(expanded.size() < typed.size() || expanded == typed,
               "text changed without getting shorter");
}

void checkRoundTrip(const std::string &bytes, const std::string &plan) {
    const std::string typed = typedTextFor(bytes, plan);
    std::string expanded;
    try {
        expanded = quay::expandSpecialChars(typed);
    } catch (const quay::Failure &) {
        FUZZ_CHECK(false, "Failure on a text of valid tags");
    }
    FUZZ_CHECK(expanded == bytes, "typed bytes did not come back as themselves");
}

void checkReplace(const unsigned char *data, std::size_t size) {
    if (size < 3)
        return;
    // Layout: count, find length, replacement length, then the three texts.
    const std::int32_t count = static_cast<std::int32_t>(data[0] % 7) - 2;
    const std::size_t findSize = data[1] % 4;
    const std::size_t replacementSize = data[2] % 5;
    data += 3;
    size -= 3;
    const std::size_t textSize = size - std::min(size, findSize + replacementSize);
    const std::string text = smallText(data, std::min<std::size_t>(textSize, 64));
    const std::string find = smallText(data + textSize, std::min(findSize, size - textSize));
    const std::string replacement =
        smallText(data + textSize + find.size(), size - textSize - find.size());

    const std::string once = quay::replaceText(text, find, replacement, -1, false);
    FUZZ_CHECK(once == naiveReplace(text, find, replacement, -1),
               "ReplaceText with count -1 differs from the plain replace");
    FUZZ_CHECK(quay::replaceText(text, find, replacement, count, false) ==
                   naiveReplace(text, find, replacement, count),
               "ReplaceText with a count differs from the plain replace");

    // A replacement that holds the find text could never settle; the call must still return
    // (a hang shows as a libFuzzer timeout).
    if (!find.empty() && replacement.find(find) != std::string::npos)
        quay::replaceText(text, find, replacement, count, true);

    // Repetition surely ends when each round shortens the text. Longer replacements without the
    // find text may still never settle ("aab", "ab" -> "bbaa" grows forever), so they stay out.
    if (!find.empty() && replacement.size() < find.size()) {
        std::string settled = text;
        while (settled.find(find) != std::string::npos)
            settled = naiveReplace(settled, find, replacement, -1);
        FUZZ_CHECK(quay::replaceText(text, find, replacement, count, true) == settled,
                   "ReplaceText with repeat differs from replacing until none is left");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string input = asText(data, size);
    checkExpansion(input);

    // The input read again as bytes to type, and its reverse as the plan of how to type them.
    checkRoundTrip(input, std::string(input.rbegin(), input.rend()));

    checkReplace(data, size);
    return 0;
}
