// SPDX-License-Identifier: MIT
#include "network/socket_control.h"

#include "core/code_points.h"
#include "core/failure.h"
#include "network/connect_attempt.h"
#include "network/host_name.h"
#include "network/tls_handshake.h"

#include <QHostAddress>
#include <QEvent>
#include <QHostInfo>
#include <QMetaMethod>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay {

namespace {

// QTcpServer::close() deletes the connections waiting in its queue, but the server closes the
// listener before it accepts a request. So nothing is queued: each accepted descriptor goes
// straight to the owner, which offers it as the request identifier.
class ListenServer : public QTcpServer {
public:
    ListenServer(std::function<void(qintptr)> onIncoming, QObject *parent)
        : QTcpServer(parent), onIncoming_(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming_(descriptor); }

private:
    std::function<void(qintptr)> onIncoming_;
};

// Runs the emission of one event so that a handler's failure never reaches Qt's event loop.
template <typename Emission>
void deliverEvent(const char *event, Emission &&emission) {
    if (const auto failure = catchFailure(std::forward<Emission>(emission)))
        qWarning("SocketControl: the %s handler failed: %s", event, failure->description.c_str());
}

// A peer that reached the dual-stack listener over IPv4 has an address like ::ffff:1.2.3.4;
// people expect to read 1.2.3.4.
QString addressText(const QHostAddress &address) {
    if (address.isNull())
        return {};
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QString firstLocalIPv4() {
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

// Whether the peer reset the connection of this descriptor, which this end has not closed: a
// reset leaves the socket closed (or its error still pending), an orderly close leaves it
// waiting for this end's close. Once this end has shut down its sending side, though, the peer's
// orderly close leaves the socket closed too (in TIME_WAIT, which the system shows as closed), so
// then only the error tells.
bool endedByReset(int descriptor, bool sendingShutDown) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0
        && (error == ECONNRESET || error == EPIPE))
        return true;
    if (sendingShutDown)
        return false;
    tcp_info info{};
    size = sizeof info;
    return ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
           && info.tcpi_state == TCP_CLOSE;
}

} // namespace

SocketControl::SocketControl(QObject *parent)
    : QObject(parent),
      server_(new ListenServer([this](qintptr descriptor) { onIncomingConnection(descriptor); },
                               this)) {}

SocketControl::~SocketControl() {
    close();
    for (qintptr descriptor : pendingRequests_)
        ::close(static_cast<int>(descriptor));
}

int SocketControl::localPort() const {
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
        return socket_->localPort();
    if (server_->isListening())
        return server_->serverPort();
    return localPort_;
}

void SocketControl::setLocalPort(std::int32_t port) {
    if (port < 0 || port > 65535)
        throw Failure("Port " + std::to_string(port) + " is out of range; use 0 to 65535",
                      PortOutOfRange);
    localPort_ = port;
}

int SocketControl::state() const {
    if (attempt_) {
        switch (attempt_->stage()) {
        case ConnectAttempt::Stage::ResolvingHost:
            return ResolvingHost;
        case ConnectAttempt::Stage::Connecting:
            return Connecting;
        case ConnectAttempt::Stage::Failed:
        case ConnectAttempt::Stage::Done:
            return Error;
        }
    }
    if (!socket_)
        return server_->isListening() ? Listening : Closed;
    switch (socket_->state()) {
    case QAbstractSocket::HostLookupState:
        return ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::ClosingState:
        return Closing;
    case QAbstractSocket::BoundState:
        return Open;
    case QAbstractSocket::ListeningState:
        return Listening;
    case QAbstractSocket::UnconnectedState:
        break;
    }
    // Qt keeps the last error: a lost connection. A peer that closed the connection shows as
    // RemoteHostClosedError and is an ordinary end, not an error; so does a reset, to Qt.
    if (tlsFailed() || connectionWasReset())
        return Error;
    const QAbstractSocket::SocketError error = socket_->error();
    if (error == QAbstractSocket::UnknownSocketError ||
        error == QAbstractSocket::RemoteHostClosedError)
        return Closed;
    return Error;
}

