// SPDX-License-Identifier: MIT
#include "widgets/link_label.h"

#include "widgets/accessible_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace quay {

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    installAccessibleWidgets();
    setTextFormat(Qt::PlainText);
    setText(text);
    // Tab reaches it; a click does not move the focus, as a click does nothing here.
    setFocusPolicy(Qt::TabFocus);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // The link colour of the palette in use, light or dark, rather than one fixed blue.
    setForegroundRole(QPalette::Link);
}

void LinkLabel::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        emit activated();
        return;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit activated();
}

void LinkLabel::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The style's focus frame round the text, so that a keyboard user sees where Tab went.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    const QRect text = fontMetrics().boundingRect(contentsRect(), int(alignment()), this->text());
    option.rect = text.adjusted(-2, 0, 2, 0) & rect();
    option.backgroundColor = palette().color(QPalette::Window);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace quay
