#pragma once

#include <QKeySequence>

#include <vector>

namespace quay {

// One item of the Keys menu or of its three arrays; an empty caption is a separator bar, which
// appends nothing.
struct KeyItem {
    const char *caption;
    const char *tag;
    QKeySequence shortcut = {};
};

const std::vector<KeyItem> &KeysMenuItems();   // Escape, CR, LF, CRLF
const std::vector<KeyItem> &ArrowKeyItems();   // mnuKeysArrowArray
const std::vector<KeyItem> &ChrValueItems();   // mnuKeysChrArray
const std::vector<KeyItem> &IacValueItems();   // mnuKeysIacArray

} // namespace quay