QString SocketControl::localIP() const {
    if (socket_ && !socket_->localAddress().isNull())
        return addressText(socket_->localAddress());
    return firstLocalIPv4();
}

QString SocketControl::localHostName() const { return QHostInfo::localHostName(); }

QString SocketControl::remoteHostIP() const {
    if (attempt_)
        return addressText(attempt_->address());
    if (!socket_)
        return {};
    // A connection reset before it was taken over has no peer left to ask.
    const QHostAddress peer = socket_->peerAddress();
    return addressText(peer.isNull() ? reachedAddress_ : peer);
}

QString SocketControl::remoteHost() const { return remoteHost_; }

int SocketControl::remotePort() const {
    if (attempt_)
        return attempt_->port();
    if (!socket_)
        return 0;
    return socket_->peerPort() != 0 ? socket_->peerPort() : reachedPort_;
}

qintptr SocketControl::socketHandle() const {
    if (attempt_ && attempt_->descriptor() != -1)
        return attempt_->descriptor();
    if (socket_ && socket_->socketDescriptor() != -1)
        return socket_->socketDescriptor();
    if (server_->isListening())
        return server_->socketDescriptor();
    return -1;
}

void SocketControl::close() {
    server_->close();
    dropAttempt();
    dropSocket();
    remoteHost_.clear();
}

void SocketControl::listen() {
    requireClosed("listen");
    startListener();
    // With port 0 the system picks one; keep it, so that listening again takes the same port.
    localPort_ = server_->serverPort();
}

void SocketControl::listenAlongside() {
    if (!server_->isListening())
        startListener();
}

void SocketControl::startListener() {
    if (!server_->listen(listenAddress_, static_cast<quint16>(localPort_))) {
        int number = 0;
        if (server_->serverError() == QAbstractSocket::AddressInUseError)
            number = PortInUse;
        else if (server_->serverError() == QAbstractSocket::SocketAccessError)
            number = AccessDenied;
        throw Failure("Cannot listen on port " + std::to_string(localPort_) + ": " +
                          server_->errorString().toStdString(),
                      number);
    }
    if (holdingRequests_)
        server_->pauseAccepting();
}

void SocketControl::holdConnectionRequests(bool hold) {
    holdingRequests_ = hold;
    if (!server_->isListening())
        return;
    if (hold)
        server_->pauseAccepting();
    else
        server_->resumeAccepting();
}

void SocketControl::accept(qintptr requestId) {
    const auto request = std::find(pendingRequests_.begin(), pendingRequests_.end(), requestId);
    if (request == pendingRequests_.end())
        throw Failure("There is no pending connection request " + std::to_string(requestId));
    requireClosed("accept a connection");

    dropSocket(); // an ended connection not closed yet, before the new one's TLS is made
    QTcpSocket *socket = makeSocket(requestId, TlsRole::Server);
    if (!socket->setSocketDescriptor(requestId)) {
        const std::string reason = socket->errorString().toStdString();
        socket->deleteLater();
        // The request stays pending, so the descriptor is closed once the event is over.
        throw Failure("Cannot accept the connection: " + reason);
    }
    pendingRequests_.erase(request);
    attachSocket(socket);
    accepted_ = true;
    reachedAddress_ = QHostAddress();
    reachedPort_ = 0;
    remoteHost_ = addressText(socket->peerAddress());
    startTls();
}

