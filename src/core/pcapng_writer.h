// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_store.h"
#include "core/session_record.h"
#include "core/text_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quay {

// Writes TCP connections as a pcapng capture of raw IP packets (IPv4 or IPv6, as the endpoints
// are), for packet analysers: for each connection a handshake, then each piece of data as
// segments with their sequence numbers, each acknowledged at once by the other end, with correct
// IP and TCP checksums, and its end (a FIN from each side, or a reset) where it ended. The next
// connection is a new stream in the same file. Timestamps are microseconds since 1970. The bytes
// go to the sink as they are made.
class PcapngTcpWriter {
public:
    enum class Side { Client, Server };

    // The most data one segment carries: what fits in an IPv4 packet of 65535 bytes.
    static constexpr std::size_t kMaxSegmentData = 65535 - 20 - 20;

    PcapngTcpWriter(const TcpEndpoint &client, const TcpEndpoint &server, TextSink sink);

    // The file's header, with the comment unless it is empty, and the handshake at the given
    // time. False once the sink has failed.
    bool start(std::int64_t timeMicros, std::string_view comment = {});
    // The file's header alone, with the comment unless it is empty.
    bool header(std::string_view comment = {});
    // A new connection between these ends from here on: its handshake at the given time.
    bool newStream(const TcpEndpoint &client, const TcpEndpoint &server, std::int64_t timeMicros);
    // The handshake of the writer's own ends at the given time, for a file whose header another
    // writer wrote (one writer per connection).
    bool handshake(std::int64_t timeMicros);
    // Data sent by one side at the given time, in as many segments as it needs.
    bool data(std::int64_t timeMicros, Side from, std::string_view bytes);
    // One side shut down its sending side (FIN), which the other acknowledges.
    bool fin(std::int64_t timeMicros, Side from);
    // One side reset the connection (RST).
    bool reset(std::int64_t timeMicros, Side from);

    // For a file read while it grows, which a kill can cut short in the middle of a write: from
    // fileOffset on (where this writer's first block goes), no block crosses a boundary of
    // kPageBytes in the file, since the system cuts a write short only there (and between
    // writes, which take whole blocks). A page's rest that no block fills holds a filler block
    // that packet analysers pass over. Segments are then at most a page.
    static constexpr std::uint64_t kPageBytes = 4096;
    void keepBlocksWithinPages(std::uint64_t fileOffset);
    // Where the next block goes, counted as keepBlocksWithinPages began.
    std::uint64_t fileOffset() const { return fileOffset_; }

private:
    bool packet(std::int64_t timeMicros, Side from, std::uint8_t flags, std::string_view payload);
    bool block(std::uint32_t type, std::string_view body);
    bool writeBlock(std::uint32_t type, std::string_view body);
    // Blocks within pages: the data one segment of from can carry in the rest of the page.
    std::size_t segmentRoom(Side from) const;

    TcpEndpoint ends_[2];       // indexed by Side
    std::uint32_t nextSeq_[2];  // the next sequence number each side sends
    std::uint16_t ipId_ = 1;
    std::uint32_t streams_ = 0; // begun so far: each takes sequence numbers of its own
    TextSink sink_;
    std::string buffer_;
    bool withinPages_ = false;
    std::uint64_t fileOffset_ = 0;
};

// The record as a capture, made a part at a time: each connection (from its Connected event, or
// the record's endpoints for entries before any) a stream of its own, ended as its events say;
// the local end is the server or the client as the endpoints say. It covers the entries the record held when it was made; at each part, the
// record and the received bytes its arrivals point into must still hold them. Sends come from
// sent, the window's copy of every send while it keeps one (see SessionRecord::Bytes), else
// from the record and the files sent.
class SessionCapture {
public:
    // Throws Failure when the record has no endpoints.
    SessionCapture(const SessionRecord &record, const ByteStore &received,
                   const ByteStore &sent);
    SessionCapture(const SessionCapture &) = delete;
    SessionCapture &operator=(const SessionCapture &) = delete;

    // The data bytes of the entries it covers, and of those written so far.
    std::uint64_t size() const { return size_; }
    std::uint64_t done() const { return done_; }
    bool atEnd() const { return started_ && at_ == end_; }
    // Back to the start: the capture is written again from its header on.
    void rewind();
    // Writes the file's header first, then entries into sink until their data reach most bytes
    // or the end. Throws Failure when an entry's bytes cannot be read; false when the sink failed.
    bool writeSome(const TextSink &sink, std::uint64_t most);

private:
    using Side = PcapngTcpWriter::Side;
    Side remoteSide() const { return localSide_ == Side::Server ? Side::Client : Side::Server; }
    // A new stream between these ends; one still open is ended first, as closed by both sides.
    bool beginStream(const SessionEndpoints &ends, std::int64_t timeMicros);
    // The stream's end as the event says, or nothing for an event that ends none.
    bool writeEvent(const ConnectionEvent &event, std::int64_t timeMicros);
    bool finFrom(Side side, std::int64_t timeMicros);

    const SessionRecord &record_;
    const ByteStore &received_;
    const ByteStore &sent_;
    PcapngTcpWriter::Side localSide_ = PcapngTcpWriter::Side::Client;
    SessionEndpoints firstEnds_; // of entries that come before any Connected event
    bool streamOpen_ = false;
    bool finSent_[2] = {false, false}; // in the open stream, indexed by Side
    std::int64_t startMicros_ = 0;
    SessionRecord::Iterator end_;
    SessionRecord::Iterator at_;
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
    bool started_ = false;
    const TextSink *sink_ = nullptr; // the sink of the part being written
    std::optional<PcapngTcpWriter> writer_;
};

} // namespace quay
