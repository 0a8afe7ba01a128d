// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay::test {

// A peer on blocking system sockets that sends and then resets the connection (SO_LINGER 0):
// everything it does is done before the event loop turns again, so that the program under test
// can be made to find the connection already reset when it first looks.
class ResettingPeer {
public:
    ResettingPeer() = default;
    ~ResettingPeer() {
        for (int descriptor : {connection_, listener_}) {
            if (descriptor != -1)
                ::close(descriptor);
        }
    }
    ResettingPeer(const ResettingPeer &) = delete;
    ResettingPeer &operator=(const ResettingPeer &) = delete;

    // As a server: listens on a port of 127.0.0.1 the system picks (0 when that failed).
    quint16 listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return 0;
        return ntohs(address.sin_port);
    }
    // Takes the connection a client has made (the system completed it already, so this waits
    // for nothing once the client has called connect).
    bool accept() {
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ != -1;
    }
    // As a client: connects to the port of 127.0.0.1.
    bool connect(quint16 port) {
        connection_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        return ::connect(connection_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }

    // Sends the bytes, waits until the other end's system has acknowledged every one of them
    // (they wait there to be read), then resets. False when that did not happen in time.
    bool sendThenReset(const std::string &bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t more = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (more <= 0)
                return false;
            sent += static_cast<std::size_t>(more);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int unacknowledged = 0;
        while (::ioctl(connection_, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            sched_yield();
        }
        const linger hardClose{1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &hardClose, sizeof hardClose);
        ::close(connection_);
        connection_ = -1;
        return unacknowledged == 0;
    }

private:
    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int listener_ = -1;
    int connection_ = -1;
};

// Bytes that show in the view as they are (no marker among them), numbered every 8 bytes so
// that a loss or a repeat anywhere shows.
inline std::string printableNumbered(std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
        std::string number = std::to_string(bytes.size());
        number.insert(0, 8 - std::min<std::size_t>(number.size(), 7), '.');
        bytes += number;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace quay::test
