// SPDX-License-Identifier: MIT
#include "support/x_server.h"

#include "support/child_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quay::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = std::chrono::seconds(20);

bool hasExited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// The window that root's _NET_SUPPORTING_WM_CHECK names, if that window names itself too: the
// sign that a window manager has taken the screen.
bool windowManagerHasTakenScreen(Display *display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto readWindow = [&](Window owner, Window *value) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const int status = XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &count, &after, &data);
        const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1;
        if (found)
            *value = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return found;
    };
    Window named = None;
    Window confirmed = None;
    return readWindow(DefaultRootWindow(display), &named) && readWindow(named, &confirmed)
           && confirmed == named;
}

// Whether the window manager frames new windows yet: openbox names itself on the screen before
// its start-up is over, and a window mapped in between is never managed. A small window is mapped
// (again, until the deadline) until the window manager has put a frame round it.
bool windowManagerManagesWindows(Display *display, Clock::time_point deadline) {
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    bool managed = false;
    while (!managed && Clock::now() < deadline) {
        XMapWindow(display, probe);
        XSync(display, False);
        const auto retry = Clock::now() + std::chrono::milliseconds(500);
        while (!managed && Clock::now() < retry) {
            Window parent = None;
            Window rootReturn = None;
            Window *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, probe, &rootReturn, &parent, &children, &count)) {
                managed = parent != root;
                if (children)
                    XFree(children);
            }
            if (!managed)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!managed) {
            XUnmapWindow(display, probe);
            XSync(display, False);
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}

} // namespace

XServer::XServer(WindowManager windowManager) {
    if (!startServer())
        return;
    if (windowManager == WindowManager::Openbox && !startWindowManager())
        return;
}

XServer::~XServer() {
    stopChild(windowManagerPid_);
    stopChild(serverPid_);
}

bool XServer::startServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // -displayfd: the server picks a free display itself and writes its number when it is ready.
    serverPid_ = startChild({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                             "1280x1024x24", "-dpi", "96", "-nolisten", "tcp", "-noreset",
                             "+extension", "XTEST"},
                            pipeFds[1]);
    close(pipeFds[1]);
    std::string number = readLine(pipeFds[0], kStartDeadline);
    close(pipeFds[0]);
    if (serverPid_ < 0 || number.empty() || number.back() != '\n') {
        error_ = "Xvfb did not report a display (is the xvfb package installed?)";
        stopChild(serverPid_);
        return false;
    }
    number.pop_back();
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");

    // A key held while a busy test runs must not repeat.
    if (Display *display = XOpenDisplay(display_.c_str())) {
        XAutoRepeatOff(display);
        XCloseDisplay(display);
    }
    return true;
}

bool XServer::startWindowManager() {
    windowManagerPid_ = startChild({"openbox", "--sm-disable"});
    Display *display = XOpenDisplay(display_.c_str());
    if (display == nullptr) {
        error_ = "cannot open the display " + display_;
        return false;
    }
    const auto deadline = Clock::now() + kStartDeadline;
    bool taken = false;
    bool exited = false;
    while (!(taken = windowManagerHasTakenScreen(display)) && Clock::now() < deadline
           && !(exited = hasExited(windowManagerPid_)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    taken = taken && windowManagerManagesWindows(display, deadline);
    XCloseDisplay(display);
    if (!taken) {
        error_ = "openbox did not take the screen (is the openbox package installed?)";
        if (exited)
            windowManagerPid_ = -1;
        stopChild(windowManagerPid_);
        return false;
    }
    return true;
}

bool selectKeyBindings(const std::string &desktop) {
    // Qt picks its platform theme, and with it the key bindings of QKeySequence's standard keys,
    // from these; a KDE theme needs the session version too, without it Qt takes the generic one.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "QT_QPA_PLATFORMTHEME"})
        unsetenv(name);
    if (desktop == "x11" || desktop.empty())
        return true;
    if (desktop == "kde") {
        setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        setenv("KDE_FULL_SESSION", "true", 1);
        setenv("KDE_SESSION_VERSION", "5", 1);
        return true;
    }
    if (desktop == "gnome") {
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        return true;
    }
    return false;
}

} // namespace quay::test
