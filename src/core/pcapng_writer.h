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

// Writes one TCP connection as a pcapng capture of raw IP packets (IPv4 or IPv6, as the
// endpoints are), for packet analysers: a handshake, then each piece of data as segments with
// their sequence numbers, each acknowledged at once by the other end, with correct IP and TCP
// checksums. Timestamps are microseconds since 1970. The bytes go to the sink as they are made.
class PcapngTcpWriter {
public:
    enum class Side { Client, Server };

    // The most data one segment carries: what fits in an IPv4 packet of 65535 bytes.
    static constexpr std::size_t kMaxSegmentData = 65535 - 20 - 20;

    PcapngTcpWriter(const TcpEndpoint &client, const TcpEndpoint &server, TextSink sink);

    // The file's header, with the comment unless it is empty, and the handshake at the given
    // time. False once the sink has failed.
    bool start(std::int64_t timeMicros, std::string_view comment = {});
    // Data sent by one side at the given time, in as many segments as it needs.
    bool data(std::int64_t timeMicros, Side from, std::string_view bytes);

private:
    bool packet(std::int64_t timeMicros, Side from, std::uint8_t flags, std::string_view payload);
    bool block(std::uint32_t type, std::string_view body);

    TcpEndpoint ends_[2];       // indexed by Side
    std::uint32_t nextSeq_[2];  // the next sequence number each side sends
    std::uint16_t ipId_ = 1;
    TextSink sink_;
    std::string buffer_;
};

// The record as a capture, made a part at a time: the local end is the server or the client as
// the endpoints say. It covers the entries the record held when it was made; at each part, the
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
    const SessionRecord &record_;
    const ByteStore &received_;
    const ByteStore &sent_;
    TcpEndpoint client_;
    TcpEndpoint server_;
    std::string comment_;
    PcapngTcpWriter::Side localSide_ = PcapngTcpWriter::Side::Client;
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
