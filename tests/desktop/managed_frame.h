#pragma once

#include <QRect>

class QWidget;

namespace quay::test {

// The frame that the window manager put round a top-level window, title bar and borders included,
// in screen coordinates, read from the X server itself: the window manager's window that holds
// the program's window. The client area alone when nothing frames it.
QRect ManagedFrame(const QWidget *window);

} // namespace quay::test
