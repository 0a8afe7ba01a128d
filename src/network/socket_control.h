// SPDX-License-Identifier: MIT
#pragma once

#include "network/tls_settings.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace quay {

class ConnectAttempt;
class TlsHandshake;

// One TCP socket object per main window, with the members, states and events the windows expect:
// listen / accept on the same object for the server, connect for the client. Every call that the
// socket refuses throws Failure. Events arrive on the UI thread.
class SocketControl : public QObject {
    Q_OBJECT

public:
    enum State : int {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8,
        Error = 9,
    };

    // Numbers of the failures whose cause the windows put into words of their own.
    enum FailureNumber : int {
        PortOutOfRange = 1, // setLocalPort, connectToHost
        PortInUse,          // listen
        AccessDenied,       // listen: below 1024 this is a port that needs privileges
        HostNameRefused,    // connectToHost: no host name, or a character no host name holds
    };

    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

    int localPort() const;
    void setLocalPort(std::int32_t port); // throws Failure outside 0..65535
    int state() const;

    QString localIP() const;
    QString localHostName() const;
    QString remoteHostIP() const;
    QString remoteHost() const;
    int remotePort() const;
    qintptr socketHandle() const; // -1 when there is none
    int protocol() const { return 0; } // always TCP

    // Ends listening or the connection, whatever the state; raises no closed() event.
    void close();
    // Listens on localPort() at the listen address: every interface (IPv4 and IPv6) unless
    // setListenAddress chose another; with port 0 the system picks a port, which then stays.
    void listen();
    void setListenAddress(const QHostAddress &address) { listenAddress_ = address; }
    // Takes the pending connection named by requestId; the socket must be closed first.
    void accept(qintptr requestId);
    // Listens again on the port while the accepted connection lasts, so that a client that comes
    // meanwhile raises connectionRequest too: refuse() turns it away, or close() and accept()
    // take it instead. Throws Failure as listen() does.
    void listenAlongside();
    // Turns the pending connection named by requestId away with a reset. Its peer's connect
    // succeeded (the system made it), and its first read or write fails as reset.
    void refuse(qintptr requestId);
    // The address and port of the pending connection's peer; empty and 0 when it has gone.
    QString requestPeerIP(qintptr requestId) const;
    int requestPeerPort(qintptr requestId) const;
    // While held, new connections wait in the system's queue and raise no connectionRequest;
    // once released, each is announced as usual. The hold lasts across close() and listen().
    void holdConnectionRequests(bool hold);
    // Starts a connection attempt and returns at once; the port must be 1..65535. An IPv6
    // address may stand in brackets ("[::1]"), as it is written where a port follows.
    void connectToHost(const QString &host, double port);
    // Why the latest connection attempt or connection ended: UnknownSocketError while none did.
    QAbstractSocket::SocketError connectionError() const;
    QString connectionErrorText() const;
    // The peer reset the latest connection, before or after this end looked at it: the state is
    // then Error. What it sent before the reset is read and announced first, as at a close.
    bool connectionWasReset() const;
    // Queues the bytes for sending; throws Failure when not connected, or once the sending side
    // is closed.
    void sendData(const std::string &bytes);
    // Shuts down this end's sending side (a FIN) once every byte queued so far has gone to the
    // system, and goes on reading until the peer closes; sendingSideClosed() tells when. Throws
    // Failure when not connected.
    void closeSendingSide();
    // closeSendingSide was asked for on this connection (the FIN may still wait for queued bytes).
    bool sendingSideClosing() const { return sendingClosing_; }
    // Whether a plain TCP connection stays open for sending once the peer has shut down its
    // sending side (peerClosedSending); if not (at start), the peer's FIN ends it (closed).
    // Turned off while the peer's FIN is held, the connection ends.
    void setPeerHalfCloseKept(bool kept);
    // The peer shut down its sending side and the connection is still open for sending.
    bool peerFinishedSending() const { return peerFinished_; }
    // Every byte received and not yet fetched.
    std::string getData();
    // Fetches up to max received bytes into data, in order; returns how many it fetched.
    std::size_t read(char *data, std::size_t max);
    // The same, and then on straight from the system into data once the socket's own buffer is
    // empty, past its bound and with no copy between. The end of the connection and a failure
    // are left for the socket to find as it reads on, so closed() still follows the last bytes.
    std::size_t readThrough(char *data, std::size_t max);
    qint64 bytesAvailable() const;
    // What readThrough can fetch now: the socket's own buffer and what the system holds beyond.
    qint64 bytesWaiting() const;
    // Bytes queued by sendData that the system has not taken yet.
    qint64 bytesToWrite() const;
    // The connection was taken with accept() (this end is the server), not made by connectToHost.
    bool acceptedConnection() const;

    // Keeps at most this many received bytes in the socket's own buffer before it stops reading
    // from the system (0 = no limit); bounds the work of one arrival event.
    void setReadBufferSize(qint64 size);
    // While paused, no data arrival is raised and, once the socket's own buffer is full, nothing
    // more is read from the system: TCP holds the peer back. Resuming announces what waits.
    void setReadingPaused(bool paused);

