// SPDX-License-Identifier: MIT
#include "mainwindow/close_sending_side.h"

#include "app/trap.h"
#include "core/connection_event.h"
#include "mainwindow/connection_menu.h"
#include "network/socket_control.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <utility>

namespace quay {

CloseSendingSideCommand::CloseSendingSideCommand(
    ConnectionMenu &menu, SocketControl &socket,
    std::function<void(const ConnectionEvent &)> recordEvent, QWidget &window)
    : QObject(&window), socket_(socket), window_(window) {
    action_ = menu.menu()->addAction(QStringLiteral("Close Sen&ding Side"), this,
                                     [this] { closeSendingSide(); });
    action_->setObjectName(QStringLiteral("mnuConnectionCloseSendingSide"));
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    // Offered while there is a sending side to close.
    connect(menu.menu(), &QMenu::aboutToShow, this, [this] {
        action_->setEnabled(socket_.state() == SocketControl::Connected
                            && !socket_.sendingSideClosing());
    });
    connect(&socket_, &SocketControl::sendingSideClosed, this, [recordEvent = std::move(recordEvent)] {
        recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::SendingSideClosed));
    });
}

// The shortcut works with the menu closed too: without a connection to half-close it only rings.
void CloseSendingSideCommand::closeSendingSide() {
    if (socket_.state() != SocketControl::Connected || socket_.sendingSideClosing()) {
        QApplication::beep();
        return;
    }
    trap(&window_, "mnuConnectionCloseSendingSide_Click", [this] { socket_.closeSendingSide(); });
}

QAction *addStayOpenOption(ConnectionMenu &menu) {
    return menu.addOption(QStringLiteral("Stay Open After the Peer's &FIN"),
                          QStringLiteral("mnuConnectionStayOpen"));
}

} // namespace quay
