// SPDX-License-Identifier: MIT
#include "widgets/command_button.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quay {

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent) {
    // Enter presses the focused button, as Space does: outside a dialog a QPushButton that is not
    // auto-default ignores Enter.
    setAutoDefault(true);
}

bool CommandButton::takesEnter() const {
    if (!isEnabled() || !isVisible())
        return false;
    if (hasFocus())
        return true;
    // The default button takes Enter unless another button has the focus.
    return isDefault() && qobject_cast<QPushButton *>(QApplication::focusWidget()) == nullptr;
}

void CommandButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style's own marks for these two are drawn below in colours that show everywhere.
    option.features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);

    if (takesEnter()) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

} // namespace quay
