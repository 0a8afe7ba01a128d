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

} // namespace quay
