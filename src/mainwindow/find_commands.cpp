// SPDX-License-Identifier: MIT
#include "mainwindow/find_commands.h"

#include "mainwindow/find_box.h"

#include <QAction>
#include <QMenu>

namespace quay {

FindCommands::FindCommands(QMenu &viewMenu, TrafficView &view, QWidget &window)
    : QObject(&window) {
    box_ = new FindBox(view, &window);
    viewMenu.addSeparator()->setObjectName(QStringLiteral("mnuViewSeperatorFind"));
    findAction_ = viewMenu.addAction(QStringLiteral("&Find..."), box_, &FindBox::showForTyping);
    findAction_->setObjectName(QStringLiteral("mnuViewFind"));
    findAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findNextAction_ = viewMenu.addAction(QStringLiteral("Find &Next"), box_, &FindBox::findNext);
    findNextAction_->setObjectName(QStringLiteral("mnuViewFindNext"));
    findNextAction_->setShortcut(QKeySequence(Qt::Key_F3));
    findPreviousAction_ =
        viewMenu.addAction(QStringLiteral("Find Pre&vious"), box_, &FindBox::findPrevious);
    findPreviousAction_->setObjectName(QStringLiteral("mnuViewFindPrevious"));
    findPreviousAction_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    for (QAction *action : {findAction_, findNextAction_, findPreviousAction_})
        action->setShortcutContext(Qt::WindowShortcut);
}

} // namespace quay
