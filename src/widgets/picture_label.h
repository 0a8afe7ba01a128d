// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

#include <functional>

namespace quay {

// A label showing a picture drawn for the screen it is on: at a device pixel ratio of 2 the
// picture is drawn on twice the pixels rather than enlarged, so that it stays sharp. A
// double-click, or assistive technology's "press" action, activates it.
class PictureLabel : public QLabel {
    Q_OBJECT

public:
    using Draw = std::function<QPixmap(qreal devicePixelRatio)>;

    explicit PictureLabel(Draw draw, QWidget *parent = nullptr);

signals:
    void activated();

protected:
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void drawForScreen();

    Draw draw_;
};

} // namespace quay
