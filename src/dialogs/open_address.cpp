// SPDX-License-Identifier: MIT
#include "dialogs/open_address.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace quay {

// Parses the address as a URL and drops openUrl's result, so callers learn nothing.
void openWebAddress(const QString &address) { QDesktopServices::openUrl(QUrl(address)); }

} // namespace quay
