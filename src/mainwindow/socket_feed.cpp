// SPDX-License-Identifier: MIT
#include "mainwindow/socket_feed.h"

#include "app/trap.h"
#include "network/socket_control.h"

#include <QHostAddress>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quay {

namespace {

// What the socket reads into its own buffer before it announces an arrival; the arrival then
// takes the rest straight from the system (see SocketFeed::read).
constexpr qint64 kSocketBufferBytes = 64 * 1024;

std::optional<TcpEndpoint> tcpEndpoint(const QString &addressText, int port) {
    QHostAddress address(addressText);
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    TcpEndpoint end;
    end.port = static_cast<std::uint16_t>(port);
    if (isIPv4) {
        for (int i = 0; i < 4; ++i)
            end.address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * i));
        return end;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    end.ipv6 = true;
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    for (std::size_t i = 0; i < 16; ++i)
        end.address[i] = ipv6[static_cast<int>(i)];
    return end;
}

} // namespace

SocketFeed::SocketFeed(SocketControl &socket, Conversation &conversation, const QObject &owner,
                       const char *procedure)
    : socket_(socket), conversation_(conversation), owner_(owner), procedure_(procedure) {
    socket_.setReadBufferSize(kSocketBufferBytes);
    heldBack_.reserve(kArrivalBytes);
    conversation_.addObserver(this);
    connect(&socket_, &SocketControl::dataArrival, this, [this] { receive(); });
    connect(&socket_, &SocketControl::tlsEvent, this, [this] { noteTlsSession(); });
    connect(&socket_, &SocketControl::bytesWritten, this,
            [this](qint64 bytes) { systemTook(bytes); });
}

SocketFeed::~SocketFeed() { conversation_.removeObserver(this); }

void SocketFeed::noteEndpoints() {
    if (conversation_.endpoints())
        return;
    if (const std::optional<SessionEndpoints> ends = endpoints())
        conversation_.setEndpoints(*ends);
}

std::optional<SessionEndpoints> SocketFeed::endpoints() const {
    if (socket_.state() != SocketControl::Connected)
        return std::nullopt;
    const std::optional<TcpEndpoint> local = tcpEndpoint(socket_.localIP(), socket_.localPort());
    const std::optional<TcpEndpoint> remote =
        tcpEndpoint(socket_.remoteHostIP(), socket_.remotePort());
    if (!local || !remote || local->ipv6 != remote->ipv6)
        return std::nullopt;
    return SessionEndpoints{*local, *remote, socket_.acceptedConnection(),
                            socket_.tlsCaptureComment().toStdString()};
}

void SocketFeed::noteTlsSession() {
    // The endpoints may be noted before the handshake ends (a send while it runs).
    if (auto endpoints = conversation_.endpoints()) {
        endpoints->comment = socket_.tlsCaptureComment().toStdString();
        conversation_.setEndpoints(*endpoints);
    }
}

// A chunk held back, or what waits in the socket and in the system behind it, up to
// kArrivalBytes, goes straight into its place in the received bytes. So a flood comes in large
// chunks, one a turn of the event loop, each byte copied once; what comes meanwhile waits for
// the next turn rather than being chased in small reads.
void SocketFeed::receive() {
    if (receiving_ || readingPaused_ || conversation_.reRendering())
        return;
    receiving_ = true;
    trap(&owner_, procedure_, [this] {
        noteEndpoints();
        const std::size_t count =
            heldBack_.empty() ? std::min(static_cast<std::size_t>(socket_.bytesWaiting()), kArrivalBytes)
                              : heldBack_.size();
        const Conversation::Arrival arrival = conversation_.receive(
            count, [this](char *into, std::size_t room) { return read(into, room); }, heldBack_);
        if (arrival != Conversation::Arrival::Taken)
            holdBack();
    });
    receiving_ = false;
}

// Told inside the socket's own signal: recording turns no event loop and opens no window.
void SocketFeed::systemTook(qint64 bytes) {
    trap(&owner_, "SendChars", [&] {
        noteEndpoints();
        conversation_.queuedBytesTaken(static_cast<std::uint64_t>(bytes));
    });
}

std::size_t SocketFeed::read(char *into, std::size_t count) {
    if (heldBack_.empty())
        return socket_.readThrough(into, count);
    const std::size_t size = std::min(count, heldBack_.size());
    std::memcpy(into, heldBack_.data(), size);
    heldBack_.clear(); // keeps its room for the next time memory runs out
    return size;
}

// The user is told once what to do (save, then Clear Window), and the log gets one line for the
// event, not one per arrival. Clearing the conversation gives the memory back and reads on, the
// held chunk first.
void SocketFeed::holdBack() {
    if (readingPaused_)
        return;
    readingPaused_ = true;
    updateReading();
    logFailure(owner_.objectName().toStdString(), procedure_,
               "Out of memory: the received data cannot grow; reading from the connection has "
               "stopped until View > Clear Window");
    emit memoryRanOut();
}

// After memory ran out, reading on waits until the memory is back indeed.
void SocketFeed::cleared() {
    if (readingPaused_)
        conversation_.waitUntilReleased();
    readOn();
}

void SocketFeed::readOn() {
    if (!readingPaused_)
        return;
    readingPaused_ = false;
    if (!heldBack_.empty())
        receive(); // the held chunk comes before anything the socket still has
    updateReading();
}

void SocketFeed::updateReading() {
    socket_.setReadingPaused(readingPaused_ || conversation_.reRendering());
}

} // namespace quay
