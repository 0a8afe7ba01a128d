// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QStringList>

#include <optional>
#include <string>

namespace quay::test {

// The top-level window that the window manager of the test's screen manages for another
// process (by _NET_WM_PID), if there is one yet.
struct ProgramWindow {
    std::string title;
    QSize size;
    std::string windowClass; // the class half of WM_CLASS, which the desktop matches to a menu entry
};
std::optional<ProgramWindow> managedWindowOf(qint64 pid);

// Asks the window manager to close that window, as its close box does; false if there is none.
bool closeWindowOf(qint64 pid);

// Presses and releases Return on the test's X server, as a user's keyboard does: it goes to the
// window that has the focus, whichever process owns it.
void pressReturnOnScreen();

// The command that starts a program in a network namespace of its own (only a loopback that is
// down), so that a program which listens on a fixed port reaches no one and takes nothing from
// the machine; empty where this system offers no such namespace. The X server stays reachable
// through its socket file.
QStringList privateNetworkLauncher();

} // namespace quay::test
