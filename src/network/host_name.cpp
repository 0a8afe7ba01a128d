// SPDX-License-Identifier: MIT
#include "network/host_name.h"

#include <QHostAddress>

namespace quay {

QString withoutAddressBrackets(const QString &host) {
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']')) {
        const QString inner = host.mid(1, host.size() - 2);
        if (QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol)
            return inner;
    }
    return host;
}

// Goes by Unicode category alone: a tab (Other_Control) and U+00A0 (Separator_Space) are refused,
// punctuation passes.
bool isRefusedInHostName(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace quay
