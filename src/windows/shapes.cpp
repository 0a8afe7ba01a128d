// SPDX-License-Identifier: MIT
#include "windows/shapes.h"

#include <QPainter>

namespace quay {

FilledShape::FilledShape(Kind kind, QColor fill, QWidget *parent)
    : QWidget(parent), kind_(kind), fill_(fill) {
    // Shapes take no input: clicks go to what lies behind them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FilledShape::setFillColor(QColor fill) {
    if (fill == fill_)
        return;
    fill_ = fill;
    update();
}

void FilledShape::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    if (kind_ == Kind::Rectangle) {
        painter.drawRect(rect());
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace quay
