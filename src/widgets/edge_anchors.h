// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace quay {

// Keeps a container's children where its layout puts them, measured from the edges they belong
// to, as the container is resized. The children are placed for the container's design size (the
// size the window opens at); a child anchored to the right or bottom edge keeps its distance
// from that edge, one anchored to both edges of a direction stretches with the container.
// Children anchored to neither edge of a direction keep their place from the left or top, as do
// children not anchored at all. So at the design size every child sits exactly where it was put.
class EdgeAnchors : public QObject {
    Q_OBJECT

public:
    EdgeAnchors(QWidget &container, QSize designSize);

    // child's present geometry is its place at the design size: anchor each child once, as it
    // is placed by the layout.
    void anchor(QWidget *child, Qt::Edges edges);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Anchored {
        QPointer<QWidget> child;
        Qt::Edges edges;
        QMargins margins; // from the container's edges at the design size
    };

    void place(const Anchored &anchored) const;

    QWidget &container_;
    QSize designSize_;
    QList<Anchored> anchored_;
};

} // namespace quay
