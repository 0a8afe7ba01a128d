// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quay {

// Sets appVersion to the version text of the build: the first step of every start-up.
void setAppVersion();

// The start-up version check of both programs: sets appVersion and, when /VER or /VERSION is
// on the command line, shows the version text in a message box titled title. Returns true when it
// showed the box; the program then ends without creating its window or socket.
bool showVersionIfAsked(int argc, const char *const argv[], const QString &title);

} // namespace quay
