// SPDX-License-Identifier: MIT
#include "mainwindow/connection_menu.h"

#include "widgets/check_items_accessible.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quay {

ConnectionMenu::ConnectionMenu(QMenuBar &menuBar) : QObject(&menuBar) {
    // Made here rather than by the menu bar, so that its options reach assistive technology as
    // check items from the first question on.
    menu_ = new QMenu(QStringLiteral("&Connection"), &menuBar);
    menu_->setObjectName(QStringLiteral("mnuConnection"));
    exposeCheckItems(menu_);
    menuBar.addMenu(menu_);
    keepEarlier_ = addOption(QStringLiteral("&Keep Earlier Connections"),
                             QStringLiteral("mnuConnectionKeepEarlier"));
    keepEarlier_->setChecked(true);
}

bool ConnectionMenu::keepsEarlierConnections() const { return keepEarlier_->isChecked(); }

void ConnectionMenu::reset() { keepEarlier_->setChecked(true); }

QAction *ConnectionMenu::addOption(const QString &caption, const QString &name) {
    QAction *option = menu_->addAction(caption);
    option->setObjectName(name);
    option->setCheckable(true);
    return option;
}

} // namespace quay
