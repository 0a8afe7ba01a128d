// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace quay::test {

// Shows a top-level window and waits until the window manager has given it the keyboard, as a
// user finds a window that a program opens; then readies the keys of support/x_input.h.
testing::AssertionResult showAsUserFindsIt(QWidget *window);

// The frame that the window manager put round a top-level window, title bar and borders included,
// in screen coordinates, read from the X server itself: the window manager's window that holds
// the program's window. The client area alone when nothing frames it.
QRect managedFrame(const QWidget *window);

// Requests of the window manager made as a pager, xdotool or the frame's buttons make them: from
// an X connection of their own, to the window manager, never to the window itself. Each returns
// once the request has reached the X server; the window manager then acts in its own time.
// The window's size, the client area and menu bar together (_NET_MOVERESIZE_WINDOW).
void requestWindowSize(const QWidget *window, QSize size);
// The frame's top left corner, as a drag of its title bar puts it.
void requestFrameMove(const QWidget *window, QPoint frameTopLeft);
// Maximised or back to its former size, as the maximise button does (_NET_WM_STATE).
void requestMaximized(const QWidget *window, bool maximized);
// The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS), by name.
QStringList allowedActions(const QWidget *window);

} // namespace quay::test