void SocketControl::refuse(qintptr requestId) {
    const auto request = std::find(pendingRequests_.begin(), pendingRequests_.end(), requestId);
    if (request == pendingRequests_.end())
        throw Failure("There is no pending connection request " + std::to_string(requestId));
    pendingRequests_.erase(request);
    // A reset rather than a FIN: the client is told at once that nobody serves it, not that a
    // server answered and then finished.
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(static_cast<int>(requestId), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(static_cast<int>(requestId));
}

namespace {

// The peer of a descriptor, and its port; a null address once it has gone.
std::pair<QHostAddress, int> peerOf(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return {};
    const auto *any = reinterpret_cast<const sockaddr *>(&address);
    const int port = address.ss_family == AF_INET6
                         ? ntohs(reinterpret_cast<const sockaddr_in6 *>(any)->sin6_port)
                         : ntohs(reinterpret_cast<const sockaddr_in *>(any)->sin_port);
    return {QHostAddress(any), port};
}

} // namespace

QString SocketControl::requestPeerIP(qintptr requestId) const {
    if (std::find(pendingRequests_.begin(), pendingRequests_.end(), requestId) == pendingRequests_.end())
        return {};
    return addressText(peerOf(requestId).first);
}

int SocketControl::requestPeerPort(qintptr requestId) const {
    if (std::find(pendingRequests_.begin(), pendingRequests_.end(), requestId) == pendingRequests_.end())
        return 0;
    return peerOf(requestId).second;
}

void SocketControl::connectToHost(const QString &host, double port) {
    const double rounded = std::nearbyint(port); // halves go to the even neighbour
    if (!(rounded >= 1 && rounded <= 65535))
        throw Failure("Port " + QString::number(port, 'g', 12).toStdString() +
                          " is out of range; use 1 to 65535",
                      PortOutOfRange);
    // Qt would only find out later that such a name resolves to nothing; say so now, and why.
    if (host.isEmpty())
        throw Failure("No host name or address to connect to", HostNameRefused);
    for (const char32_t c : codePoints(host.toStdU16String())) {
        if (isRefusedInHostName(c))
            throw Failure("The host name holds the character " + codePointName(c) +
                              ", which no host name can hold",
                          HostNameRefused);
    }
    requireClosed("connect");

    // An ended attempt or connection that was not closed yet goes first.
    dropAttempt();
    dropSocket();
    accepted_ = false;
    remoteHost_ = host;
    attempt_ = new ConnectAttempt(withoutAddressBrackets(host), static_cast<quint16>(rounded), this);
    connect(attempt_, &ConnectAttempt::reached, this, &SocketControl::onReached);
}

void SocketControl::onReached(qintptr descriptor, bool reset) {
    reachedAddress_ = attempt_->address();
    reachedPort_ = attempt_->port();
    dropAttempt();
    QTcpSocket *socket = makeSocket(descriptor, TlsRole::Client);
    const bool taken = socket->setSocketDescriptor(descriptor);
    if (!taken)
        ::close(static_cast<int>(descriptor)); // the socket keeps the error, and the state is Error
    attachSocket(socket);
    reset_ = reset;
    // Over TLS the connection is made once the handshake is.
    if (taken && !startTls())
        emitConnected();
}

void SocketControl::emitConnected() { deliverEvent("connect", [&] { emit connected(); }); }

void SocketControl::emitClosed() { deliverEvent("close", [&] { emit closed(); }); }

QAbstractSocket::SocketError SocketControl::connectionError() const {
    if (tlsFailed())
        return QAbstractSocket::SslHandshakeFailedError;
    if (attempt_)
        return attempt_->error();
    return socket_ ? socket_->error() : QAbstractSocket::UnknownSocketError;
}

QString SocketControl::connectionErrorText() const {
    if (tlsFailed())
        return tlsFailure();
    if (attempt_)
        return attempt_->errorText();
    return socket_ ? socket_->errorString() : QString();
}

bool SocketControl::connectionWasReset() const {
    if (tlsFailed())
        return false; // the handshake's failure says more
    if (reset_)
        return true;
    // Qt may have let go of the connection without a word (then the watchdog finds it); the
    // second descriptor still knows.
    return socket_ && socket_->state() != QAbstractSocket::ConnectedState && endWatch_ != -1
           && endedByReset(endWatch_, sendingClosed_);
}

void SocketControl::sendData(const std::string &bytes) {
    if (state() != Connected)
        throw Failure("Cannot send: the socket is not connected");
    if (sendingClosing_)
        throw Failure("Cannot send: the sending side of the connection is closed");
    if (bytes.empty())
        return;
    if (socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) < 0)
        throw Failure("Cannot send: " + socket_->errorString().toStdString());
}

