// SPDX-License-Identifier: MIT
#include "client/failure_line.h"

#include <QEvent>
#include <QFontMetrics>

namespace quay {

FailureLine::FailureLine(const QRect &room, QWidget *parent) : QLabel(parent) {
    setGeometry(room);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette white = palette();
    white.setColor(QPalette::WindowText, Qt::white);
    setPalette(white);
    // Selectable from the keyboard, so that it takes the focus (Tab, or a failure) with a caret.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    hide();
}

void FailureLine::showReason(const QString &reason) {
    reason_ = reason;
    fitText();
    setToolTip(reason);
    // Named by the whole reason, not by the part that fits.
    setAccessibleName(reason);
    show();
}

void FailureLine::clearReason() {
    reason_.clear();
    hide();
    setText(QString());
    setToolTip(QString());
    setAccessibleName(QString());
}

void FailureLine::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitText();
}

void FailureLine::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fitText(); // more of the reason fits in more room
}

void FailureLine::fitText() { setText(fittedText(reason_, fontMetrics(), size())); }

QString fittedText(const QString &text, const QFontMetrics &metrics, QSize room) {
    const auto fits = [&](const QString &candidate) {
        const QRect needed = metrics.boundingRect(QRect(QPoint(0, 0), QSize(room.width(), 1 << 20)),
                                                  Qt::TextWordWrap, candidate);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (fits(text))
        return text;
    const QString ellipsis(QChar(0x2026));
    // The longest beginning that fits with the ellipsis: fitting only gets harder as it grows.
    qsizetype fitting = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fitting > 1) {
        const qsizetype middle = fitting + (tooLong - fitting) / 2;
        if (fits(text.left(middle).trimmed() + ellipsis))
            fitting = middle;
        else
            tooLong = middle;
    }
    return text.left(fitting).trimmed() + ellipsis;
}

} // namespace quay
