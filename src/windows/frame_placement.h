// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace quay {

// Centre a top-level window's whole frame, title bar and borders included, on the screen (the
// main window) or on its owner's frame (a dialog), when it is first shown.
//
// The window manager frames a window only when it maps it, so the frame's size is a guess before
// that: the owner's frame, or none. When the real frame turns out different, the window is
// placed once more. From then on the window stays where the user puts it.
void centreFrameOnScreen(QWidget *window);
void centreFrameOnOwner(QWidget *dialog);

} // namespace quay
