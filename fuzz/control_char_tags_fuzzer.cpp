// SPDX-License-Identifier: MIT
// The send line's control characters written as tags (controlCharsAsTags and the validator
// that applies it): no control character is left but 128..159 where their tags would change
// what the line sends, the line sends the same bytes as before, each character is replaced by
// its tag and nothing else changes (against a table written out here), the cursor stays after
// the same characters, and a second pass changes nothing.
//
// The first byte says how the rest makes the line: a byte a character (0..255), or two bytes a
// UTF-16 unit; the second says where the cursor is.
#include "core/failure.h"
#include "core/tags.h"
#include "fuzz_check.h"
#include "mainwindow/control_char_tags.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 32> kControlNames = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<TAB>", "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

bool isNamedControl(char16_t c) { return c < 0x20 || c == 0x7F; }
bool isC1(char16_t c) { return c >= 0x80 && c <= 0x9F; }

// The text with each control character as its tag: 0..31 and 127 by name, 128..159 as
// <CHR(n)> when c1AsTags, else as they are.
QString tagged(const QString &text, bool c1AsTags) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            out += QLatin1String(kControlNames[u].data(), static_cast<qsizetype>(kControlNames[u].size()));
        else if (u == 0x7F)
            out += QStringLiteral("<DEL>");
        else if (isC1(u) && c1AsTags)
            out += QStringLiteral("<CHR(%1)>").arg(int(u));
        else
            out += c;
    }
    return out;
}

// What sending the line puts on the wire (a character beyond Latin-1 is refused when sent; any
// byte no tag holds stands for it), or nothing when the expansion fails.
std::optional<std::string> sent(const QString &text) {
    std::string bytes;
    for (QChar c : text)
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '\x01';
    try {
        return quay::expandSpecialChars(bytes);
    } catch (const quay::Failure &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size < 2)
        return 0;
    QString text;
    if ((data[0] & 1) == 0) {
        for (std::size_t i = 2; i < size; ++i)
            text += QChar(data[i]);
    } else {
        for (std::size_t i = 2; i + 1 < size; i += 2)
            text += QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    const int cursorBefore = static_cast<int>(data[1] % (text.size() + 1));

    int cursor = cursorBefore;
    const QString shown = quay::controlCharsAsTags(text, &cursor);
    FUZZ_CHECK(quay::controlCharsAsTags(text) == shown, "the cursor changes the text");
    for (QChar c : shown)
        FUZZ_CHECK(!isNamedControl(c.unicode()), "a control character 0..31 or 127 is left");

    const bool c1Left = std::any_of(shown.begin(), shown.end(), [](QChar c) { return isC1(c.unicode()); });
    FUZZ_CHECK(shown == tagged(text, !c1Left), "a character became something other than its tag");
    if (c1Left)
        FUZZ_CHECK(sent(tagged(text, true)) != sent(text),
                   "128..159 are left although their tags would send the same bytes");
    FUZZ_CHECK(sent(shown) == sent(text), "the line sends other bytes than before");

    FUZZ_CHECK(cursor == tagged(text.left(cursorBefore), !c1Left).size(),
               "the cursor is not after the same characters");

    int again = cursor;
    FUZZ_CHECK(quay::controlCharsAsTags(shown, &again) == shown && again == cursor,
               "a second pass changes the line or moves the cursor");

    // The send line's validator: the line as controlCharsAsTags leaves it, always acceptable.
    quay::ControlCharsAsTags validator;
    QString input = text;
    int position = cursorBefore;
    FUZZ_CHECK(validator.validate(input, position) == QValidator::Acceptable && input == shown
                   && position == cursor,
               "the validator leaves the line otherwise");
    return 0;
}
