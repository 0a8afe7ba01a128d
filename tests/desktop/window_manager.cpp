// SPDX-License-Identifier: MIT
#include "desktop/window_manager.h"

#include "support/wait.h"
#include "support/x_input.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace quay::test {

testing::AssertionResult showAsUserFindsIt(QWidget *window) {
    window->show();
    // Generous: on a busy machine the window manager takes its time.
    if (!waitUntil([&] { return window->isActiveWindow() && QApplication::focusWidget() != nullptr; },
                   20000))
        return testing::AssertionFailure() << "the window manager did not activate the window";
    // The window is active already; this starts the count of keys that support/x_input.h keeps.
    return activateAndWait(window);
}

QRect managedFrame(const QWidget *window) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (display == nullptr || window == nullptr)
        return {};
    XSync(display, False);

    // Up the tree to the child of the root window: the outermost window of the frame.
    ::Window outer = static_cast<::Window>(window->winId());
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, outer, &root, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        outer = parent;
    }
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display, outer, &root, &x, &y, &width, &height, &border, &depth))
        return {};
    return QRect(x, y, int(width + 2 * border), int(height + 2 * border));
}

namespace {

// An X connection of the test's own, apart from Qt's: what another program on the desktop has.
using OtherConnection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

OtherConnection otherConnection() { return {XOpenDisplay(nullptr), &XCloseDisplay}; }

// A message to the window manager about the window, from a pager (source 2: the user's own
// request).
void sendToWindowManager(Display *display, const QWidget *window, const char *type,
                         std::initializer_list<long> data) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = static_cast<::Window>(window->winId());
    message.xclient.message_type = XInternAtom(display, type, False);
    message.xclient.format = 32;
    int i = 0;
    for (long value : data)
        message.xclient.data.l[i++] = value;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSync(display, False);
}

} // namespace

void requestWindowSize(const QWidget *window, QSize size) {
    const OtherConnection display = otherConnection();
    ASSERT_TRUE(display != nullptr);
    // Width and height given (bits 10 and 11), from a pager (2 << 12), the window's own gravity.
    constexpr long kWidthAndHeightFromPager = (1L << 10) | (1L << 11) | (2L << 12);
    sendToWindowManager(display.get(), window, "_NET_MOVERESIZE_WINDOW",
                        {kWidthAndHeightFromPager, 0, 0, size.width(), size.height()});
}

void requestFrameMove(const QWidget *window, QPoint frameTopLeft) {
    const OtherConnection display = otherConnection();
    ASSERT_TRUE(display != nullptr);
    // North-west gravity (1): x and y are the frame's corner; x and y given (bits 8 and 9).
    constexpr long kFrameCornerFromPager = 1L | (1L << 8) | (1L << 9) | (2L << 12);
    sendToWindowManager(display.get(), window, "_NET_MOVERESIZE_WINDOW",
                        {kFrameCornerFromPager, frameTopLeft.x(), frameTopLeft.y(), 0, 0});
}

void requestMaximized(const QWidget *window, bool maximized) {
    const OtherConnection display = otherConnection();
    ASSERT_TRUE(display != nullptr);
    sendToWindowManager(display.get(), window, "_NET_WM_STATE",
                        {maximized ? 1 : 0, // add or remove
                         long(XInternAtom(display.get(), "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                         long(XInternAtom(display.get(), "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                         2});
}

QStringList allowedActions(const QWidget *window) {
    const OtherConnection display = otherConnection();
    if (display == nullptr)
        return {};
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QStringList names;
    if (XGetWindowProperty(display.get(), static_cast<::Window>(window->winId()),
                           XInternAtom(display.get(), "_NET_WM_ALLOWED_ACTIONS", False), 0, 1024,
                           False, XA_ATOM, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 32) {
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(display.get(), atoms[i]);
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

} // namespace quay::test
