// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QComboBox;
class QWidget;

namespace quay {

// A printable key pressed in a read-only view is meant for the send line, as in chat and
// terminal programs: the send line takes the focus and the character lands at its end, so the
// rest of the typing follows it there and Enter sends it. Keys with Ctrl, Alt or Meta, and keys
// that type nothing (arrows, Page Up, the Menu key), stay the view's.
class TypingIntoSendLine : public QObject {
public:
    TypingIntoSendLine(QWidget *view, QComboBox *sendLine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *view_ = nullptr;
    QComboBox *sendLine_ = nullptr;
};

} // namespace quay
