// SPDX-License-Identifier: MIT
#pragma once

#include <QtMessageHandler>

namespace quay {

// Watches Qt's messages while the application object is made. When the windowing platform
// cannot start (no display, or one that cannot be reached), Qt would print several lines and
// abort; the guard prints one line instead and ends the program with status 1. Other messages
// of that time are passed on once the guard goes.
class DisplayGuard {
public:
    explicit DisplayGuard(const char *command);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace quay
