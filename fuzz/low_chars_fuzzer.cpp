// SPDX-License-Identifier: MIT
// The control-character and telnet-command filter.
#include "core/filters.h"
#include "fuzz_check.h"

#include <string>

namespace {

using quay::fuzz::asText;
using quay::fuzz::isSubsequence;

constexpr unsigned char kTelnetCommand = 255;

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
    const std::string text = asText(data, size);
    const std::string stripped = quay::stripLowChars(text);

    for (char c : stripped)
        FUZZ_CHECK(kept(static_cast<unsigned char>(c)),
                   "a character outside the kept set survived");
    FUZZ_CHECK(stripped.size() <= text.size(), "stripping made the text longer");
    FUZZ_CHECK(isSubsequence(stripped, text), "stripped text is no subsequence of the input");
    FUZZ_CHECK(stripped == expectedStrip(text), "stripped text differs from the rule");
    // What is left holds no 255 and nothing to drop, so a second pass keeps it all.
    FUZZ_CHECK(quay::stripLowChars(stripped) == stripped, "a second pass changed the text");

    // Chunks filter independently unless a 255 at the end of one reaches into the next.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const std::string head = text.substr(0, split);
    const std::string tail = text.substr(split);
    if (!endsInCommand(head))
        FUZZ_CHECK(stripped == quay::stripLowChars(head) + quay::stripLowChars(tail),
                   "filtering in two pieces differs from filtering at once");
    return 0;
}
