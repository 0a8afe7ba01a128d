// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quay {

// "[::1]" is how an IPv6 address is written where a port may follow; the brackets are not part
// of the address. Anything else in brackets is left as it stands (and then found by no lookup).
QString withoutAddressBrackets(const QString &host);

// A character that no host name can hold: a control character, a space of any kind, or half of
// a UTF-16 pair without its other half. Letters of every script pass (they are looked up in
// their international form), and so does what the lookup alone can judge.
bool isRefusedInHostName(char32_t c);

} // namespace quay
