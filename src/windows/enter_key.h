// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace quay {

// Enter (Return, or the keypad's Enter, which arrives with the keypad modifier) presses one
// window's default button wherever the focus is in it, except on a button or the menu bar, which
// take Enter themselves. Filters the application, ahead of the widgets: on some desktops a group box takes
// Enter as a button-press key of its own before the window would see it.
class EnterPressesDefaultButton : public QObject {
public:
    // pressDefault presses the window's default button and tells whether there was one to press.
    EnterPressesDefaultButton(std::function<bool()> pressDefault, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> pressDefault_;
    QWidget *window_ = nullptr;
};

} // namespace quay