// Half-close of this end. Qt has no call for it, but it keeps reading a socket whose sending side
// the system has shut down, and reports the peer's close as usual; so the shutdown is made on
// Qt's own descriptor. Bytes Qt still holds for writing go first: after the shutdown the system
// would refuse them.
void SocketControl::closeSendingSide() {
    if (state() != Connected)
        throw Failure("Cannot close the sending side: the socket is not connected");
    if (sendingClosing_)
        return;
    sendingClosing_ = true;
    socket_->flush();
    shutDownSendingWhenFlushed();
}

void SocketControl::shutDownSendingWhenFlushed() {
    if (!sendingClosing_ || sendingClosed_ || !socket_ || socket_->bytesToWrite() > 0)
        return;
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    if (descriptor == -1 || ::shutdown(descriptor, SHUT_WR) != 0)
        return; // the connection has ended meanwhile: its end is told as usual
    sendingClosed_ = true;
    deliverEvent("sending side closed", [&] { emit sendingSideClosed(); });
}

std::string SocketControl::getData() {
    if (!socket_ || tlsHoldsData())
        return {};
    // Read straight into the result: when memory for it cannot be had, nothing is taken.
    std::string data(static_cast<std::size_t>(socket_->bytesAvailable()), '\0');
    const qint64 got = socket_->read(data.data(), static_cast<qint64>(data.size()));
    data.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return data;
}

std::size_t SocketControl::read(char *data, std::size_t max) {
    if (!socket_ || max == 0 || tlsHoldsData())
        return 0;
    return static_cast<std::size_t>(std::max<qint64>(socket_->read(data, static_cast<qint64>(max)), 0));
}

std::size_t SocketControl::readThrough(char *data, std::size_t max) {
    // Reading more than the buffer holds also lets the socket look at the system again.
    const std::size_t got = read(data, max);
    // Over TLS the system holds ciphertext: only the socket can read it.
    if (got == max || !socket_ || socket_->state() != QAbstractSocket::ConnectedState || handshake_)
        return got;
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    if (descriptor == -1)
        return got;
    for (;;) {
        const ssize_t more = ::recv(descriptor, data + got, max - got, MSG_DONTWAIT);
        if (more > 0)
            return got + static_cast<std::size_t>(more);
        if (more < 0 && errno == EINTR)
            continue;
        // Nothing more yet, the peer's end or a failure: the descriptor stays readable, and the
        // socket reports the end or the failure when it reads next.
        return got;
    }
}

qint64 SocketControl::bytesAvailable() const {
    return socket_ && !tlsHoldsData() ? socket_->bytesAvailable() : 0;
}

qint64 SocketControl::bytesWaiting() const {
    if (!socket_)
        return 0;
    const qint64 buffered = bytesAvailable();
    if (handshake_)
        return buffered; // what the system holds is ciphertext
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    int held = 0;
    if (descriptor == -1 || ::ioctl(descriptor, FIONREAD, &held) != 0 || held < 0)
        return buffered;
    return buffered + held;
}

qint64 SocketControl::bytesToWrite() const { return socket_ ? socket_->bytesToWrite() : 0; }

bool SocketControl::acceptedConnection() const { return socket_ && accepted_; }

void SocketControl::setReadBufferSize(qint64 size) {
    readBufferSize_ = size;
    if (socket_)
        socket_->setReadBufferSize(size);
}

void SocketControl::setReadingPaused(bool paused) {
    readingPaused_ = paused;
    if (!paused)
        queueReannouncement();
}

void SocketControl::requireClosed(const char *action) const {
    const bool attemptUnderWay = attempt_ && (attempt_->stage() == ConnectAttempt::Stage::ResolvingHost
                                             || attempt_->stage() == ConnectAttempt::Stage::Connecting);
    const bool connectionLive = attemptUnderWay
                                || (socket_ && socket_->state() != QAbstractSocket::UnconnectedState);
    if (server_->isListening() || connectionLive)
        throw Failure(std::string("The socket must be closed before it can ") + action);
}

