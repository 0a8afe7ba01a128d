// SPDX-License-Identifier: MIT
#include "client/host_text.h"

#include "core/trim_spaces.h"

namespace quay {

QString hostOfBoxText(const QString &text) {
    return QString::fromStdString(trimSpaces(text.toStdString()));
}

} // namespace quay
