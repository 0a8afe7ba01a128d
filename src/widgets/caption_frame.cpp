// SPDX-License-Identifier: MIT
#include "widgets/caption_frame.h"

#include <QPainter>

namespace quay {

namespace {

constexpr int kCaptionX = 8;       // the caption's text starts here
constexpr int kCaptionPadding = 2; // the top line stops this far either side of the caption

} // namespace

CaptionFrame::CaptionFrame(const QString &caption, QWidget *parent) : QGroupBox(caption, parent) {}

QRect CaptionFrame::captionRect() const {
    const QFontMetrics metrics(font());
    return QRect(kCaptionX, 0, metrics.horizontalAdvance(title()), metrics.height());
}

void CaptionFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect caption = captionRect();
    const int lineY = caption.center().y();
    const int right = width() - 1;
    const int bottom = height() - 1;

    // Etched: a shadow line with a white line one pixel below and to the right of it. The top
    // line leaves a gap where the caption is written.
    const int gapLeft = caption.left() - kCaptionPadding;
    const int gapRight = caption.right() + kCaptionPadding;
    const auto outline = [&](int offset) {
        const int top = lineY + offset;
        const int r = right - 1 + offset;
        const int b = bottom - 1 + offset;
        painter.drawLine(offset, top, offset, b);
        painter.drawLine(offset, b, r, b);
        painter.drawLine(r, top, r, b);
        painter.drawLine(offset, top, gapLeft - 1, top);
        painter.drawLine(gapRight + 1, top, r, top);
    };
    painter.setPen(palette().color(QPalette::Dark));
    outline(0);
    painter.setPen(palette().color(QPalette::Light));
    outline(1);

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

} // namespace quay
