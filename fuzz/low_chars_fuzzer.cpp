// SPDX-License-Identifier: MIT
// Hide Character Codes as the traffic model shows it: control characters and telnet commands
// dropped, held to the rule said without a counter and to the plain reference, in one arrival,
// in two, and indexed in slices as a View switch does it.
#include "fuzz_check.h"
#include "shown_text.h"

#include <string>

namespace {

using quay::fuzz::ShownBytes;
using quay::fuzz::asText;
using quay::fuzz::isSubsequence;

constexpr unsigned char kTelnetCommand = 255;
constexpr quay::DisplayFilters kHideCharCodes{.hideAnsi = false, .hideCharCodes = true};

bool kept(unsigned char code) {
    return code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
}

// The same rule said without a counter: a character goes if it is no kept character or if
// one of the two characters before it is a 255.
std::string expectedStrip(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool afterCommand =
            (i >= 1 && static_cast<unsigned char>(text[i - 1]) == kTelnetCommand) ||
            (i >= 2 && static_cast<unsigned char>(text[i - 2]) == kTelnetCommand);
        if (!afterCommand && kept(static_cast<unsigned char>(text[i])))
            out += text[i];
    }
    return out;
}

// True when a 255 in the last two characters would make the filter skip into what follows.
bool endsInCommand(const std::string &text) {
    const std::size_t n = text.size();
    return (n >= 1 && static_cast<unsigned char>(text[n - 1]) == kTelnetCommand) ||
           (n >= 2 && static_cast<unsigned char>(text[n - 2]) == kTelnetCommand);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const unsigned char selector = size > 0 ? data[size - 1] : 0;
    // Up to eight copies of the input, so that longer texts pass the model's checkpoints.
    std::string text;
    for (int copy = 0; copy <= selector >> 5; ++copy)
        text += asText(data, size);

    const ShownBytes whole(text, {}, kHideCharCodes);
    const std::string stripped = whole.text();
    for (char c : stripped)
        FUZZ_CHECK(kept(static_cast<unsigned char>(c)), "a character outside the kept set is shown");
    FUZZ_CHECK(isSubsequence(stripped, text), "the text shown is no subsequence of the bytes");
    FUZZ_CHECK(stripped == expectedStrip(text), "the text shown differs from the rule");
    quay::fuzz::checkShown(whole, quay::fuzz::referenceShown(text, {}, kHideCharCodes), text.size(),
                           selector);
    // What is shown holds no 255 and nothing to drop, so shown again it stays as it is.
    FUZZ_CHECK(ShownBytes(stripped, {}, kHideCharCodes).text() == stripped,
               "a second pass changed the text");

    // Two arrivals are filtered each by itself: a 255 at the end of one takes nothing of the
    // next, and otherwise they show as the bytes do at once.
    const std::size_t split = size > 0 ? data[0] % (text.size() + 1) : 0;
    const std::string head = text.substr(0, split);
    const std::string tail = text.substr(split);
    const ShownBytes twoArrivals(text, {split}, kHideCharCodes);
    FUZZ_CHECK(twoArrivals.text() == expectedStrip(head) + expectedStrip(tail),
               "two arrivals differ from filtering each by itself");
    if (!endsInCommand(head))
        FUZZ_CHECK(twoArrivals.text() == stripped, "two arrivals differ from one");
    quay::fuzz::checkShown(twoArrivals, quay::fuzz::referenceShown(text, {split}, kHideCharCodes),
                           text.size(), selector);

    // A View switch indexes the bytes in slices; the text is what one pass makes.
    const ShownBytes sliced(text, {}, kHideCharCodes, 1 + (selector & 0x3F) * 29);
    FUZZ_CHECK(sliced.text() == stripped, "indexing in slices changed the text");
    return 0;
}
