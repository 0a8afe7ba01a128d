// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace quay {

class ConnectionMenu;
class SocketControl;
struct ConnectionEvent;

// Connection > Close Sending Side (Ctrl+Shift+W): this end sends its FIN and goes on reading
// until the peer closes. The FIN, when it goes out, is an event of the connection (recordEvent).
class CloseSendingSideCommand : public QObject {
    Q_OBJECT

public:
    CloseSendingSideCommand(ConnectionMenu &menu, SocketControl &socket,
                            std::function<void(const ConnectionEvent &)> recordEvent,
                            QWidget &window);

    QAction *action() const { return action_; }
    void closeSendingSide();

private:
    SocketControl &socket_;
    QWidget &window_;
    QAction *action_ = nullptr;
};

// Connection > "Stay Open After the Peer's FIN" (a check item, off at start): whether a
// connection stays open for sending once the peer has shut down its sending side.
QAction *addStayOpenOption(ConnectionMenu &menu);

} // namespace quay
