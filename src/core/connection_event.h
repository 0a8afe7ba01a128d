// SPDX-License-Identifier: MIT
#pragma once

#include "core/tcp_endpoints.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quay {

// Something that happened to a connection rather than a byte that went over it: it was made,
// one of its sides was shut, it ended or could not be made. It stands for no byte, but it has
// its time and its place among the arrivals and sends of the session record.
struct ConnectionEvent {
    enum class Kind : std::uint8_t {
        Connected,         // peer, localPort, accepted and endpoints say which connection
        PeerClosedSending, // the peer shut down its sending side; this side may still send
        SendingSideClosed, // this side shut down its sending side and goes on reading
        PeerClosed,        // the peer closed the connection
        PeerReset,         // the peer reset the connection
        ClosedByUser,      // this side ended the connection (Disconnect)
        ClosedForNewClient, // this side ended a connection the peer had finished sending on, for a
                            // new client (the server)
        ClientRefused,     // a client (peer) was turned away: one is connected (the server)
        AttemptFailed,     // a connection attempt failed; reason says why
        Attempt,           // an attempt to connect to peer started by itself (reason: which)
        Tls,               // what the TLS layer told: established, failed, not TLS (reason)
    };

    Kind kind = Kind::Connected;
    std::string peer;   // the far end as "address:port" ("[::1]:23" for IPv6), or a host and port
    int localPort = 0;  // of Connected
    bool accepted = false; // of Connected: this end accepted the connection (it is the server)
    std::string reason; // of AttemptFailed, Attempt and Tls
    std::optional<SessionEndpoints> endpoints; // of Connected, when both ends are known

    bool operator==(const ConnectionEvent &) const = default;

    // An event that carries nothing but its kind.
    static ConnectionEvent of(Kind kind) {
        ConnectionEvent event;
        event.kind = kind;
        return event;
    }
    static ConnectionEvent attemptFailed(std::string reason) {
        ConnectionEvent event = of(Kind::AttemptFailed);
        event.reason = std::move(reason);
        return event;
    }
};

// A peer's address and port as events write them: "127.0.0.1:51544", "[::1]:23".
std::string peerName(const std::string &address, int port);

// What the event says, in the words of the view's line: "connected from 127.0.0.1:51544 to port
// 2323", "the peer closed its sending side", ...
std::string connectionEventText(const ConnectionEvent &event);
// The event's line as the view, a saved transcript and a text log show it, without a line end:
// "--- 12:03:44.120331 connected from 127.0.0.1:51544 to port 2323 ---", the local time to the
// microsecond.
std::string connectionEventLine(const ConnectionEvent &event, std::int64_t timeMicros);

} // namespace quay
