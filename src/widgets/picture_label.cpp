// SPDX-License-Identifier: MIT
#include "widgets/picture_label.h"

#include "widgets/accessible_widgets.h"

#include <QEvent>
#include <QMouseEvent>

namespace quay {

PictureLabel::PictureLabel(Draw draw, QWidget *parent) : QLabel(parent), draw_(std::move(draw)) {
    installAccessibleWidgets();
    drawForScreen();
}

bool PictureLabel::event(QEvent *event) {
    // The screen, and with it the pixel ratio, is known for sure once the label is shown, and
    // changes when its window moves to another screen.
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal)
        drawForScreen();
    return QLabel::event(event);
}

void PictureLabel::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit activated();
}

void PictureLabel::drawForScreen() {
    const qreal ratio = devicePixelRatioF();
    if (pixmap().isNull() || pixmap().devicePixelRatio() != ratio)
        setPixmap(draw_(ratio));
}

} // namespace quay
