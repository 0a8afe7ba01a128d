// SPDX-License-Identifier: MIT
#include "support/program_windows.h"

#include <QGuiApplication>
#include <QProcess>

#include <vector>

// Last: Xlib's macros (None, Status ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quay::test {
namespace {

// Finds, inspects and closes another process's window through the X server, sends a key press to
// the screen, and picks a command that runs a program in a network namespace of its own. The
// window functions share the X connection of this process's QGuiApplication, so that must exist
// before they are called. They find a window by process id through properties on the root and
// client windows, which only works under a window manager that keeps the client list.
Display *testDisplay() {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// Format 8 data goes into text and leaves the returned list empty; format 32 data comes back as
// the list. A property that is absent or of another type gives an empty list and leaves text
// untouched.
std::vector<unsigned long> windowProperty(Display *display, ::Window window, const char *name,
                                          Atom type, std::string *text = nullptr) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    // The length counts 32-bit units, so 1024 reads at most 1024 list values or 4096 bytes of
    // text.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        // Xlib hands over format 32 items as C longs even where a long has 64 bits, hence the cast
        // to unsigned long rather than to a 32-bit type.
        if (text != nullptr && format == 8)
            text->assign(reinterpret_cast<const char *>(data), count);
        else if (format == 32)
            values.assign(reinterpret_cast<unsigned long *>(data),
                          reinterpret_cast<unsigned long *>(data) + count);
    }
    if (data)
        XFree(data);
    return values;
}

// The first window the window manager manages for the process, or 0.
::Window clientWindowOf(Display *display, qint64 pid) {
    const ::Window root = DefaultRootWindow(display);
    for (unsigned long window : windowProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto pids = windowProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (!pids.empty() && qint64(pids.front()) == pid)
            return window;
    }
    return 0;
}

} // namespace

std::optional<ProgramWindow> managedWindowOf(qint64 pid) {
    Display *display = testDisplay();
    if (display == nullptr)
        return std::nullopt;
    if (const ::Window window = clientWindowOf(display, pid)) {
        ProgramWindow found;
        windowProperty(display, window, "_NET_WM_NAME",
                       XInternAtom(display, "UTF8_STRING", False), &found.title);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        found.size = QSize(attributes.width, attributes.height);
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            if (hint.res_class)
                found.windowClass = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return found;
    }
    return std::nullopt;
}

// True means that the request was sent, not that the window has closed; the program may still ask
// its user first.
bool closeWindowOf(qint64 pid) {
    Display *display = testDisplay();
    const ::Window window = display ? clientWindowOf(display, pid) : 0;
    if (window == 0)
        return false;
    // The request a pager or the window's close box makes of the window manager.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2; // from a pager: the user's own request
    // Sent to the root window with the substructure masks, since that is where the window manager
    // listens.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XFlush(display);
    return true;
}

// The key goes to whatever window holds the keyboard focus, in whichever process.
void pressReturnOnScreen() {
    Display *display = testDisplay();
    if (display == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Waits until the server has processed both the press and the release.
    XSync(display, False);
}

// The result ends in "--", so a caller appends the program and its arguments. It is empty when
// neither form works.
QStringList privateNetworkLauncher() {
    // As root a plain network namespace; otherwise one inside a user namespace, where the
    // system allows those.
    for (const QStringList &launcher :
         {QStringList{QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--")},
          QStringList{QStringLiteral("unshare"), QStringLiteral("--net"),
                      QStringLiteral("--map-root-user"), QStringLiteral("--")}}) {
        QProcess probe;
        probe.start(launcher.front(), launcher.mid(1) << QStringLiteral("true"));
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            return launcher;
    }
    return {};
}

} // namespace quay::test
