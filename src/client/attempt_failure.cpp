// SPDX-License-Identifier: MIT
#include "client/attempt_failure.h"

#include "network/socket_control.h"

namespace quay {

namespace {

// Words the reason for a failed connection attempt by the way it failed: a socket error, a timeout
// or a connect call refused at once. Causes with a wording of their own get a fixed sentence; the
// rest pass on the text they were given, with a full stop added only if it lacks one. Nothing is
// kept between calls.
QString sentence(QString text) {
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

QString endedAttemptReason(const AttemptTarget &target, QAbstractSocket::SocketError error,
                           const QString &systemText) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("The host \"%1\" was not found.").arg(target.host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1 refused the connection on port %2: nothing listens there.")
            .arg(target.host)
            .arg(target.port);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("%1 did not answer on port %2.").arg(target.host).arg(target.port);
    default:
        return sentence(QStringLiteral("The connection to %1 on port %2 failed: %3")
                            .arg(target.host)
                            .arg(target.port)
                            .arg(systemText));
    }
}

QString timedOutAttemptReason(const AttemptTarget &target, std::chrono::milliseconds given) {
    return QStringLiteral("%1 did not answer on port %2 within %3 seconds.")
        .arg(target.host)
        .arg(target.port)
        .arg(QString::number(given.count() / 1000.0)); // "10", or "0.3" for a test's short time
}

QString refusedAttemptReason(const AttemptTarget &target, const std::string &description,
                             int number) {
    // Port text such as "70000" begins with a number, so it keeps the socket's own description;
    // "abc" gets the plainer wording.
    if (number == SocketControl::PortOutOfRange && !beginsWithNumber(target.portText))
        return QStringLiteral("The port \"%1\" is not a number.").arg(target.portText);
    return sentence(QString::fromStdString(description));
}

bool beginsWithNumber(const QString &text) {
    QString number = text;
    number.remove(u' ').remove(u'\t').remove(u'\n');
    const auto isDigitOf = [](QChar c, int base) {
        bool valid = false;
        QString(c).toInt(&valid, base);
        return valid;
    };
    // "&H1F" passes on its first hex digit, while "&O9" fails because 9 is not octal. A bare "&H"
    // is too short for number[2] and fails the decimal test below.
    if (number.startsWith(u'&') && number.size() >= 3) {
        const QChar radix = number[1].toUpper();
        return (radix == u'H' && isDigitOf(number[2], 16)) || (radix == u'O' && isDigitOf(number[2], 8));
    }
    qsizetype at = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
    if (at < number.size() && number[at] == u'.')
        ++at;
    // The bounds check covers empty text and a lone sign or point: "-.5" reaches the 5, "+." runs
    // out.
    return at < number.size() && number[at] >= u'0' && number[at] <= u'9';
}

} // namespace quay
