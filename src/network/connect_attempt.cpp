// SPDX-License-Identifier: MIT
#include "network/connect_attempt.h"

#include <QHostInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay {

namespace {

// The system's form of an address and port; false for an address of neither family.
bool systemAddress(const QHostAddress &address, quint16 port, sockaddr_storage &storage,
                   socklen_t &size) {
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(storage);
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(port);
        ipv4.sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof ipv4;
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(storage);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&ipv6.sin6_addr, &bytes, sizeof bytes);
        // A link-local address names its interface by number or by name.
        bool numeric = false;
        ipv6.sin6_scope_id = address.scopeId().toUInt(&numeric);
        if (!numeric && !address.scopeId().isEmpty())
            ipv6.sin6_scope_id = ::if_nametoindex(address.scopeId().toLocal8Bit().constData());
        size = sizeof ipv6;
        return true;
    }
    return false;
}

QAbstractSocket::SocketError socketError(int number) {
    switch (number) {
    case ECONNREFUSED:
        return QAbstractSocket::ConnectionRefusedError;
    case ETIMEDOUT:
        return QAbstractSocket::SocketTimeoutError;
    case EACCES:
    case EPERM:
        return QAbstractSocket::SocketAccessError;
    default:
        return QAbstractSocket::NetworkError;
    }
}

} // namespace

ConnectAttempt::ConnectAttempt(const QString &host, quint16 port, QObject *parent)
    : QObject(parent), port_(port) {
    // An address needs no lookup (a lookup of one would ask for its name instead).
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        addresses_ = {literal};
        tryNextAddress();
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host, this, &ConnectAttempt::hostFound);
}

void ConnectAttempt::stop() {
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    addresses_.clear();
    closeDescriptor();
}

void ConnectAttempt::hostFound(const QHostInfo &info) {
    // A lookup's answer may already be on its way when the lookup is stopped.
    if (lookupId_ == -1)
        return;
    lookupId_ = -1;
    addresses_ = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses_.isEmpty()) {
        error_ = QAbstractSocket::HostNotFoundError;
        errorText_ = info.errorString();
        fail();
        return;
    }
    tryNextAddress();
}

void ConnectAttempt::tryNextAddress() {
    closeDescriptor();
    while (!addresses_.isEmpty()) {
        if (startConnect(addresses_.takeFirst()))
            return;
    }
    fail();
}

bool ConnectAttempt::startConnect(const QHostAddress &address) {
    address_ = address;
    sockaddr_storage storage;
    socklen_t size = 0;
    if (!systemAddress(address, port_, storage, size)) {
        error_ = QAbstractSocket::UnsupportedSocketOperationError;
        errorText_ = QStringLiteral("The address %1 is of no family a socket can reach").arg(address.toString());
        return false;
    }
    const int descriptor =
        ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor == -1) {
        noteSystemError(errno);
        return false;
    }
    descriptor_ = descriptor;
    int result = 0;
    do {
        result = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&storage), size);
    } while (result == -1 && errno == EINTR);
    if (result == -1 && errno != EINPROGRESS) {
        noteSystemError(errno);
        closeDescriptor();
        return false;
    }
    // Connected at once or not: the end is looked at in one place, once the socket is writable.
    stage_ = Stage::Connecting;
    writable_ = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    connect(writable_, &QSocketNotifier::activated, this, &ConnectAttempt::connectEnded);
    return true;
}

void ConnectAttempt::connectEnded() {
    int number = 0;
    socklen_t size = sizeof number;
    if (::getsockopt(static_cast<int>(descriptor_), SOL_SOCKET, SO_ERROR, &number, &size) == -1)
        number = errno;
    // A reset once the server had taken the connection (in CLOSE_WAIT: after its close, too);
    // a server that refuses it answers with ECONNREFUSED instead.
    const bool reset = number == ECONNRESET || number == EPIPE;
    if (number != 0 && !reset) {
        noteSystemError(number);
        tryNextAddress();
        return;
    }
    // The notifier stops before the descriptor is handed on: the receiver's socket watches it next.
    const qintptr connection = descriptor_;
    descriptor_ = -1;
    closeDescriptor();
    stage_ = Stage::Done;
    emit reached(connection, reset);
}

void ConnectAttempt::noteSystemError(int number) {
    error_ = socketError(number);
    errorText_ = QString::fromLocal8Bit(std::strerror(number));
}

void ConnectAttempt::fail() {
    stage_ = Stage::Failed;
    emit failed();
}

void ConnectAttempt::closeDescriptor() {
    if (writable_) {
        // Later: this may run inside the notifier's own signal.
        writable_->setEnabled(false);
        writable_->deleteLater();
        writable_ = nullptr;
    }
    if (descriptor_ != -1) {
        ::close(static_cast<int>(descriptor_));
        descriptor_ = -1;
    }
}

} // namespace quay
