// SPDX-License-Identifier: MIT
#pragma once

#include "support/wait.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace quay::test {

// A server that accepts late. Its listen queue holds one connection, which a filler takes before
// the window connects: the system then drops the window's connection request and the window's
// system sends it again a few seconds later. Once accepting starts, the queue empties and the
// next try gets through; until then the window's attempt stays under way (Connecting).
class SlowServer {
public:
    SlowServer() {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        server.pauseAccepting();
        filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ready_ = filler.waitForConnected(5000);
    }

    bool ready() const { return ready_; }
    QString port() const { return QString::number(server.serverPort()); }
    void startAccepting() { server.resumeAccepting(); }

    // The accepted connection whose far end is the given local port of the window.
    QTcpSocket *acceptedFrom(int windowPort) {
        QTcpSocket *found = nullptr;
        waitUntil([&] {
            while (server.hasPendingConnections()) {
                QTcpSocket *next = server.nextPendingConnection();
                if (next->peerPort() == windowPort)
                    found = next;
            }
            return found != nullptr;
        });
        return found;
    }

    QTcpServer server;
    QTcpSocket filler;

private:
    bool ready_ = false;
};

} // namespace quay::test