void SocketControl::attachSocket(QTcpSocket *socket) {
    dropSocket(); // an ended attempt or connection that was not closed yet
    socket->setReadBufferSize(readBufferSize_);
    connect(socket, &QTcpSocket::readyRead, this, &SocketControl::announcePendingData);
    connect(socket, &QTcpSocket::disconnected, this, &SocketControl::onDisconnected);
    // Every write to the system is told, also one made while a handler of an earlier one runs,
    // which QTcpSocket's own bytesWritten leaves out.
    connect(socket, &QTcpSocket::channelBytesWritten, this, [this](int, qint64 bytes) {
        emit bytesWritten(bytes);
        shutDownSendingWhenFlushed();
    });
    connect(socket, &QTcpSocket::connected, this, &SocketControl::connected);
    socket_ = socket;
    if (socket->socketDescriptor() != -1)
        endWatch_ = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    watchForPeerFin();
}

void SocketControl::dropAttempt() {
    if (!attempt_)
        return;
    attempt_->disconnect(this);
    attempt_->stop();
    // Later: this may run inside the attempt's own signal.
    attempt_->deleteLater();
    attempt_ = nullptr;
}

void SocketControl::noteHowTheConnectionEnded() {
    if (endWatch_ == -1)
        return;
    reset_ = reset_ || endedByReset(endWatch_, sendingClosed_);
    ::close(endWatch_);
    endWatch_ = -1;
}

void SocketControl::dropSocket() {
    closePending_ = false;
    sendingClosing_ = false;
    sendingClosed_ = false;
    reset_ = false;
    peerFinPending_ = false;
    dropPeerFinWatch(); // before endWatch_, which its epoll watches
    if (endWatch_ != -1) {
        ::close(endWatch_);
        endWatch_ = -1;
    }
    if (!socket_)
        return;
    dropTls();
    QTcpSocket *socket = socket_;
    socket_ = nullptr;
    // Disconnected first, so that our own close raises no event, stale or otherwise.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SocketControl::announcePendingData() {
    const QPointer<QTcpSocket> socket = socket_;
    if (!socket || readingPaused_)
        return;
    noteFirstBytes();
    const qint64 available = bytesAvailable();
    if (available > 0)
        deliverEvent("data arrival", [&] { emit dataArrival(available); });
    if (socket_ != socket)
        return; // the handler closed the socket or took another connection
    if (peerFinPending_ && bytesAvailable() == 0) {
        peerFinPending_ = false;
        deliverEvent("peer closed sending", [&] { emit peerClosedSending(); });
        if (socket_ != socket)
            return;
    }

    // A busy handler may refuse the event without fetching. Once Qt's read buffer is full Qt
    // stops reading, and no new traffic would bring another event, so announce the rest again.
    const bool someoneFetches = isSignalConnected(QMetaMethod::fromSignal(&SocketControl::dataArrival));
    if (bytesAvailable() > 0 && someoneFetches) {
        queueReannouncement();
        return;
    }
    if (closePending_) {
        closePending_ = false;
        deliverEvent("close", [&] { emit closed(); });
    }
}

void SocketControl::queueReannouncement() {
    if (reannounceQueued_)
        return;
    reannounceQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        reannounceQueued_ = false;
        announcePendingData();
    });
}

void SocketControl::onIncomingConnection(qintptr descriptor) {
    pendingRequests_.push_back(descriptor);
    deliverEvent("connection request", [&] { emit connectionRequest(descriptor); });

    // Not accepted while the event ran: refused. Closing the descriptor ends the peer's connection.
    const auto request = std::find(pendingRequests_.begin(), pendingRequests_.end(), descriptor);
    if (request != pendingRequests_.end()) {
        pendingRequests_.erase(request);
        ::close(static_cast<int>(descriptor));
    }
}

void SocketControl::onDisconnected() {
    if (tlsHoldsData())
        return; // the handshake tells this end, with its reason
    // Qt has read everything the peer sent before it reports the end; closed() follows the
    // announcement of those last bytes.
    noteHowTheConnectionEnded();
    closePending_ = true;
    announcePendingData();
}

