// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>
#include <QString>

#include <chrono>

namespace quay {

// What a connection attempt was aimed at, as the user typed it.
struct AttemptTarget {
    QString host;     // the host box's text, spaces trimmed
    QString portText; // the port box's text
    int port = 0;     // the port the attempt used
};

// Why an attempt failed, in a sentence for the user: the socket's error once the attempt ended.
QString endedAttemptReason(const AttemptTarget &target, QAbstractSocket::SocketError error,
                           const QString &systemText);
// An attempt still under way when the time it was given ran out.
QString timedOutAttemptReason(const AttemptTarget &target, std::chrono::milliseconds given);
// A connect call that failed at once, with the socket's description of the failure and its number.
QString refusedAttemptReason(const AttemptTarget &target, const std::string &description,
                             int number);

// Whether the text begins with a number by the leading-number rule (blanks anywhere skipped, an
// optional sign, then digits or a point and digits; or &H / &O and a digit of that base).
bool beginsWithNumber(const QString &text);

} // namespace quay
