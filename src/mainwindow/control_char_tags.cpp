// SPDX-License-Identifier: MIT
#include "mainwindow/control_char_tags.h"

#include "core/tags.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quay {

namespace {

bool isNamedControl(char16_t c) { return c < 0x20 || c == 0x7F; }
bool isC1Control(char16_t c) { return c >= 0x80 && c <= 0x9F; }
bool isControl(QChar c) { return isNamedControl(c.unicode()) || isC1Control(c.unicode()); }

// The bytes the expansion reads. A character beyond Latin-1 is refused when the line is sent, so
// any byte that no tag or number holds can stand for it here.
std::string expansionInput(const QString &text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '\x01';
    return bytes;
}

// What sending the line would put on the wire; nothing when the expansion fails.
std::optional<std::string> wireBytes(const QString &text) {
    try {
        return expandSpecialChars(expansionInput(text));
    } catch (...) {
        return std::nullopt;
    }
}

enum class C1 { AsTags, AsTheyAre };

QString withTags(const QString &text, C1 c1, int *cursor) {
    QString out;
    out.reserve(text.size() + 16);
    int movedCursor = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cursor != nullptr && i == *cursor)
            movedCursor = static_cast<int>(out.size());
        const char16_t c = text[i].unicode();
        if (isNamedControl(c)) {
            const std::string_view tag = namedTagOf(static_cast<unsigned char>(c));
            out += QLatin1String(tag.data(), static_cast<qsizetype>(tag.size()));
        }
        else if (isC1Control(c) && c1 == C1::AsTags)
            out += QStringLiteral("<CHR(%1)>").arg(int(c));
        else
            out += text[i];
    }
    if (cursor != nullptr)
        *cursor = movedCursor >= 0 ? movedCursor : static_cast<int>(out.size());
    return out;
}

} // namespace

QString controlCharsAsTags(const QString &text, int *cursor) {
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    const int cursorBefore = cursor != nullptr ? *cursor : 0;
    QString tagged = withTags(text, C1::AsTags, cursor);
    // A named tag gives back its byte wherever it stands (see namedTagOf); a numeric tag can
    // pair with a "<CHR(" or ")>" around it and change what the line sends, and then the 128-159
    // characters stay as they are.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return isC1Control(c.unicode()); })
        && wireBytes(tagged) != wireBytes(text)) {
        if (cursor != nullptr)
            *cursor = cursorBefore;
        tagged = withTags(text, C1::AsTheyAre, cursor);
    }
    return tagged;
}

QValidator::State ControlCharsAsTags::validate(QString &input, int &pos) const {
    input = controlCharsAsTags(input, &pos);
    return Acceptable;
}

} // namespace quay
