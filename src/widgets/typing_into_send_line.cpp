// SPDX-License-Identifier: MIT
#include "widgets/typing_into_send_line.h"

#include "widgets/append_text.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace quay {

// Owned by the view it filters, so the filter lasts no longer than the view.
TypingIntoSendLine::TypingIntoSendLine(QWidget *view, QComboBox *sendLine)
    : QObject(view), view_(view), sendLine_(sendLine) {
    view_->installEventFilter(this);
}

bool TypingIntoSendLine::eventFilter(QObject *watched, QEvent *event) {
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shift is left out on purpose: Shift+A arrives as the text "A" and is typed like any other
    // character.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    // all_of() is true for an empty range, hence the separate isEmpty() test; Enter, Tab and
    // Backspace carry control characters, which fail isPrint().
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    if (!sendLine_->isEnabled())
        return false;
    sendLine_->setFocus(Qt::OtherFocusReason);
    appendText(*sendLine_, text);
    return true;
}

} // namespace quay
