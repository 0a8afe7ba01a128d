// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// What a client's first bytes say about it, as far as they go.
enum class FirstBytes {
    TooFew,      // fewer than three bytes, and they could still begin a handshake
    ClientHello, // 16 03 0x: a TLS handshake record
    Other,       // anything else: a plain client
};
FirstBytes classifyFirstBytes(std::string_view bytes);

// The length of the whole first TLS record (header included), once its header is there.
std::optional<std::size_t> firstRecordLength(std::string_view bytes);

// What a ClientHello offered, read from its first record; Qt has no getter for either.
struct ClientHelloOffer {
    std::string serverName;              // SNI host name; empty when none was sent
    std::vector<std::string> alpn;       // protocols offered, in the client's order
};
// Nothing when the bytes do not hold a whole, well-formed ClientHello record.
std::optional<ClientHelloOffer> parseClientHello(std::string_view record);

// Bytes as hex pairs separated by spaces, at most max of them, "..." after when there were more.
std::string hexBytes(std::string_view bytes, std::size_t max);

} // namespace quay
