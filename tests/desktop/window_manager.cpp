// SPDX-License-Identifier: MIT
#include "desktop/window_manager.h"

#include "support/wait.h"
#include "support/x_input.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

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

} // namespace quay::test
