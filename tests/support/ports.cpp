// SPDX-License-Identifier: MIT
#include "support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quay::test {
namespace {

// Binds a TCP socket to 127.0.0.1:port (0: any) and returns it with the port it got, or -1.
int bindLoopback(quint16 port, bool reuseAddress, quint16 &bound) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    const int on = 1;
    if (reuseAddress)
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(descriptor);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return descriptor;
}

} // namespace

ClosedPort::ClosedPort() {
    descriptor_ = bindLoopback(0, false, port_);
    if (descriptor_ < 0)
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
}

ClosedPort::~ClosedPort() { ::close(descriptor_); }

ReservedEvenPort::ReservedEvenPort() {
    // Start near a port the system hands out, so that parallel test programs spread out.
    quint16 hint = 0;
    const int probe = bindLoopback(0, false, hint);
    if (probe >= 0)
        ::close(probe);
    const int start = hint > 0 ? ((hint & ~1) + 2) : 40000;
    for (int candidate = start; candidate <= 65534 && descriptor_ < 0; candidate += 2) {
        // Without SO_REUSEADDR first: the bind succeeds only where no socket at all is bound.
        quint16 bound = 0;
        const int exclusive = bindLoopback(static_cast<quint16>(candidate), false, bound);
        if (exclusive < 0)
            continue;
        const int on = 1;
        ::setsockopt(exclusive, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        descriptor_ = exclusive;
        port_ = bound;
    }
    if (descriptor_ < 0)
        throw std::runtime_error("found no free even port on 127.0.0.1");
}

ReservedEvenPort::~ReservedEvenPort() { ::close(descriptor_); }

} // namespace quay::test
