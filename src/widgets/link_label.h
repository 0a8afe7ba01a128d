// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace quay {

// A web link shown as a label: underlined in the palette's link colour, reached with Tab and
// followed with Enter or Space, or with a double-click (a single click does nothing), or by
// assistive technology's "press" action. Its text is shown as it is, never read as markup.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quay
