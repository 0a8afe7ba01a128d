// SPDX-License-Identifier: MIT
#include "core/pcapng_writer.h"

#include "core/failure.h"

#include <algorithm>
#include <utility>

namespace quay {

namespace {

// Turns a recorded TCP session into a pcapng capture by building the blocks, IP headers and TCP
// headers byte by byte. writeSessionCapture maps the local and remote ends to client and server,
// calls start once for the file header and handshake, then passes each recorded piece to data.
// Both go through packet, which builds one IP packet, and block, which frames it and hands it to
// the sink. The two counters in nextSeq_ tie the packets together, so start has to come before
// data. A false from the sink travels back up and stops the export.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionBlock = 1;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
// With this link type a packet's bytes begin at the IP header, so no Ethernet header is written.
constexpr std::uint16_t kLinkTypeRawIp = 101;

constexpr std::uint8_t kFin = 0x01;
constexpr std::uint8_t kSyn = 0x02;
constexpr std::uint8_t kRst = 0x04;
constexpr std::uint8_t kPush = 0x08;
constexpr std::uint8_t kAck = 0x10;
constexpr std::uint8_t kTcpProtocol = 6;

// Initial sequence numbers: any value will do; these start far from 0 so that wrapping shows.
// Each further stream starts a step further on, so that no two streams share numbers.
constexpr std::uint32_t kClientIsn = 0x6A09E667;
constexpr std::uint32_t kServerIsn = 0xBB67AE85;
constexpr std::uint32_t kStreamIsnStep = 0x3C6EF372;

// pcapng is written in the byte order its header states; we state little-endian.
void putLittle16(std::string &out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void putLittle32(std::string &out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}
// IP and TCP headers are big-endian.
void putBig16(std::string &out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}
void putBig32(std::string &out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}
// Overwrites two bytes already in out, so that a checksum can be filled in once the header around
// it is complete.
void setBig16(std::string &out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

// The Internet checksum's running sum over bytes (RFC 1071), continuing from sum.
std::uint64_t addToChecksum(std::uint64_t sum, std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 8)
               | static_cast<unsigned char>(bytes[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero, so only the last part
    // of a chained sum may have an odd length. Here the addresses and the TCP header are even and
    // the payload comes last.
    if (i < bytes.size())
        sum += static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 8;
    return sum;
}

// Folds the carries back into 16 bits until none is left, then inverts. One pass may not be
// enough: 0x2FFFE gives 0x10000, then 1, and the result is 0xFFFE.
std::uint16_t finishChecksum(std::uint64_t sum) {
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

// The view points into end, which must outlive it.
std::string_view addressBytes(const TcpEndpoint &end) {
    return {reinterpret_cast<const char *>(end.address.data()), end.ipv6 ? 16u : 4u};
}

// Rounds up to a multiple of four, as pcapng blocks require: 41 becomes 44, 40 stays 40.
std::size_t padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// A block's type, length and trailing length; an enhanced packet block's interface, time and
// two lengths; TCP's header without options.
constexpr std::size_t kBlockFrame = 12;
constexpr std::size_t kPacketFields = 20;
constexpr std::size_t kTcpHeader = 20;
// The smallest filler: a name resolution block holding only its end of records.
constexpr std::size_t kSmallestFiller = 16;
constexpr std::uint32_t kNameResolutionBlock = 4;

std::size_t ipHeaderSize(const TcpEndpoint &end) { return end.ipv6 ? 40 : 20; }

// A name resolution block of exactly size bytes (16, or 20 and more in steps of 4) that names
// nothing: its end of records, and from 24 bytes on a comment of spaces filling the rest.
std::string fillerBody(std::size_t size) {
    std::string body(4, '\0'); // end of records
    if (size == kSmallestFiller)
        return body;
    if (size >= 24) {
        const std::size_t comment = size - 24;
        putLittle16(body, 1); // opt_comment
        putLittle16(body, static_cast<std::uint16_t>(comment));
        body.append(comment, ' ');
    }
    putLittle32(body, 0); // end of options
    return body;
}

} // namespace

PcapngTcpWriter::PcapngTcpWriter(const TcpEndpoint &client, const TcpEndpoint &server,
                                 TextSink sink)
    : ends_{client, server}, nextSeq_{kClientIsn, kServerIsn}, sink_(std::move(sink)) {
    // packet picks the header format from the source end alone and uses it for both addresses, so
    // mixed versions would give a malformed header.
    if (client.ipv6 != server.ipv6)
        throw Failure("The two ends of a TCP connection use one IP version");
}

void PcapngTcpWriter::keepBlocksWithinPages(std::uint64_t fileOffset) {
    withinPages_ = true;
    fileOffset_ = fileOffset;
}

// Within pages, a block that does not fit the rest of the page starts the next one, and so does
// one that would leave a rest too small for any filler; a filler takes the rest first. So every
// rest is a whole page or room for a filler.
bool PcapngTcpWriter::block(std::uint32_t type, std::string_view body) {
    if (withinPages_) {
        const std::size_t size = kBlockFrame + padded(body.size());
        const auto rest = static_cast<std::size_t>(kPageBytes - fileOffset_ % kPageBytes);
        if (rest < size || (rest > size && rest - size < kSmallestFiller)) {
            if (!writeBlock(kNameResolutionBlock, fillerBody(rest)))
                return false;
        }
    }
    return writeBlock(type, body);
}

std::size_t PcapngTcpWriter::segmentRoom(Side from) const {
    const std::size_t frame =
        kBlockFrame + kPacketFields + ipHeaderSize(ends_[static_cast<std::size_t>(from)]) + kTcpHeader;
    const auto rest = static_cast<std::size_t>(kPageBytes - fileOffset_ % kPageBytes);
    // A rest that holds the frame and a few bytes is filled; else the segment takes a new page.
    return rest >= frame + kSmallestFiller ? rest - frame : kPageBytes - frame;
}

bool PcapngTcpWriter::writeBlock(std::uint32_t type, std::string_view body) {
    const auto total = static_cast<std::uint32_t>(12 + padded(body.size()));
    buffer_.clear();
    putLittle32(buffer_, type);
    putLittle32(buffer_, total);
    buffer_.append(body);
    buffer_.append(padded(body.size()) - body.size(), '\0');
    putLittle32(buffer_, total);
    fileOffset_ += total;
    return sink_(buffer_);
}

bool PcapngTcpWriter::start(std::int64_t timeMicros, std::string_view comment) {
    return header(comment) && newStream(ends_[0], ends_[1], timeMicros);
}

bool PcapngTcpWriter::newStream(const TcpEndpoint &client, const TcpEndpoint &server,
                                std::int64_t timeMicros) {
    if (client.ipv6 != server.ipv6)
        throw Failure("The two ends of a TCP connection use one IP version");
    ends_[0] = client;
    ends_[1] = server;
    const std::uint32_t step = kStreamIsnStep * streams_++;
    nextSeq_[0] = kClientIsn + step;
    nextSeq_[1] = kServerIsn + step;
    return handshake(timeMicros);
}

bool PcapngTcpWriter::fin(std::int64_t timeMicros, Side from) {
    const Side other = from == Side::Client ? Side::Server : Side::Client;
    return packet(timeMicros, from, kFin | kAck, {}) && packet(timeMicros, other, kAck, {});
}

bool PcapngTcpWriter::reset(std::int64_t timeMicros, Side from) {
    return packet(timeMicros, from, kRst | kAck, {});
}

bool PcapngTcpWriter::header(std::string_view comment) {
    std::string section;
    putLittle32(section, 0x1A2B3C4D); // byte-order magic
    putLittle16(section, 1);          // version 1.0
    putLittle16(section, 0);
    putLittle32(section, 0xFFFFFFFF); // section length not given
    putLittle32(section, 0xFFFFFFFF);
    if (!comment.empty()) {
        const std::string_view text = comment.substr(0, 0xFFFF);
        putLittle16(section, 1); // opt_comment, UTF-8
        putLittle16(section, static_cast<std::uint16_t>(text.size()));
        section.append(text);
        section.append(padded(text.size()) - text.size(), '\0');
        putLittle32(section, 0); // end of options
    }
    if (!block(kSectionHeaderBlock, section))
        return false;

    std::string interface;
    putLittle16(interface, kLinkTypeRawIp);
    putLittle16(interface, 0);
    putLittle32(interface, 0); // no snapshot length limit
    putLittle16(interface, 9); // if_tsresol: 10^-6 s
    putLittle16(interface, 1);
    interface += '\x06';
    interface.append(3, '\0');
    putLittle32(interface, 0); // end of options
    return block(kInterfaceDescriptionBlock, interface);
}

bool PcapngTcpWriter::handshake(std::int64_t timeMicros) {
    return packet(timeMicros, Side::Client, kSyn, {})
           && packet(timeMicros, Side::Server, kSyn | kAck, {})
           && packet(timeMicros, Side::Client, kAck, {});
}

bool PcapngTcpWriter::data(std::int64_t timeMicros, Side from, std::string_view bytes) {
    const Side other = from == Side::Client ? Side::Server : Side::Client;
    while (!bytes.empty()) {
        const std::string_view segment =
            bytes.substr(0, withinPages_ ? segmentRoom(from) : kMaxSegmentData);
        bytes.remove_prefix(segment.size());
        if (!packet(timeMicros, from, kPush | kAck, segment) || !packet(timeMicros, other, kAck, {}))
            return false;
    }
    return true;
}

bool PcapngTcpWriter::packet(std::int64_t timeMicros, Side from, std::uint8_t flags,
                             std::string_view payload) {
    const auto self = static_cast<std::size_t>(from);
    // Side has the values 0 and 1, so this gives the other end's index.
    const std::size_t peer = 1 - self;
    const TcpEndpoint &source = ends_[self];
    const TcpEndpoint &target = ends_[peer];

    // SYN is sent before the peer's number is known; every later segment acknowledges it.
    const bool synOnly = flags == kSyn;
    const std::uint32_t seq = nextSeq_[self];
    const std::uint32_t ack = synOnly ? 0 : nextSeq_[peer];
    // A SYN or FIN takes up one sequence number though it carries no data; a bare ACK takes none.
    // The sum wraps modulo 2^32, as TCP sequence numbers do. seq has to be read before this step,
    // since it names the segment's first byte.
    nextSeq_[self] += static_cast<std::uint32_t>(payload.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);

    std::string tcp;
    putBig16(tcp, source.port);
    putBig16(tcp, target.port);
    putBig32(tcp, seq);
    putBig32(tcp, ack);
    tcp += static_cast<char>(5 << 4); // header of five words, no options
    tcp += static_cast<char>(flags);
    putBig16(tcp, 65535); // window
    putBig16(tcp, 0);     // checksum, below
    putBig16(tcp, 0);     // urgent pointer
    const auto tcpLength = static_cast<std::uint32_t>(tcp.size() + payload.size());

    // The TCP checksum also covers a pseudo-header of both addresses, the protocol and the TCP
    // length. Adding the length as two 16-bit halves makes the same code serve IPv4 and IPv6.
    std::uint64_t sum = addToChecksum(0, addressBytes(source));
    sum = addToChecksum(sum, addressBytes(target));
    sum += kTcpProtocol;
    sum += tcpLength >> 16;
    sum += tcpLength & 0xFFFF;
    sum = addToChecksum(sum, tcp);
    sum = addToChecksum(sum, payload);
    // The checksum field sits at byte 16 of the TCP header and was zero while it was summed.
    setBig16(tcp, 16, finishChecksum(sum));

    std::string ip;
    if (source.ipv6) {
        putBig32(ip, 0x60000000);
        // IPv6 states the length after its own 40-byte header, while the IPv4 field below includes
        // the 20 header bytes. IPv6 has no header checksum either.
        putBig16(ip, static_cast<std::uint16_t>(tcpLength));
        ip += static_cast<char>(kTcpProtocol);
        ip += static_cast<char>(64); // hop limit
        ip.append(addressBytes(source));
        ip.append(addressBytes(target));
    } else {
        ip += static_cast<char>(0x45);
        ip += '\0';
        putBig16(ip, static_cast<std::uint16_t>(20 + tcpLength));
        putBig16(ip, ipId_++);
        putBig16(ip, 0x4000); // don't fragment
        ip += static_cast<char>(64);
        ip += static_cast<char>(kTcpProtocol);
        putBig16(ip, 0);
        ip.append(addressBytes(source));
        ip.append(addressBytes(target));
        // The IPv4 checksum covers the header alone, so it is taken before the TCP bytes are
        // joined on. Its field at byte 10 is still zero here.
        setBig16(ip, 10, finishChecksum(addToChecksum(0, ip)));
    }

    const auto length = static_cast<std::uint32_t>(ip.size() + tcp.size() + payload.size());
    const auto time = static_cast<std::uint64_t>(timeMicros);
    std::string body;
    body.reserve(20 + padded(length));
    putLittle32(body, 0); // interface 0
    // The high half of the timestamp goes first, although each half is little-endian in itself.
    putLittle32(body, static_cast<std::uint32_t>(time >> 32));
    putLittle32(body, static_cast<std::uint32_t>(time & 0xFFFFFFFF));
    putLittle32(body, length); // captured
    putLittle32(body, length); // on the wire
    body += ip;
    body += tcp;
    body.append(payload);
    return block(kEnhancedPacketBlock, body);
}

SessionCapture::SessionCapture(const SessionRecord &record, const ByteStore &received,
                               const ByteStore &sent)
    : record_(record), received_(received), sent_(sent) {
    if (!record.endpoints())
        throw Failure("The record holds no connection to export");
    const SessionRecord::Entries entries = record.entries();
    startMicros_ = entries.empty() ? SessionRecord::nowMicros() : entries.front().timeMicros;
    end_ = entries.end();
    // Entries before any Connected event belong to the first connection the record knows.
    std::optional<SessionEndpoints> first;
    for (const SessionRecord::Entry &entry : entries) {
        size_ += entry.length;
        if (!first && entry.direction() == SessionRecord::Direction::Event) {
            const ConnectionEvent &event = record.event(entry);
            if (event.kind == ConnectionEvent::Kind::Connected)
                first = event.endpoints;
        }
    }
    firstEnds_ = first.value_or(*record.endpoints());
    rewind();
}

void SessionCapture::rewind() {
    at_ = record_.entries().begin();
    done_ = 0;
    started_ = false;
    streamOpen_ = false;
    const TcpEndpoint &client = firstEnds_.localIsServer ? firstEnds_.remote : firstEnds_.local;
    const TcpEndpoint &server = firstEnds_.localIsServer ? firstEnds_.local : firstEnds_.remote;
    writer_.emplace(client, server, [this](std::string_view bytes) { return (*sink_)(bytes); });
}

bool SessionCapture::beginStream(const SessionEndpoints &ends, std::int64_t timeMicros) {
    if (streamOpen_ && !(finFrom(Side::Client, timeMicros) && finFrom(Side::Server, timeMicros)))
        return false;
    localSide_ = ends.localIsServer ? Side::Server : Side::Client;
    streamOpen_ = true;
    finSent_[0] = finSent_[1] = false;
    return writer_->newStream(ends.localIsServer ? ends.remote : ends.local,
                              ends.localIsServer ? ends.local : ends.remote, timeMicros);
}

bool SessionCapture::finFrom(Side side, std::int64_t timeMicros) {
    bool &sent = finSent_[static_cast<std::size_t>(side)];
    if (!streamOpen_ || sent)
        return true;
    sent = true;
    return writer_->fin(timeMicros, side);
}

// A full close has both FINs, the one of the side that closed first first; a side that had
// shut its sending side already sends no second one. What the peer did after this end's close
// was not seen, so it is not written.
bool SessionCapture::writeEvent(const ConnectionEvent &event, std::int64_t timeMicros) {
    using Kind = ConnectionEvent::Kind;
    bool written = true;
    switch (event.kind) {
    case Kind::Connected:
        if (event.endpoints)
            return beginStream(*event.endpoints, timeMicros);
        written = finFrom(Side::Client, timeMicros) && finFrom(Side::Server, timeMicros);
        streamOpen_ = false; // the data that follows goes into a stream of the first ends
        return written;
    case Kind::PeerClosedSending:
        return finFrom(remoteSide(), timeMicros);
    case Kind::SendingSideClosed:
        return finFrom(localSide_, timeMicros);
    case Kind::PeerClosed:
        written = finFrom(remoteSide(), timeMicros) && finFrom(localSide_, timeMicros);
        streamOpen_ = false;
        return written;
    case Kind::ClosedByUser:
    case Kind::ClosedForNewClient:
        written = finFrom(localSide_, timeMicros);
        streamOpen_ = false;
        return written;
    case Kind::PeerReset:
        if (streamOpen_)
            written = writer_->reset(timeMicros, remoteSide());
        streamOpen_ = false;
        return written;
    case Kind::AttemptFailed:
    case Kind::Attempt:
    case Kind::Tls:
    case Kind::ClientRefused: // another connection's, which never began here
        return true;
    }
    return true;
}

bool SessionCapture::writeSome(const TextSink &sink, std::uint64_t most) {
    sink_ = &sink;
    if (!started_) {
        started_ = true;
        if (!writer_->header(record_.endpoints() ? record_.endpoints()->comment : std::string()))
            return false;
        // A record that does not begin with a connection's event begins with its first ends.
        const SessionRecord::Entries entries = record_.entries();
        if ((entries.empty() || entries.front().direction() != SessionRecord::Direction::Event)
            && !beginStream(firstEnds_, startMicros_))
            return false;
    }
    std::uint64_t wrote = 0;
    bool written = true;
    record_.visit({received_, sent_}, at_, end_,
                  [&](const SessionRecord::Entry &entry, std::string_view bytes) {
                      if (entry.direction() == SessionRecord::Direction::Event) {
                          written = writeEvent(record_.event(entry), entry.timeMicros);
                          return written;
                      }
                      if (!streamOpen_ && !(written = beginStream(firstEnds_, entry.timeMicros)))
                          return false;
                      // Arrivals come from the remote end, sends from the local one.
                      const auto from = entry.direction() == SessionRecord::Direction::Received
                                            ? remoteSide()
                                            : localSide_;
                      written = writer_->data(entry.timeMicros, from, bytes);
                      wrote += bytes.size();
                      done_ += bytes.size();
                      return written && wrote < most;
                  });
    return written;
}

} // namespace quay
