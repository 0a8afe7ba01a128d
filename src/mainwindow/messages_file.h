// SPDX-License-Identifier: MIT
#pragma once

#include "core/reply_rules.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace quay {

// A named send line, sent as its tags say; shortcut 1 to 9 is Ctrl+1 to Ctrl+9, 0 none.
struct SavedMessage {
    QString name;
    QString text;
    int shortcut = 0;

    bool operator==(const SavedMessage &) const = default;
};

// What Enter and the second send button add after the typed line.
enum class EnterLineEnding { CrLf, Lf, Cr, None };

// The bytes an ending adds.
std::string_view lineEndingBytes(EnterLineEnding ending);

// Everything a program keeps between runs: the saved messages, the rules of automatic replies
// with their switch, and Enter's line ending.
struct MessagesBook {
    std::vector<SavedMessage> messages;
    std::vector<ReplyRuleText> replies;
    bool repliesOn = true;
    EnterLineEnding lineEnding = EnterLineEnding::CrLf;

    bool operator==(const MessagesBook &) const = default;
};

// The book as the file holds it: JSON, indented, the format README.md describes.
QByteArray messagesJson(const MessagesBook &book);

// The book in a file's bytes, or what is wrong with them in a sentence (and nothing else).
struct ReadMessages {
    std::optional<MessagesBook> book;
    QString problem;
};
ReadMessages readMessagesJson(const QByteArray &bytes);

} // namespace quay