// The peer's half-close, plain TCP. Qt's socket takes a read of 0 bytes for the end of the
// connection and closes itself, though TCP says only that the peer sends no more. So the read
// notifier of Qt's socket is watched: when it fires and a peek at the descriptor finds the end
// (recv with MSG_PEEK gives 0, which it does only when nothing is left to read), the event is kept
// from Qt and the notifier turned off. Qt never reads the end, and goes on writing as usual.
// Reading the socket turns the notifier on again; the peek then keeps it from Qt once more.
// The connection ends by Disconnect (close()), or, once this end shuts its own sending side too
// or the peer that had closed altogether answers a send with a reset, by Qt itself: an epoll
// descriptor on endWatch_, with no event asked for, wakes for just those (a hang-up or an
// error), and the notifier is handed back to Qt, which reads the end or the reset as before.
// Should Qt's socket have no such notifier, nothing is held and the FIN ends the connection as
// it used to. Over TLS the peer's FIN ends the connection as before: the TLS socket does its own
// reading, and a close_notify or a FIN there means the session is over.

void SocketControl::setPeerHalfCloseKept(bool kept) {
    peerHalfCloseKept_ = kept;
    if (!kept && peerFinished_)
        handTheEndToQt();
}

void SocketControl::watchForPeerFin() {
    if (!socket_ || handshake_)
        return;
    const qintptr descriptor = socket_->socketDescriptor();
    const auto notifiers = socket_->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == descriptor) {
            readNotifier_ = notifier;
            notifier->installEventFilter(this);
            return;
        }
    }
}

bool SocketControl::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::SockAct && watched == readNotifier_ && holdsPeerFin())
        return true;
    return QObject::eventFilter(watched, event);
}

bool SocketControl::holdsPeerFin() {
    if (!peerHalfCloseKept_ || endHandedToQt_ || sendingClosed_ || !socket_ || endWatch_ == -1)
        return false;
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    char byte = 0;
    if (descriptor == -1 || ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
        return false; // bytes, nothing yet, or a failure: Qt's to read
    if (!peerFinished_) {
        if (!watchForTheEnd())
            return false; // a reset could not be seen: the FIN ends the connection, as it used to
        peerFinished_ = true;
        peerFinPending_ = true;
        queueReannouncement(); // peerClosedSending, after the bytes before the FIN
    }
    readNotifier_->setEnabled(false);
    return true;
}

bool SocketControl::watchForTheEnd() {
    endPoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event interest{}; // none: a hang-up and an error are told anyway
    if (endPoll_ == -1 || ::epoll_ctl(endPoll_, EPOLL_CTL_ADD, endWatch_, &interest) != 0) {
        dropPeerFinWatch();
        return false;
    }
    endNotifier_ = new QSocketNotifier(endPoll_, QSocketNotifier::Read, this);
    connect(endNotifier_, &QSocketNotifier::activated, this, &SocketControl::handTheEndToQt);
    return true;
}

void SocketControl::handTheEndToQt() {
    QPointer<QSocketNotifier> notifier = readNotifier_;
    dropPeerFinWatch();
    endHandedToQt_ = true; // a peerClosedSending still pending comes before closed()
    if (notifier)
        notifier->setEnabled(true);
}

void SocketControl::dropPeerFinWatch() {
    if (endNotifier_) {
        endNotifier_->setEnabled(false);
        endNotifier_->deleteLater(); // this may run inside its own signal
        endNotifier_ = nullptr;
    }
    if (endPoll_ != -1) {
        ::close(endPoll_);
        endPoll_ = -1;
    }
    if (readNotifier_)
        readNotifier_->removeEventFilter(this);
    readNotifier_ = nullptr;
    peerFinished_ = false;
    endHandedToQt_ = false;
}

const char *socketStateName(int state) {
    static const char *const names[] = {
        "Closed",         "Open",          "Listening",  "Connection Pending",
        "Resolving Host", "Host Resolved", "Connecting", "Connected",
        "Closing",        "Error",
    };
    if (state < 0 || state > 9)
        return "";
    return names[state];
}

} // namespace quay
