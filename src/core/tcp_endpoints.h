// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quay {

// One end of a TCP connection as the wire knows it.
struct TcpEndpoint {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{}; // IPv4 in the first four bytes
    std::uint16_t port = 0;

    bool operator==(const TcpEndpoint &) const = default;
};

// The two ends of a recorded connection.
struct SessionEndpoints {
    TcpEndpoint local;
    TcpEndpoint remote;
    bool localIsServer = false; // the local end accepted the connection
    // What a capture says of the connection in its comment (a TLS session's protocol, cipher
    // and peer certificate); empty for none.
    std::string comment;

    // The same connection's ends, whatever its comment says.
    bool operator==(const SessionEndpoints &other) const {
        return local == other.local && remote == other.remote
               && localIsServer == other.localIsServer;
    }
};

} // namespace quay
