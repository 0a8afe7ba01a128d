// SPDX-License-Identifier: MIT
#pragma once

namespace quay {

// Teaches Qt's accessibility what our own widgets are: the status lamp a status bar, the
// socket-information picture a graphic and the About box's link a link, the last two with a
// "press" action that does what their double-click does. Safe to call any number of times;
// each widget calls it when it is made.
void installAccessibleWidgets();

} // namespace quay
