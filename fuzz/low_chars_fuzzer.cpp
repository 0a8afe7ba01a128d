// SPDX-License-Identifier: MIT
// Hide Character Codes as the traffic model shows it: control characters and telnet commands
// dropped, held to the plain reference, in one arrival, in two (a telnet command split between
// them is one command), and indexed in slices as a View switch does it.
#include "fuzz_check.h"
#include "shown_text.h"

#include <string>

namespace {

using quay::fuzz::ShownBytes;
using quay::fuzz::asText;
using quay::fuzz::isSubsequence;

constexpr quay::DisplayFilters kHideCharCodes{.hideAnsi = false, .hideCharCodes = true};

bool kept(unsigned char code) {
    return code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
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
    FUZZ_CHECK(stripped == quay::stripLowChars(text), "the text shown differs from the rule");
    quay::fuzz::checkShown(whole, quay::fuzz::referenceShown(text, {}, kHideCharCodes), text.size(),
                           selector);
    // What is shown holds no 255 and nothing to drop, so shown again it stays as it is.
    FUZZ_CHECK(ShownBytes(stripped, {}, kHideCharCodes).text() == stripped,
               "a second pass changed the text");

    // Two arrivals show as the bytes do at once: a telnet command split between them is framed
    // as one, and nothing else of the one goes into the other.
    const std::size_t split = size > 0 ? data[0] % (text.size() + 1) : 0;
    const ShownBytes twoArrivals(text, {split}, kHideCharCodes);
    FUZZ_CHECK(twoArrivals.text() == stripped, "two arrivals differ from one");
    quay::fuzz::checkShown(twoArrivals, quay::fuzz::referenceShown(text, {split}, kHideCharCodes),
                           text.size(), selector);

    // A View switch indexes the bytes in slices; the text is what one pass makes.
    const ShownBytes sliced(text, {}, kHideCharCodes, 1 + (selector & 0x3F) * 29);
    FUZZ_CHECK(sliced.text() == stripped, "indexing in slices changed the text");
    return 0;
}
