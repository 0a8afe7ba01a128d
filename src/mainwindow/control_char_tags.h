// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QValidator>

namespace quay {

// The send-line text with its control characters written as the tags that send them: CR as
// <CR>, LF as <LF>, TAB as <TAB> (every character 0-31 and 127 as its named tag), and 128-159 as
// <CHR(n)> where the line then still sends the same bytes. The line then shows what it sends and
// sends what it sent before. cursor, a position in text, is moved to the same place in the result.
QString controlCharsAsTags(const QString &text, int *cursor = nullptr);

// Keeps the send line free of raw control characters however they come in: pasted, dropped,
// middle-clicked or set by the program.
class ControlCharsAsTags : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace quay
