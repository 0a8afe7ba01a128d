// SPDX-License-Identifier: MIT
// Hide ANSI Codes as the traffic model shows it: held to what removing ESC "[" ... letter
// sequences must do to a text (an ESC-free head and a tail that cannot touch a sequence pass
// through, a complete sequence put in vanishes) and to the plain reference, alone and with Hide
// Character Codes, in one arrival and in two. The reference's letter search is held to its rule.
#include "fuzz_check.h"
#include "shown_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quay::fuzz::ShownBytes;
using quay::fuzz::asText;
using quay::fuzz::isAsciiDigit;
using quay::fuzz::isAsciiLetter;
using quay::fuzz::isSubsequence;

constexpr std::string_view kIntroducer = "\x1b[";
constexpr quay::DisplayFilters kHideAnsi{.hideAnsi = true, .hideCharCodes = false};

// The filter leaves a text alone exactly when no ESC "[" in it has a letter somewhere after it.
bool hasCompleteSequence(std::string_view text) {
    const std::size_t first = text.find(kIntroducer);
    if (first == std::string_view::npos)
        return false;
    for (std::size_t i = first + 2; i < text.size(); ++i) {
        if (isAsciiLetter(text[i]))
            return true;
    }
    return false;
}

// What the model shows of the bytes as one arrival with Hide ANSI Codes.
std::string shownWithoutAnsi(const std::string &bytes) { return ShownBytes(bytes, {}, kHideAnsi).text(); }

void checkStrip(const std::string &text) {
    const std::string stripped = quay::stripAnsiCodes(text);
    FUZZ_CHECK(stripped.size() <= text.size(), "stripping made the text longer");
    FUZZ_CHECK(isSubsequence(stripped, text), "stripped text is no subsequence of the input");
    FUZZ_CHECK((stripped == text) == !hasCompleteSequence(text),
               "unchanged although a sequence is complete, or changed although none is");
    // Not idempotent in general: removing a sequence can join an ESC to a later "[" ... letter.
    // A second pass changes nothing exactly when the first left no complete sequence.
    const std::string twice = quay::stripAnsiCodes(stripped);
    FUZZ_CHECK((twice == stripped) == !hasCompleteSequence(stripped),
               "second pass disagrees with what the first left");

    const std::string shown = shownWithoutAnsi(text);
    FUZZ_CHECK(shown == quay::convertData(stripped), "the model differs from the plain filter");
    if (text.find('\x1b') == std::string::npos)
        FUZZ_CHECK(shown == quay::convertData(text), "text without ESC changed");
}

void checkSplits(const std::string &text, unsigned char selector) {
    const std::string shown = shownWithoutAnsi(text);

    // A head without ESC cannot start or end a sequence, so it passes through untouched.
    const std::size_t headEnd = std::min(text.find('\x1b'), text.size());
    const std::string head = text.substr(0, headEnd);
    const std::string rest = text.substr(headEnd);
    FUZZ_CHECK(shown == quay::convertData(head) + shownWithoutAnsi(rest), "an ESC-free head was changed");

    // A complete sequence put in after that head vanishes and changes nothing around it.
    std::string sequence(kIntroducer);
    const std::string_view parameters = "0123456789;?~ !\"#$%&'()*+,-./:<=>[\\]^_`{|}";
    for (unsigned i = 0; i < selector % 6; ++i)
        sequence += parameters[(selector + 7 * i) % parameters.size()];
    sequence += static_cast<char>(selector & 1 ? 'A' + selector % 26 : 'a' + selector % 26);
    FUZZ_CHECK(shownWithoutAnsi(head + sequence + rest) == shown,
               "an inserted complete sequence did not vanish cleanly");

    // A tail with no ESC, "[" or letter can neither start nor end a sequence.
    std::size_t tailStart = text.size();
    while (tailStart > 0) {
        const char c = text[tailStart - 1];
        if (c == '\x1b' || c == '[' || isAsciiLetter(c))
            break;
        --tailStart;
    }
    const std::string tail = text.substr(tailStart);
    FUZZ_CHECK(shown == shownWithoutAnsi(text.substr(0, tailStart)) + quay::convertData(tail),
               "a tail that cannot touch a sequence was changed");
}

// The model against the plain form, the bytes behind its characters included.
void checkAgainstReference(const std::string &text, unsigned char selector) {
    const quay::DisplayFilters filters{.hideAnsi = true, .hideCharCodes = (selector & 2) != 0};
    const ShownBytes whole(text, {}, filters);
    quay::fuzz::checkShown(whole, quay::fuzz::referenceShown(text, {}, filters), text.size(), selector);
    // Each arrival is filtered by itself: a sequence cut in two stays.
    const std::size_t split = text.size() * selector / 256;
    const ShownBytes twoArrivals(text, {split}, filters);
    quay::fuzz::checkShown(twoArrivals, quay::fuzz::referenceShown(text, {split}, filters), text.size(),
                           selector);
    const ShownBytes sliced(text, {}, filters, 1 + (selector >> 2) * 23);
    FUZZ_CHECK(sliced.text() == whole.text(), "indexing in slices changed the text");
}

void checkFindCharClass(const std::string &text, unsigned char selector) {
    const bool digits = selector & 1;
    const auto start = static_cast<std::int32_t>(selector % (text.size() + 3)) - 1;
    const std::int32_t found = quay::findCharClass(
        text, start, digits ? quay::CharClass::Digit : quay::CharClass::Letter);
    if (start < 1) {
        FUZZ_CHECK(found >= 0, "negative index from FindCharClass");
        return;
    }
    const auto matches = [digits](char c) { return digits ? isAsciiDigit(c) : isAsciiLetter(c); };
    if (found == 0) {
        for (std::size_t i = start - 1; i < text.size(); ++i)
            FUZZ_CHECK(!matches(text[i]), "FindCharClass missed a match");
        return;
    }
    FUZZ_CHECK(found >= start && static_cast<std::size_t>(found) <= text.size(),
               "FindCharClass index out of range");
    FUZZ_CHECK(matches(text[found - 1]), "FindCharClass index is no match");
    for (std::int32_t i = start; i < found; ++i)
        FUZZ_CHECK(!matches(text[i - 1]), "FindCharClass skipped an earlier match");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text = asText(data, size);
    const unsigned char selector = size > 0 ? data[size - 1] : 0;
    checkStrip(text);
    checkSplits(text, selector);
    checkFindCharClass(text, selector);
    // Against the reference also in up to eight copies, so that longer texts pass the model's
    // checkpoints.
    std::string copies;
    for (int copy = 0; copy <= selector >> 5; ++copy)
        copies += text;
    checkAgainstReference(copies, selector);
    return 0;
}
