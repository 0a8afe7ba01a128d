// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QHostInfo;
class QSocketNotifier;

namespace quay {

// One attempt to reach a host's port, made on the system's sockets so that its end is known
// exactly: each address the host resolves to is tried in turn with a connect that does not
// block, and the first one the server takes is handed on as a descriptor. A server that took the
// connection and reset it before anyone looked is told apart from one that refused it, and the
// bytes it sent first stay readable on the descriptor. (Qt's own attempt connects once more on
// such a descriptor, which throws those bytes away and ends as refused or as a new connection.)
class ConnectAttempt : public QObject {
    Q_OBJECT

public:
    enum class Stage { ResolvingHost, Connecting, Failed, Done };

    // Starts at once; host is a name or an address (IPv6 without brackets).
    ConnectAttempt(const QString &host, quint16 port, QObject *parent = nullptr);
    ~ConnectAttempt() override { stop(); }

    // Ends a lookup or a connect still under way, for good; a descriptor not handed on is closed.
    void stop();

    Stage stage() const { return stage_; }
    qintptr descriptor() const { return descriptor_; } // the one being connected, or -1
    QHostAddress address() const { return address_; }   // the address tried last
    quint16 port() const { return port_; }
    // Why the attempt failed (once Failed): the failure of the last address tried.
    QAbstractSocket::SocketError error() const { return error_; }
    QString errorText() const { return errorText_; }

signals:
    // The server took the connection; the receiver owns the descriptor from now on. reset: the
    // server has reset it already, and what it sent before is all that is left to read.
    void reached(qintptr descriptor, bool reset);
    void failed();

private:
    void hostFound(const QHostInfo &info);
    void tryNextAddress();
    bool startConnect(const QHostAddress &address); // false: this address failed at once
    void connectEnded();                            // the descriptor became writable
    void noteSystemError(int number);
    void fail();
    void closeDescriptor();

    QList<QHostAddress> addresses_; // still to try
    QHostAddress address_;
    quint16 port_ = 0;
    int lookupId_ = -1;
    qintptr descriptor_ = -1;
    QSocketNotifier *writable_ = nullptr;
    Stage stage_ = Stage::ResolvingHost;
    QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
    QString errorText_;
};

} // namespace quay
