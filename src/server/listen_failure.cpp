// SPDX-License-Identifier: MIT
#include "server/listen_failure.h"

#include "network/socket_control.h"

namespace quay {

// Turns a failed listen into the text shown to the user, choosing the wording by failure.number. A
// port in use, a port out of range and a denied port below 1024 get their own text; other failures
// fall through to the failure's own description.
QString listenFailureMessage(const CaughtFailure &failure, double port) {
    const QString number = QString::number(port, 'g', 12);
    switch (failure.number) {
    case SocketControl::PortInUse:
        return QStringLiteral("The server port is being used by another application.");
    case SocketControl::PortOutOfRange:
        return QStringLiteral("Port %1 is out of range: a port is a number from 0 to 65535. Type "
                              "another in the Listen Port box and press Apply.")
            .arg(number);
    case SocketControl::AccessDenied:
        // Only low ports get the privilege advice: a denied port 23 does, a denied port 8080 shows
        // the description.
        if (port < 1024) {
            return QStringLiteral(
                       "Port %1 is below 1024, and only a user with administrator privileges may "
                       "listen on such a port. Type a port of 1024 or above in the Listen Port box "
                       "and press Apply, or see \"Listening on port 23 without root\" in the "
                       "README.")
                .arg(number);
        }
        break;
    default:
        break;
    }
    QString cause = QString::fromStdString(failure.description);
    if (!cause.endsWith(u'.'))
        cause += u'.';
    return cause;
}

} // namespace quay
