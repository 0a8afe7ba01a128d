// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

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

} // namespace quay::test
