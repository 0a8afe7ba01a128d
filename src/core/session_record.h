// SPDX-License-Identifier: MIT
#pragma once

#include "core/connection_event.h"
#include "core/tcp_endpoints.h"

#include <cstdint>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// What went over the connections of a session, in order: each arrival and each send with its
// time, a send once the system has taken its bytes, and each connection event (made, shut,
// ended, failed) with its time, where it happened among them. An arrival is kept as an offset into the received bytes
// the window holds anyway, a typed send as a copy (those are short), and a piece of a sent file
// as an offset into that file, which is read again when the record is exported, unless the
// window keeps a copy of its sends. Entries are kept packed, a few bytes each (a 1-byte
// arrival costs 1 byte 30 us after the one before, 2 a millisecond after, 3 a second after),
// and are read back in order.
class SessionRecord {
public:
    // An event carries no bytes: it is neither received nor sent.
    enum class Direction : std::uint8_t { Received, Sent, Event };

    struct Entry {
        std::int64_t timeMicros = 0; // wall clock, microseconds since 1970 (UTC)
        std::uint64_t offset = 0;    // into the source's bytes
        std::uint32_t length = 0;
        // kReceivedSource, kSentSource, kFirstFileSource + file, or kEventSource (the offset is
        // then the event's number, the length 0)
        std::uint32_t source = 0;

        Direction direction() const {
            if (source == kReceivedSource)
                return Direction::Received;
            return source == kEventSource ? Direction::Event : Direction::Sent;
        }
        bool operator==(const Entry &) const = default;
    };

private:
    // What an entry's packed form leaves out, known from the entries before it.
    struct Running {
        std::int64_t timeMicros = 0;
        std::uint64_t receivedEnd = 0; // where the last arrival ended
        std::uint64_t sentEnd = 0;     // where the last typed send ended in the copy
        std::uint64_t sentBefore = 0;  // bytes of every send so far, typed and file pieces
        std::uint64_t events = 0;      // events so far
    };

public:
    // Reads the entries in order. It holds a position, not a pointer into the packed bytes, so
    // it stays valid while entries are added; an end taken earlier is then no longer the end.
    class Iterator {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Entry operator*() const;
        Iterator &operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator &other) const { return at_ == other.at_; }

    private:
        friend class SessionRecord;
        Iterator(const std::string *packed, std::size_t at) : packed_(packed), at_(at) {}

        const std::string *packed_ = nullptr;
        std::size_t at_ = 0;
        Running running_;
    };

    // The entries as a range: for (const Entry &entry : record.entries()).
    class Entries {
    public:
        explicit Entries(const std::string &packed) : packed_(&packed) {}
        Iterator begin() const { return {packed_, 0}; }
        Iterator end() const { return {packed_, packed_->size()}; }
        bool empty() const { return packed_->empty(); }
        Entry front() const { return *begin(); }

    private:
        const std::string *packed_;
    };

    static constexpr std::uint32_t kReceivedSource = 0;
    static constexpr std::uint32_t kSentSource = 1;
    static constexpr std::uint32_t kFirstFileSource = 2;
    static constexpr std::uint32_t kEventSource = 0xFFFFFFFF;

    // The wall clock in microseconds since 1970.
    static std::int64_t nowMicros();

    void clear();
    bool empty() const { return packed_.empty(); }
    Entries entries() const { return Entries(packed_); }
    // Bytes the entries take, packed.
    std::size_t packedSize() const { return packed_.size(); }

    // The ends of the latest connection: those of its Connected event, or those set here.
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

    // Something that happened to a connection, at timeMicros. A Connected event's endpoints
    // become those of the record.
    void addEvent(const ConnectionEvent &event, std::int64_t timeMicros);
    // The event an entry of kEventSource stands for, or the event of that number.
    const ConnectionEvent &event(const Entry &entry) const;
    const ConnectionEvent &event(std::uint64_t number) const;
    bool hasEvents() const { return !events_.empty(); }

    // Where the entries' bytes are besides the record: the received bytes the window keeps, and
    // the bytes of every send in the record's order while the window keeps those too (Show Sent
    // Data; empty otherwise, or when they reach no further than some of the sends).
    struct Bytes {
        std::string_view received;
        std::string_view sent = {};
    };

    // Hands each entry with its bytes to visit, in order, while visit returns true (an event
    // with none): arrivals from received, sends from the window's copy where it has them, else typed sends from the
    // record's own copy and file pieces read from their files. Throws Failure, naming the file
    // and the bytes sent from it, when those are needed and the file cannot be read or has
    // changed since it was sent.
    using Visitor = std::function<bool(const Entry &entry, std::string_view bytes)>;
    void visit(std::string_view received, const Visitor &visit) const;
    // The same for the entries from at up to end, a part at a time: at moves past each entry
    // visited, so that the next call goes on from there.
    void visit(const Bytes &bytes, Iterator &at, Iterator end, const Visitor &visit) const;

private:
    struct SentFile {
        std::string path;
        std::int64_t size = 0;
        std::int64_t modifiedNanos = 0;
    };

    void add(std::uint32_t source, std::uint64_t offset, std::uint64_t length,
             std::int64_t timeMicros);
    // Why the bytes sent from the file of source cannot be had: which file, how many bytes.
    [[noreturn]] void failToRead(std::uint32_t source, const std::string &why) const;

    // Appends the packed form of one entry of at most 4 GiB and advances the running state.
    static void pack(std::string &packed, Running &running, const Entry &entry);
    static Entry unpack(const std::string &packed, std::size_t &at, Running &running);

    std::string packed_;
    Running running_; // after the last entry
    std::string sent_;
    std::vector<SentFile> files_;
    std::vector<ConnectionEvent> events_;
    std::optional<SessionEndpoints> endpoints_;
};

} // namespace quay
