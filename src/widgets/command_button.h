// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace quay {

// A push button of the main window that shows, whatever the background behind it, the two things
// a keyboard user needs: a black border on the button that Enter presses (the focused button, or
// else the default one) and a dotted rectangle inside the button that has the focus. The desktop
// style draws both in its highlight colour, which is lost on the blue header band.
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    CommandButton(const QString &caption, QWidget *parent);

    // True when Enter, pressed now, would press this button.
    bool takesEnter() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quay
