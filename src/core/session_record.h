// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// One end of a TCP connection as the wire knows it.
struct TcpEndpoint {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{}; // IPv4 in the first four bytes
    std::uint16_t port = 0;

    bool operator==(const TcpEndpoint &) const = default;
};

// The two ends of the recorded connection.
struct SessionEndpoints {
    TcpEndpoint local;
    TcpEndpoint remote;
    bool localIsServer = false; // the local end accepted the connection
};

// What went over one connection, in order: each arrival and each send with its time. An
// arrival is kept as an offset into the received bytes the window holds anyway, a typed send as
// a copy (those are short), and a piece of a sent file as an offset into that file, which is
// read again when the record is exported. One entry costs 24 bytes.
class SessionRecord {
public:
    enum class Direction : std::uint8_t { Received, Sent };

    struct Entry {
        std::int64_t timeMicros = 0; // wall clock, microseconds since 1970 (UTC)
        std::uint64_t offset = 0;    // into the source's bytes
        std::uint32_t length = 0;
        std::uint32_t source = 0;    // kReceivedSource, kSentSource, or kFirstFileSource + file

        Direction direction() const {
            return source == kReceivedSource ? Direction::Received : Direction::Sent;
        }
    };

    static constexpr std::uint32_t kReceivedSource = 0;
    static constexpr std::uint32_t kSentSource = 1;
    static constexpr std::uint32_t kFirstFileSource = 2;

    // The wall clock in microseconds since 1970.
    static std::int64_t nowMicros();

    void clear();
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry> &entries() const { return entries_; }

    const std::optional<SessionEndpoints> &endpoints() const { return endpoints_; }
    void setEndpoints(const SessionEndpoints &endpoints) { endpoints_ = endpoints; }

    // length bytes that arrived at offset of the received bytes.
    void addReceived(std::uint64_t offset, std::uint64_t length, std::int64_t timeMicros);
    // Bytes the user's send put on the wire.
    void addSent(std::string_view bytes, std::int64_t timeMicros);
    // A file whose pieces are sent next; returns the source its pieces are recorded under. The
    // file's size and modification time are kept, so that an export can tell it has changed.
    std::uint32_t addSentFile(const std::string &path);
    // length bytes of the file (from addSentFile) at offset went out.
    void addSentFilePiece(std::uint32_t source, std::uint64_t offset, std::uint64_t length,
                          std::int64_t timeMicros);

    // Hands each entry with its bytes to visit, in order, while visit returns true: arrivals
    // from received (the bytes the window keeps), file pieces read from their files. Throws
    // Failure when a sent file cannot be read or has changed since it was sent.
    using Visitor = std::function<bool(const Entry &entry, std::string_view bytes)>;
    void visit(std::string_view received, const Visitor &visit) const;

private:
    struct SentFile {
        std::string path;
        std::int64_t size = 0;
        std::int64_t modifiedNanos = 0;
    };

    void add(std::uint32_t source, std::uint64_t offset, std::uint64_t length,
             std::int64_t timeMicros);

    std::vector<Entry> entries_;
    std::string sent_;
    std::vector<SentFile> files_;
    std::optional<SessionEndpoints> endpoints_;
};

} // namespace quay
