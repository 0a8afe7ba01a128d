#pragma once

#include <QString>

namespace quay {

// The start-up version check of both programs: sets strAppVersion and, when /VER or /VERSION is
// on the command line, shows the version text in a message box titled title. Returns true when it
// showed the box; the program then ends without creating its window or socket.
bool ShowVersionIfAsked(int argc, const char *const argv[], const QString &title);

} // namespace quay
