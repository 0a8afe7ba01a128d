// SPDX-License-Identifier: MIT
// SocketControl's TLS members: which socket a connection gets, its handshake, and what the
// rest of the socket control asks of it. A TLS connection is not held open after the peer's FIN
// (see the peer's half-close in socket_control.cpp): its end is the end, as it always was.
#include "network/socket_control.h"

#include "network/host_name.h"
#include "network/tls_client_hello.h"
#include "network/tls_handshake.h"

#include "core/failure.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quay {

QTcpSocket *SocketControl::makeSocket(qintptr descriptor, TlsRole role) {
    if (!tlsSettings_.enabled)
        return new QTcpSocket(this);
    auto *socket = new QSslSocket(this);
    // SNI and the name checked: the one chosen in TLS Settings, else the host typed.
    const QString verifyName = tlsSettings_.serverName.isEmpty()
                                   ? withoutAddressBrackets(remoteHost_)
                                   : tlsSettings_.serverName;
    auto *handshake = new TlsHandshake(*socket, descriptor, tlsSettings_, role, verifyName,
                                       tlsTimeout_, socket);
    handshake_ = handshake;
    connect(handshake, &TlsHandshake::news, this, &SocketControl::tlsEvent);
    connect(handshake, &TlsHandshake::failed, this, &SocketControl::onTlsFailed);
    connect(handshake, &TlsHandshake::plainClient, this, &SocketControl::queueReannouncement);
    connect(handshake, &TlsHandshake::established, this, [this] {
        if (!accepted_)
            emitConnected();
        queueReannouncement(); // what came with the handshake's end
    });
    return socket;
}

bool SocketControl::startTls() {
    if (!handshake_ || !socket_)
        return false;
    handshake_->start();
    return true;
}

void SocketControl::dropTls() {
    // The handshake goes with its socket; nothing it says afterwards is about this connection.
    if (handshake_)
        handshake_->disconnect(this);
    handshake_ = nullptr;
    firstBytesNoted_ = false;
}

bool SocketControl::speaksTls() const { return handshake_ != nullptr; }

bool SocketControl::canStartTls() const {
    return socket_ && !handshake_ && socket_->state() == QAbstractSocket::ConnectedState
           && socket_->bytesAvailable() == 0 && socket_->bytesToWrite() == 0;
}

void SocketControl::startTlsNow() {
    if (socket_ && !handshake_)
        socket_->flush(); // a reply just typed ("220 Go ahead") goes out plain first
    if (!canStartTls())
        throw Failure(handshake_ ? "TLS has begun on this connection already"
                      : !socket_ || socket_->state() != QAbstractSocket::ConnectedState
                          ? "Cannot start TLS: the socket is not connected"
                          : "Cannot start TLS yet: plain bytes are still being read or sent");
    // The TCP connection goes on in a TLS socket: a second descriptor of it is handed over, and
    // the plain socket lets go of its own without ending the connection.
    const int descriptor = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor == -1)
        throw Failure("Cannot start TLS: " + std::string(std::strerror(errno)));
    dropSocket(); // closes the plain socket's descriptor only: the second one holds the connection
    const bool wasEnabled = tlsSettings_.enabled;
    tlsSettings_.enabled = true;
    QTcpSocket *socket = makeSocket(descriptor, accepted_ ? TlsRole::Server : TlsRole::Client);
    tlsSettings_.enabled = wasEnabled;
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        const std::string reason = socket->errorString().toStdString();
        socket->deleteLater();
        throw Failure("Cannot start TLS: " + reason);
    }
    attachSocket(socket);
    startTls();
}

bool SocketControl::tlsHoldsData() const {
    return handshake_ && !handshake_->delivers();
}

bool SocketControl::tlsFailed() const { return handshake_ && handshake_->hasFailed(); }

QString SocketControl::tlsFailure() const { return handshake_ ? handshake_->failure() : QString(); }

void SocketControl::onTlsFailed() {
    // The handshake's end is the connection's end: the socket goes quiet and closed() says so;
    // the handshake keeps the reason.
    noteHowTheConnectionEnded();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    closePending_ = false;
    emitClosed();
}

void SocketControl::noteFirstBytes() {
    // A TLS client on a plain port: the bytes show as they are, and the record says what they are.
    if (firstBytesNoted_ || !accepted_ || handshake_ || !socket_)
        return;
    firstBytesNoted_ = true;
    const QByteArray first = socket_->peek(16);
    const std::string_view bytes(first.constData(), static_cast<std::size_t>(first.size()));
    if (classifyFirstBytes(bytes) == FirstBytes::ClientHello)
        emit tlsEvent(QStringLiteral("A TLS ClientHello on a plain port: the client began a TLS "
                                     "handshake; its first bytes: %1")
                          .arg(QString::fromStdString(hexBytes(bytes, 16))));
}

QString SocketControl::tlsCaptureComment() const {
    return handshake_ ? handshake_->captureComment() : QString();
}

QStringList SocketControl::tlsReport() const {
    if (handshake_)
        return handshake_->report();
    if (!tlsSettings_.enabled || socket_)
        return {};
    const QSslCertificate own = tlsSettings_.certificateChain.value(0);
    if (!own.isNull())
        return {QStringLiteral("TLS: on"),
                QStringLiteral("Certificate SHA-256: ") + sha256Fingerprint(own)};
    if (!tlsSettings_.sessionCertificate.isNull())
        return {QStringLiteral("TLS: on"),
                QStringLiteral("Session certificate SHA-256: ")
                    + sha256Fingerprint(tlsSettings_.sessionCertificate)};
    return {QStringLiteral("TLS: on")};
}

} // namespace quay
