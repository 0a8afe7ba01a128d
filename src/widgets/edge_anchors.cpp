// SPDX-License-Identifier: MIT
#include "widgets/edge_anchors.h"

#include <QEvent>
#include <QWidget>

namespace quay {

namespace {

// One direction of a child's place: its start and length in a container of the given length.
struct Span {
    int start;
    int length;
};

Span placedSpan(bool nearEdge, bool farEdge, int nearMargin, int farMargin, Span now,
                int containerLength) {
    if (nearEdge && farEdge)
        return {nearMargin, containerLength - nearMargin - farMargin};
    if (farEdge) // the child's own length may have changed since (a label sized to its text)
        return {containerLength - farMargin - now.length, now.length};
    return now;
}

} // namespace

EdgeAnchors::EdgeAnchors(QWidget &container, QSize designSize)
    : QObject(&container), container_(container), designSize_(designSize) {
    container_.installEventFilter(this);
}

void EdgeAnchors::anchor(QWidget *child, Qt::Edges edges) {
    const QRect place = child->geometry();
    const Anchored anchored{child, edges,
                            QMargins(place.left(), place.top(),
                                     designSize_.width() - place.left() - place.width(),
                                     designSize_.height() - place.top() - place.height())};
    anchored_.append(anchored);
    // The container may have its final size already.
    this->place(anchored);
}

bool EdgeAnchors::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &container_ && event->type() == QEvent::Resize) {
        for (const Anchored &anchored : anchored_)
            place(anchored);
    }
    return false;
}

void EdgeAnchors::place(const Anchored &anchored) const {
    QWidget *child = anchored.child;
    if (child == nullptr)
        return;
    const QRect now = child->geometry();
    const Span across =
        placedSpan(anchored.edges.testFlag(Qt::LeftEdge), anchored.edges.testFlag(Qt::RightEdge),
                   anchored.margins.left(), anchored.margins.right(), {now.left(), now.width()},
                   container_.width());
    const Span down =
        placedSpan(anchored.edges.testFlag(Qt::TopEdge), anchored.edges.testFlag(Qt::BottomEdge),
                   anchored.margins.top(), anchored.margins.bottom(), {now.top(), now.height()},
                   container_.height());
    child->setGeometry(across.start, down.start, across.length, down.length);
}

} // namespace quay
