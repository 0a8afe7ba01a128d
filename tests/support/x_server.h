// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>

namespace quay::test {

// A private X server (Xvfb, 96 dpi) for one test process, and optionally a window manager on it,
// so that tests running side by side never share a screen, a focus or a keyboard. Started
// before the QApplication exists; DISPLAY names it afterwards. Ends both when destroyed, and
// the server ends with the test process even when that dies.
class XServer {
public:
    enum class WindowManager { None, Openbox };

    explicit XServer(WindowManager windowManager);
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool running() const { return error_.empty(); }
    const std::string &error() const { return error_; } // why it did not start
    const std::string &display() const { return display_; } // ":N"

private:
    bool startServer();
    bool startWindowManager();

    pid_t serverPid_ = -1;
    pid_t windowManagerPid_ = -1;
    std::string display_;
    std::string error_;
};

// The desktop whose Qt key bindings (and platform theme) the next QApplication takes: "x11"
// (no desktop named), "kde" or "gnome". Sets the environment Qt reads to pick its theme; call
// before the QApplication exists. Returns false for an unknown name.
bool selectKeyBindings(const std::string &desktop);

} // namespace quay::test
