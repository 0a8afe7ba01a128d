// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace quay {

// Enter (Return, or the keypad's Enter, which arrives with the keypad modifier) in one of the
// widgets handed to pressDefaultFrom presses the window's default button. Only those widgets:
// the window's text boxes and its traffic view, whose own use of Enter the window replaces. A
// button or the menu bar, and any widget added later, keeps Enter for itself. The filter sits on
// each of those widgets, so it runs before the widget and before any parent (on some desktops a
// group box takes Enter as a button-press key of its own before the window would see it).
class EnterPressesDefaultButton : public QObject {
public:
    // pressDefault presses the window's default button and tells whether there was one to press.
    EnterPressesDefaultButton(std::function<bool()> pressDefault, QObject *parent);

    void pressDefaultFrom(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> pressDefault_;
};

} // namespace quay
