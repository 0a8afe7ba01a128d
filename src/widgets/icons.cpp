// SPDX-License-Identifier: MIT
#include "widgets/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quay {

// Two terminals facing each other with a byte stream between them.
QPixmap windowIconImage(int size) {
    // No pixels, nothing to draw: a painter on an empty pixmap warns at every step.
    if (size <= 0)
        return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(58, 110, 165));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    painter.setBrush(QColor(20, 20, 20));
    painter.drawRoundedRect(QRectF(8, 12, 48, 32), 4, 4);

    QPen text(QColor(224, 224, 224), 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(text);
    painter.drawLine(QPointF(14, 22), QPointF(22, 28));
    painter.drawLine(QPointF(22, 28), QPointF(14, 34));
    painter.setPen(QPen(QColor(128, 128, 128), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(28, 34), QPointF(42, 34));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawEllipse(QRectF(12, 48, 10, 10));
    painter.setBrush(QColor(224, 224, 224));
    painter.drawRect(QRectF(28, 51, 24, 4));
    return pixmap;
}

namespace {

// Draws the window icon at whatever pixel size it is asked for, while naming the five sizes the
// icon is made of (the desktop's icon theme holds the same five).
class DrawnWindowIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        const int side = qRound(std::min(rect.width(), rect.height()) * ratio);
        if (side <= 0)
            return;
        QPixmap image = windowIconImage(side);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), image);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        return windowIconImage(std::min(size.width(), size.height()));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QIconEngine *clone() const override { return new DrawnWindowIconEngine; }
};

} // namespace

QIcon drawnWindowIcon() { return QIcon(new DrawnWindowIconEngine); }

// A plug on a cable: "this socket".
QPixmap socketInformationPixmap(qreal devicePixelRatio) {
    const int side = qRound(16 * devicePixelRatio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(7, 6.5, 2, 6));
    painter.drawEllipse(QRectF(6.8, 3, 2.4, 2.4));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace quay
