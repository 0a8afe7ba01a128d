// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QComboBox;

namespace quay {

// Alt with a key is a command: it picks a menu or an item by its access letter, or it does
// nothing. In the send line, where every character typed goes out to the peer, Alt with a key
// that is no access key or shortcut (Alt+Z, Alt+1) types nothing; Qt's line edit would type the
// letter. Access keys and shortcuts never reach the line (Qt takes them first), and a character
// typed with AltGr (the third level of a European layout: AltGr+Q is @ on a German one) is no
// Alt key and is typed as usual. Ctrl+Alt, which some systems give AltGr's characters with, is
// left to the line as well.
class AltKeysTypeNothing : public QObject {
public:
    explicit AltKeysTypeNothing(QComboBox *sendLine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quay
