// SPDX-License-Identifier: MIT
#include "widgets/enter_key.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace quay {

EnterPressesDefaultButton::EnterPressesDefaultButton(std::function<bool()> pressDefault,
                                                     QObject *parent)
    : QObject(parent), pressDefault_(std::move(pressDefault)) {}

void EnterPressesDefaultButton::pressDefaultFrom(QWidget *widget) {
    widget->installEventFilter(this);
    // An editable combo box hands keys to its line edit directly; the line edit may also have
    // the focus itself.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
}

bool EnterPressesDefaultButton::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!pressDefault_())
        return false;
    event->accept();
    return true;
}

} // namespace quay