    // TLS for the connections made or accepted from now on. A server's session certificate,
    // when it has no certificate of its own, is in the settings.
    void setTls(const TlsSettings &settings) { tlsSettings_ = settings; }
    const TlsSettings &tls() const { return tlsSettings_; }
    // A TLS handshake that does not finish in this time fails (10 s; tests give less).
    void setTlsHandshakeTimeout(std::chrono::milliseconds timeout) { tlsTimeout_ = timeout; }
    // The TLS session's facts for Socket Information, a line each; empty for plain TCP.
    QStringList tlsReport() const;
    // An established TLS session's protocol, cipher and peer certificate fingerprint, for a
    // capture's comment; empty otherwise.
    QString tlsCaptureComment() const;
    // The connection is a TLS one (from its start or since startTlsNow), whatever became of it.
    bool speaksTls() const;
    // A plain connection that is live and has nothing left to read or to send: TLS can begin.
    bool canStartTls() const;
    // STARTTLS: the handshake begins at this byte of the live plain connection, as the client
    // (a connection of connectToHost) or the server (one accepted), with the TLS settings given
    // (whether or not they are enabled). What came before stays plain. Throws Failure when the
    // connection is not such a one.
    void startTlsNow();

signals:
    // A line for the connection's record: TLS established, a failure, a plain client on a TLS
    // port, a ClientHello on a plain port.
    void tlsEvent(const QString &text);
    void connectionRequest(qintptr requestId);
    void dataArrival(qint64 bytesTotal);
    void closed(); // the peer closed the connection
    void bytesWritten(qint64 bytes); // the system took this many queued bytes, each time
    void connected(); // an attempt of connectToHost reached the peer
    void sendingSideClosed(); // the FIN of closeSendingSide went out
    // The peer shut down its sending side; this end may still send. Follows the peer's last bytes.
    void peerClosedSending();

private:
    void requireClosed(const char *action) const;
    void attachSocket(QTcpSocket *socket);
    void dropSocket();
    void dropAttempt();
    void onReached(qintptr descriptor, bool reset);
    void noteHowTheConnectionEnded();
    void announcePendingData();
    void queueReannouncement();
    void onIncomingConnection(qintptr descriptor);
    void onDisconnected();
    // TLS (tls_socket_control.cpp).
    QTcpSocket *makeSocket(qintptr descriptor, TlsRole role);
    bool startTls(); // false: the connection is plain TCP
    bool tlsHoldsData() const; // the handshake has not yet decided what the bytes are
    bool tlsFailed() const;
    QString tlsFailure() const;
    void onTlsFailed();
    void noteFirstBytes();
    void dropTls();
    void emitConnected();
    void emitClosed();
    // The FIN of closeSendingSide, once nothing queued waits any more.
    void shutDownSendingWhenFlushed();
    void startListener();
    // The peer's half-close (socket_control.cpp, near the end).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void watchForPeerFin();
    bool holdsPeerFin();
    bool watchForTheEnd(); // false: the system gave no epoll watch
    void handTheEndToQt();
    void dropPeerFinWatch();

    int localPort_ = 0;
    QHostAddress listenAddress_{QHostAddress::Any};
    QTcpServer *server_ = nullptr;
    QPointer<QTcpSocket> socket_;
    ConnectAttempt *attempt_ = nullptr; // a connectToHost under way, or one that failed
    // A second descriptor of the connection's socket, kept so that once Qt has closed its own the
    // socket can still say how it ended: Qt reads a reset as the peer's orderly close.
    int endWatch_ = -1;
    bool reset_ = false; // the peer reset the connection
    QHostAddress reachedAddress_; // where connectToHost got through
    quint16 reachedPort_ = 0;
    QString remoteHost_;
    std::vector<qintptr> pendingRequests_; // offered by connectionRequest, not yet accepted
    qint64 readBufferSize_ = 0;
    bool reannounceQueued_ = false;
    bool accepted_ = false;
    bool holdingRequests_ = false;
    bool readingPaused_ = false;
    bool closePending_ = false; // the peer has gone; closed() waits for the last bytes to be fetched
    TlsSettings tlsSettings_;
    std::chrono::milliseconds tlsTimeout_{10000};
    QPointer<TlsHandshake> handshake_; // the TLS connection's, a child of its socket
    bool firstBytesNoted_ = false;
    bool sendingClosing_ = false; // closeSendingSide was asked for on this connection
    bool sendingClosed_ = false;  // and its FIN went out
    bool peerHalfCloseKept_ = false;
    QPointer<QSocketNotifier> readNotifier_; // Qt's own, of the plain connection
    int endPoll_ = -1;                       // an epoll descriptor watching endWatch_
    QSocketNotifier *endNotifier_ = nullptr; // of endPoll_
    bool peerFinished_ = false; // the peer's FIN came and is kept from Qt
    bool peerFinPending_ = false; // peerClosedSending waits for the last bytes to be fetched
    bool endHandedToQt_ = false; // Qt reads the peer's FIN (or the reset) again
};

const char *socketStateName(int state); // "Closed" .. "Error", "" outside 0..9

} // namespace quay
