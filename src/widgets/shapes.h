// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

namespace quay {

// A filled shape without a border line: the header band's rectangle or the status lamp's circle.
class FilledShape : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Rectangle, Circle };

    explicit FilledShape(Kind kind, QColor fill, QWidget *parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(QColor fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind kind_;
    QColor fill_;
};

// The header band's status lamp: red, or green while a peer is connected or being reached, or
// grey while Quaystand listens on no port (neither waiting for a client nor holding one). To
// assistive technology it is a status bar whose name is the connection's state in words; a
// change of state is a change of that name, which reaches a screen reader as one event whatever
// has the focus.
class StatusLamp : public FilledShape {
    Q_OBJECT

public:
    static constexpr QRgb kRed = 0xFF0000;
    static constexpr QRgb kGreen = 0x00FF00;
    static constexpr QRgb kGrey = 0x808080;

    enum class State { NotConnected, Connecting, Connected, ConnectFailed, NotListening };

    explicit StatusLamp(QWidget *parent = nullptr);

    State state() const { return state_; }
    // Colour and words; nothing is announced when the state stays the same, but for a failure.
    void setState(State state);

    static QString words(State state);
    static QRgb colour(State state);
    static QString description();

private:
    State state_ = State::NotConnected;
};

} // namespace quay
