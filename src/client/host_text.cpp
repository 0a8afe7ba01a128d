// SPDX-License-Identifier: MIT
#include "client/host_text.h"

namespace quay {

QString hostOfBoxText(const QString &text) {
    // Trimmed as UTF-16: a way through UTF-8 would turn half of a pair into a "?", and the socket
    // could no longer name the character no host name can hold.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.sliced(from, to - from);
}

} // namespace quay
