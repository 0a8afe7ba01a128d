// SPDX-License-Identifier: MIT
#include "core/connection_event.h"

#include "core/time_stamp.h"

namespace quay {

// Turns connection events into one-line English text. connectionEventLine puts a time and dashes
// around the words connectionEventText picks by kind, and peerName builds the address and port
// form events carry in peer. Nothing is kept between calls, and an event's strings go into the
// text unchanged.
std::string peerName(const std::string &address, int port) {
    // A colon marks IPv6, whose own colons would run into the one before the port without
    // brackets; an address passed in already bracketed would get a second pair.
    const bool ipv6 = address.find(':') != std::string::npos;
    return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string connectionEventText(const ConnectionEvent &event) {
    using Kind = ConnectionEvent::Kind;
    switch (event.kind) {
    case Kind::Connected:
        return event.accepted
                   ? "connected from " + event.peer + " to port " + std::to_string(event.localPort)
                   : "connected to " + event.peer + " from port " + std::to_string(event.localPort);
    case Kind::PeerClosedSending:
        return "the peer closed its sending side";
    case Kind::SendingSideClosed:
        return "sending side closed";
    case Kind::PeerClosed:
        return "closed by the peer";
    case Kind::PeerReset:
        return "reset by the peer";
    case Kind::ClosedByUser:
        return "closed by the user";
    case Kind::ClosedForNewClient:
        return "closed: a new client came after the peer had finished sending";
    case Kind::ClientRefused:
        return "refused " + event.peer + ": a client is connected";
    case Kind::AttemptFailed:
        return "attempt failed: " + event.reason;
    case Kind::Attempt:
        return "connecting to " + event.peer + " (" + event.reason + ")";
    case Kind::Tls:
        return event.reason;
    }
    // Every kind returns above, so only a value outside the enum gets here, giving empty text.
    return {};
}

std::string connectionEventLine(const ConnectionEvent &event, std::int64_t timeMicros) {
    // The stamp without its brackets and the space after them: "hh:mm:ss.uuuuuu".
    std::string time = timeStamp(timeMicros);
    // For an 18-character stamp, 18 - 3 = 15 characters are kept from index 1.
    time = time.substr(1, time.size() - 3);
    return "--- " + time + " " + connectionEventText(event) + " ---";
}

} // namespace quay
