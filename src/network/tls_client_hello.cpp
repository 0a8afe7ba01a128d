// SPDX-License-Identifier: MIT
#include "network/tls_client_hello.h"

#include <cstdint>

namespace quay {

namespace {

// Tells a TLS client from a plain one by its first bytes, and reads the server name and protocol
// list out of its ClientHello. classifyFirstBytes looks at no more than three bytes and
// firstRecordLength needs five, so both can run while bytes still arrive; parseClientHello wants
// the whole record. Parsing nests one Reader per length-prefixed layer, each confined to the slice
// its parent cut, so an inner length cannot reach outside it. The slices are views into the
// caller's buffer; the names kept are copied.
constexpr unsigned char kHandshakeRecord = 0x16;
constexpr unsigned char kClientHello = 0x01;
constexpr unsigned kServerNameExtension = 0;
constexpr unsigned kAlpnExtension = 16;
constexpr std::size_t kRecordHeader = 5;

// Reads big-endian numbers and slices off a byte string, failing softly past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return bytes_.empty(); }

    unsigned number(std::size_t width) {
        // Running short drops what is left and ok_ never turns true again. Callers can therefore
        // read several fields and test ok() once, and loops on atEnd() still finish.
        if (bytes_.size() < width) {
            ok_ = false;
            bytes_ = {};
            return 0;
        }
        unsigned value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes_[i]);
        bytes_.remove_prefix(width);
        return value;
    }

    std::string_view take(std::size_t size) {
        if (bytes_.size() < size) {
            ok_ = false;
            bytes_ = {};
            return {};
        }
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }

    // A piece preceded by its length in lengthWidth bytes.
    std::string_view piece(std::size_t lengthWidth) { return take(number(lengthWidth)); }

private:
    std::string_view bytes_;
    bool ok_ = true;
};

std::string serverNameOf(std::string_view extension) {
    Reader list(Reader(extension).piece(2));
    while (!list.atEnd() && list.ok()) {
        const unsigned type = list.number(1);
        const std::string_view name = list.piece(2);
        // A name cut short comes back empty while type is still 0, so ok() decides whether it
        // counts.
        if (type == 0 && list.ok())
            return std::string(name); // host_name
    }
    return {};
}

std::vector<std::string> alpnOf(std::string_view extension) {
    std::vector<std::string> protocols;
    // For h2 and http/1.1 the list length is 3 + 9 = 12, each name following its own length byte.
    Reader list(Reader(extension).piece(2));
    while (!list.atEnd()) {
        const std::string_view protocol = list.piece(1);
        if (!list.ok())
            break;
        protocols.emplace_back(protocol);
    }
    return protocols;
}

} // namespace

FirstBytes classifyFirstBytes(std::string_view bytes) {
    const unsigned char pattern[] = {kHandshakeRecord, 0x03};
    // A mismatch decides at once: "G" alone is Other, while 16 03, or nothing at all, is TooFew.
    for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool fits = i < 2 ? byte == pattern[i] : byte <= 0x04;
        if (!fits)
            return FirstBytes::Other;
    }
    return bytes.size() < 3 ? FirstBytes::TooFew : FirstBytes::ClientHello;
}

std::optional<std::size_t> firstRecordLength(std::string_view bytes) {
    if (bytes.size() < kRecordHeader)
        return std::nullopt;
    Reader header(bytes.substr(3, 2));
    // The header 16 03 01 02 00 gives 5 + 512 = 517.
    return kRecordHeader + header.number(2);
}

std::optional<ClientHelloOffer> parseClientHello(std::string_view record) {
    Reader outer(record);
    if (outer.number(1) != kHandshakeRecord)
        return std::nullopt;
    outer.number(2); // record version
    Reader handshake(outer.piece(2));
    if (handshake.number(1) != kClientHello)
        return std::nullopt;
    // A hello longer than this record makes take() return nothing; the reads below then fail on
    // hello, which is why handshake itself is not tested.
    Reader hello(handshake.take(handshake.number(3)));
    hello.number(2);  // legacy version
    hello.take(32);   // random
    hello.piece(1);   // session id
    hello.piece(2);   // cipher suites
    hello.piece(1);   // compression methods
    if (!hello.ok())
        return std::nullopt;
    ClientHelloOffer offer;
    if (hello.atEnd())
        return offer; // no extensions at all
    Reader extensions(hello.piece(2));
    while (!extensions.atEnd()) {
        const unsigned type = extensions.number(2);
        const std::string_view body = extensions.piece(2);
        if (!extensions.ok())
            return std::nullopt;
        if (type == kServerNameExtension)
            offer.serverName = serverNameOf(body);
        else if (type == kAlpnExtension)
            offer.alpn = alpnOf(body);
    }
    // An extensions length that overruns leaves the loop nothing to do and shows up only in this
    // last test.
    return hello.ok() ? std::optional(offer) : std::nullopt;
}

std::string hexBytes(std::string_view bytes, std::size_t max) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    // "GET" with max 2 becomes "47 45 ...".
    if (bytes.size() > max)
        text += " ...";
    return text;
}

} // namespace quay
