// SPDX-License-Identifier: MIT
#include "mainwindow/messages_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <utility>

namespace quay {

namespace {

constexpr int kFormatVersion = 1;

// The file's words for the enumerations, in the enumerations' order.
constexpr std::array<const char *, 4> kLineEndingNames = {"CR LF", "LF", "CR", "None"};
constexpr std::array<const char *, 3> kMatchNames = {"contains", "startsLine", "expression"};
constexpr std::array<const char *, 2> kRepeatNames = {"oncePerConnection", "everyTime"};

template <typename Enum, std::size_t N>
QString nameOf(Enum value, const std::array<const char *, N> &names) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

// Reading fails with a problem that says where; thrown inside this file only.
struct Damage {
    QString problem;
};

template <typename Enum, std::size_t N>
Enum enumOf(const QJsonValue &value, const std::array<const char *, N> &names, const QString &where) {
    for (std::size_t i = 0; i < N; ++i) {
        if (value.toString() == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    }
    QStringList words;
    for (const char *name : names)
        words << QStringLiteral("\"%1\"").arg(QLatin1String(name));
    throw Damage{QStringLiteral("%1 is not one of %2.").arg(where, words.join(QStringLiteral(", ")))};
}

QJsonValue member(const QJsonObject &object, const char *key, QJsonValue::Type type,
                  const QString &where, QJsonValue fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return fallback;
    if (value.type() != type)
        throw Damage{QStringLiteral("%1 \"%2\" has the wrong kind of value.").arg(where, QLatin1String(key))};
    return value;
}

QString textMember(const QJsonObject &object, const char *key, const QString &where) {
    return member(object, key, QJsonValue::String, where, QString()).toString();
}

// Send-line text: one byte per character.
std::string bytesMember(const QJsonObject &object, const char *key, const QString &where) {
    const QString text = textMember(object, key, where);
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            throw Damage{QStringLiteral("%1 \"%2\" holds a character that is no single byte.")
                             .arg(where, QLatin1String(key))};
    }
    return text.toLatin1().toStdString();
}

SavedMessage readMessage(const QJsonValue &value, int number, std::array<bool, 10> &taken) {
    const QString where = QStringLiteral("Message %1").arg(number);
    if (!value.isObject())
        throw Damage{where + QStringLiteral(" is not an object.")};
    const QJsonObject object = value.toObject();
    SavedMessage message{textMember(object, "name", where), textMember(object, "text", where)};
    const QJsonValue shortcut = member(object, "shortcut", QJsonValue::Double, where, 0);
    message.shortcut = shortcut.toInt(-1);
    if (message.shortcut < 0 || message.shortcut > 9 || shortcut.toDouble() != message.shortcut)
        throw Damage{where + QStringLiteral(" has a shortcut other than 0 (none) or 1 to 9.")};
    if (message.shortcut != 0 && std::exchange(taken[static_cast<std::size_t>(message.shortcut)], true))
        throw Damage{where + QStringLiteral(" has the shortcut Ctrl+%1 of a message before it.")
                                 .arg(message.shortcut)};
    return message;
}

ReplyRuleText readRule(const QJsonValue &value, int number) {
    const QString where = QStringLiteral("Reply rule %1").arg(number);
    if (!value.isObject())
        throw Damage{where + QStringLiteral(" is not an object.")};
    const QJsonObject object = value.toObject();
    ReplyRuleText rule;
    rule.enabled = member(object, "on", QJsonValue::Bool, where, true).toBool();
    rule.match = enumOf<ReplyRuleText::Match>(
        member(object, "when", QJsonValue::String, where, QStringLiteral("contains")), kMatchNames,
        where + QStringLiteral(" \"when\""));
    rule.pattern = bytesMember(object, "pattern", where);
    rule.reply = bytesMember(object, "reply", where);
    rule.repeat = enumOf<ReplyRuleText::Repeat>(
        member(object, "repeat", QJsonValue::String, where, QStringLiteral("oncePerConnection")),
        kRepeatNames, where + QStringLiteral(" \"repeat\""));
    const QJsonValue delay = member(object, "delayMs", QJsonValue::Double, where, 0);
    rule.delayMs = delay.toInt(-1);
    if (rule.delayMs < 0 || delay.toDouble() != rule.delayMs)
        throw Damage{where + QStringLiteral(" has a delay that is no whole number of ms from 0.")};
    return rule;
}

MessagesBook readBook(const QJsonObject &root) {
    const QJsonValue version = member(root, "version", QJsonValue::Double, QStringLiteral("The file"),
                                      kFormatVersion);
    if (version.toInt() != kFormatVersion)
        throw Damage{QStringLiteral("The file is of format version %1; this program reads version %2.")
                         .arg(version.toDouble())
                         .arg(kFormatVersion)};
    MessagesBook book;
    const QJsonObject settings =
        member(root, "settings", QJsonValue::Object, QStringLiteral("The file"), QJsonObject()).toObject();
    book.lineEnding = enumOf<EnterLineEnding>(
        member(settings, "lineEnding", QJsonValue::String, QStringLiteral("The settings"),
               QStringLiteral("CR LF")),
        kLineEndingNames, QStringLiteral("The settings' \"lineEnding\""));
    book.repliesOn = member(settings, "automaticReplies", QJsonValue::Bool,
                            QStringLiteral("The settings"), true)
                         .toBool();
    std::array<bool, 10> taken{};
    int number = 0;
    for (const QJsonValue &message :
         member(root, "messages", QJsonValue::Array, QStringLiteral("The file"), QJsonArray()).toArray())
        book.messages.push_back(readMessage(message, ++number, taken));
    number = 0;
    for (const QJsonValue &rule :
         member(root, "replies", QJsonValue::Array, QStringLiteral("The file"), QJsonArray()).toArray())
        book.replies.push_back(readRule(rule, ++number));
    return book;
}

} // namespace

std::string_view lineEndingBytes(EnterLineEnding ending) {
    switch (ending) {
    case EnterLineEnding::CrLf: return "\r\n";
    case EnterLineEnding::Lf: return "\n";
    case EnterLineEnding::Cr: return "\r";
    case EnterLineEnding::None: break;
    }
    return {};
}

QByteArray messagesJson(const MessagesBook &book) {
    QJsonArray messages;
    for (const SavedMessage &message : book.messages) {
        messages.append(QJsonObject{{QStringLiteral("name"), message.name},
                                    {QStringLiteral("text"), message.text},
                                    {QStringLiteral("shortcut"), message.shortcut}});
    }
    QJsonArray replies;
    for (const ReplyRuleText &rule : book.replies) {
        replies.append(QJsonObject{
            {QStringLiteral("on"), rule.enabled},
            {QStringLiteral("when"), nameOf(rule.match, kMatchNames)},
            {QStringLiteral("pattern"), QString::fromLatin1(rule.pattern.data(), qsizetype(rule.pattern.size()))},
            {QStringLiteral("reply"), QString::fromLatin1(rule.reply.data(), qsizetype(rule.reply.size()))},
            {QStringLiteral("repeat"), nameOf(rule.repeat, kRepeatNames)},
            {QStringLiteral("delayMs"), rule.delayMs}});
    }
    const QJsonObject settings{{QStringLiteral("lineEnding"), nameOf(book.lineEnding, kLineEndingNames)},
                               {QStringLiteral("automaticReplies"), book.repliesOn}};
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion},
                           {QStringLiteral("settings"), settings},
                           {QStringLiteral("messages"), messages},
                           {QStringLiteral("replies"), replies}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ReadMessages readMessagesJson(const QByteArray &bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("It is not JSON that can be read: %1 at byte %2.")
                                  .arg(error.errorString())
                                  .arg(error.offset)};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("It holds no JSON object.")};
    try {
        return {readBook(document.object()), {}};
    } catch (const Damage &damage) {
        return {std::nullopt, damage.problem};
    }
}

} // namespace quay
