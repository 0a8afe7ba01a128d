// SPDX-License-Identifier: MIT
// The traffic view's context menu, the one every text view on the desktop has.
#include "view/traffic_view.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace quay {

void TrafficView::contextMenuEvent(QContextMenuEvent *event) {
    QPoint place = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard the menu opens at the caret when it is on screen.
        const QRect caret = cellRect(selStart());
        place = viewport()->mapToGlobal(viewport()->rect().contains(caret.bottomLeft())
                                            ? caret.bottomLeft()
                                            : viewport()->rect().center());
    }

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("trafficViewMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The shortcuts are shown as a reminder; the view's own key handling serves them.
    QAction *copyAction = menu->addAction(QStringLiteral("&Copy"), this, [this] { copy(); });
    copyAction->setObjectName(QStringLiteral("trafficViewCopy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selLength() > 0);
    QAction *copyAsTagsAction =
        menu->addAction(QStringLiteral("Copy as &Tags"), this, [this] { copyAsTags(); });
    copyAsTagsAction->setObjectName(QStringLiteral("trafficViewCopyAsTags"));
    copyAsTagsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyAsTagsAction->setEnabled(selLength() > 0);
    QAction *selectAllAction =
        menu->addAction(QStringLiteral("Select &All"), this, [this] { selectAll(); });
    selectAllAction->setObjectName(QStringLiteral("trafficViewSelectAll"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(length() > 0);
    menu->popup(place);
    event->accept();
}

} // namespace quay
