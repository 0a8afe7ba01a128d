// SPDX-License-Identifier: MIT
#include "windows/enter_key.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

namespace quay {

namespace {

// A focused button presses itself; the menu bar, with the keyboard in it, opens its menu.
bool takesEnterItself(const QWidget *widget) {
    // The casts match subclasses too, so check boxes and tool buttons count as buttons.
    return qobject_cast<const QAbstractButton *>(widget) != nullptr
           || qobject_cast<const QMenuBar *>(widget) != nullptr;
}

} // namespace

EnterPressesDefaultButton::EnterPressesDefaultButton(std::function<bool()> pressDefault,
                                                     QWidget *window)
    : QObject(window), pressDefault_(std::move(pressDefault)), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool EnterPressesDefaultButton::eventFilter(QObject *watched, QEvent *event) {
    // An application-wide filter also sees events of objects that are not widgets; this test makes
    // the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Keys in other windows, dialogs owned by this one included, pass untouched.
    if (widget->window() != window_ || takesEnterItself(widget))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Masking out the keypad flag lets the keypad's Enter through, while Ctrl+Enter or Shift+Enter
    // still goes to the widget.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // With no button to press, Enter goes on to the focused widget as usual.
    if (!pressDefault_())
        return false;
    event->accept();
    return true;
}

} // namespace quay
