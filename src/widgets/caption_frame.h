// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

namespace quay {

// A frame whose caption sits across its top line, the line drawn through the caption's middle,
// with an etched line round the rest. The desktop styles draw a group box's caption above its
// box instead, which pushes the top line down onto a first row placed at y 16.
class CaptionFrame : public QGroupBox {
    Q_OBJECT

public:
    explicit CaptionFrame(const QString &caption, QWidget *parent = nullptr);

    // Where the caption's text is drawn, in the frame's coordinates.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quay
