// SPDX-License-Identifier: MIT
#pragma once

class QString;

namespace quay {

// Asks the desktop to open a web address in the user's default program. Whether that worked is
// not reported: a missing browser or network is the desktop's business, not the program's.
void openWebAddress(const QString &address);

} // namespace quay
