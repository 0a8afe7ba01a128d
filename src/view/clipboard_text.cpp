// SPDX-License-Identifier: MIT
#include "view/clipboard_text.h"

namespace quay {

void LfText::append(std::string_view chars) {
    const qsizetype oldSize = text_.size();
    // One character per byte is the most the piece can need, so the text grows to that first, is
    // filled through out, and is then cut back to what was written.
    text_.resize(oldSize + static_cast<qsizetype>(chars.size()));
    QChar *out = text_.data() + oldSize;
    for (const char c : chars) {
        // A CR has already written the LF, so the LF after it is dropped: "a\r" then "\nb" gives
        // "a\n", then "b".
        const bool lfOfPair = c == '\n' && afterCr_;
        afterCr_ = c == '\r';
        if (!lfOfPair)
            *out++ = c == '\r' ? QChar(u'\n') : QChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    text_.resize(out - text_.data());
}

QStringList LazyTextMimeData::formats() const { return {QStringLiteral("text/plain")}; }

bool LazyTextMimeData::hasFormat(const QString &mimeType) const {
    return mimeType == QLatin1String("text/plain");
}

QVariant LazyTextMimeData::retrieveData(const QString &mimeType, QMetaType) const {
    if (mimeType != QLatin1String("text/plain"))
        return {};
    QString text = make_();
    if (text.isEmpty())
        return {};
    return text;
}

} // namespace quay
