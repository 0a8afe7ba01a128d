// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace quay {

// Why the latest attempt or connection failed, on the screen: white text in a free stretch of the
// header band, wrapped over the band's height and cut short with an ellipsis where the room ends.
// The whole reason is its tool tip and, for a screen reader, its name. Its text can be selected
// and copied from the keyboard; hidden while no failure stands.
class FailureLine : public QLabel {
    Q_OBJECT

public:
    // room: the line's place in the band, which it never leaves whatever the reason's length;
    // where the band grows, the room may grow with it.
    FailureLine(const QRect &room, QWidget *parent);

    QString reason() const { return reason_; }
    void showReason(const QString &reason);
    void clearReason();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    QString reason_;
};

// The longest beginning of text (all of it when it fits) that, wrapped at word boundaries, fits
// into room with the font's metrics; a text cut short ends with an ellipsis.
QString fittedText(const QString &text, const QFontMetrics &metrics, QSize room);

} // namespace quay
