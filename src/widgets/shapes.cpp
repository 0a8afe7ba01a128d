// SPDX-License-Identifier: MIT
#include "widgets/shapes.h"

#include "widgets/accessible_widgets.h"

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

StatusLamp::StatusLamp(QWidget *parent)
    : FilledShape(Kind::Circle, QColor::fromRgb(kRed), parent) {
    installAccessibleWidgets();
    setAccessibleName(words(state_));
    setAccessibleDescription(description());
}

// The colour says nothing to a screen reader or to a colour-blind user: the name does. Quaydial
// puts the reason of a failed attempt here until the next state.
QString StatusLamp::description() {
    return QStringLiteral("Status lamp: red when not connected, green when connected");
}

void StatusLamp::setState(State state) {
    // Each failed attempt is news, even when the one before failed too; any other state is
    // told only when it is new.
    const bool news = state != state_ || state == State::ConnectFailed;
    state_ = state;
    setFillColor(QColor::fromRgb(colour(state)));
    if (accessibleDescription() != description())
        setAccessibleDescription(description());
    // Qt tells assistive technology of every name it is given, the same one again included.
    if (news)
        setAccessibleName(words(state));
}

QRgb StatusLamp::colour(State state) {
    switch (state) {
    case State::Connecting:
    case State::Connected:
        return kGreen;
    case State::NotListening:
        return kGrey;
    case State::NotConnected:
    case State::ConnectFailed:
        break;
    }
    return kRed;
}

QString StatusLamp::words(State state) {
    switch (state) {
    case State::Connecting:
        return QStringLiteral("Connecting");
    case State::Connected:
        return QStringLiteral("Connected");
    case State::ConnectFailed:
        return QStringLiteral("Connection failed");
    case State::NotListening:
        return QStringLiteral("Not listening");
    case State::NotConnected:
        break;
    }
    return QStringLiteral("Not connected");
}

} // namespace quay
