// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace quay {

// Place a top-level window's whole frame, title bar and borders included, when it is first
// shown: centred on the screen (the main window) or on its owner's frame (a dialog), or beside
// the owner.
//
// The window manager frames a window only when it maps it, so the frame's size is a guess before
// that: the owner's frame, or none. When the real frame turns out different, the window is
// placed once more. From then on the window stays where the user puts it; a window placed by
// its owner goes where its rule puts it again whenever the owner's frame moves or changes size
// (maximised, restored), as long as the user has not moved it.
void centreFrameOnScreen(QWidget *window);
void centreFrameOnOwner(QWidget *dialog);
// Beside the owner's frame, level with its top: on its right where the screen has room, else on
// its left, else centred on it. For a box that stays open while the user works in the owner.
void placeFrameBesideOwner(QWidget *dialog);

} // namespace quay
