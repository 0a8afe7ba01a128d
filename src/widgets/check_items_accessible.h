// SPDX-License-Identifier: MIT
#pragma once

class QMenu;

namespace quay {

// Qt's accessibility tells assistive technology nothing of a checkable menu item that is
// cleared: its bridge to the accessibility bus has no role for a check item and passes on no
// "checkable" state, so an option that is off reads like a command, and one that is on like a
// command that happens to be checked. The items of a menu given here reach the bus as check
// boxes where they are checkable, checked or not, with an event each time one is ticked or
// cleared, and as menu items and separators otherwise. The menu keeps its place in the tree and
// each item its index. Call it on the new menu before anything asks for its accessibility; the
// menu holds commands and options, no submenus.
void exposeCheckItems(QMenu *menu);

} // namespace quay
