// SPDX-License-Identifier: MIT
#include "client/second_click_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

namespace quay {

SecondClickGuard::SecondClickGuard(const QList<QAbstractButton *> &buttons, QObject *parent)
    : QObject(parent), buttons_(buttons) {
    for (QAbstractButton *button : buttons_) {
        button->installEventFilter(this);
        // Connected after the button's own handler, so the time runs from the end of its work:
        // a handler that took long does not eat into the user's double-click time.
        connect(button, &QAbstractButton::clicked, this, [this] { sinceClick_.start(); });
    }
}

bool SecondClickGuard::eventFilter(QObject *watched, QEvent *event) {
    const bool press = event->type() == QEvent::MouseButtonPress
                       || event->type() == QEvent::MouseButtonDblClick;
    if (press && sinceClick_.isValid() && sinceClick_.elapsed() < QApplication::doubleClickInterval()
        && buttons_.contains(qobject_cast<QAbstractButton *>(watched)))
        return true; // never pressed, so its release clicks nothing
    return QObject::eventFilter(watched, event);
}

} // namespace quay
