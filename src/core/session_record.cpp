// SPDX-License-Identifier: MIT
#include "core/session_record.h"

#include "core/buffer_growth.h"
#include "core/failure.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace quay {

namespace {

// The record grows by a few bytes per arrival; far ahead once it is large, as the received bytes do.
constexpr std::size_t kPackedAhead = 64 * kGrowthMiB;

// An entry's packed form: a header byte, then varints (7 bits a byte, low first, the top bit set
// on all but the last). The time is kept as its distance from the entry before's.
//
// A small arrival (1 or 2 bytes, starting where the one before ended, the clock not set back:
// what an echo or a serial bridge sends) keeps its length and the low bits of the distance in
// the header, and the rest of the distance, when there is more, in a varint after it: a byte
// arrival has the top bit set, then a bit for whether more follows and six bits of the distance;
// a 2-byte arrival has the top bits 01, then that bit and five bits. A byte 30 us after the last
// is then a byte, a millisecond after two, a second after three.
//
// Any other entry has the top bits 00, then whether the clock went back (the distance then
// counts back), the kind in two bits and the length in the low three when it is below
// kLengthFollows, else as a varint after the header. Then comes the distance, then what the kind
// needs: an arrival that starts where the one before ended and a typed send, which always
// follows the one before in the record's copy, need no offset; the others carry it.
//
// A connection event has that form with the kind and the length both 0, which no other entry
// has (every other entry holds a byte at least), and only the distance after the header: events
// are numbered in the order they come.
enum Kind : std::uint8_t { kReceivedNext = 0, kReceivedAt = 1, kSentNext = 2, kFilePiece = 3 };
constexpr std::uint8_t kByteArrival = 0x80;
constexpr std::uint8_t kPairArrival = 0x40;
constexpr std::uint8_t kTimeBack = 0x20;
constexpr unsigned kKindShift = 3;
constexpr std::uint8_t kKindMask = 0x03;
constexpr std::uint64_t kLengthFollows = 0x07;
constexpr std::uint8_t kEventHeader = 0x00;

// The header bits a small arrival of length 1 or 2 keeps its distance in, below the bit that
// says more follows.
constexpr unsigned smallTimeBits(std::uint32_t length) { return length == 1 ? 6 : 5; }

void putVarint(std::string &out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint64_t takeVarint(const std::string &in, std::size_t &at) {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(in[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

std::optional<std::pair<std::int64_t, std::int64_t>> sizeAndModified(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(
        status.st_size,
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

std::int64_t SessionRecord::nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SessionRecord::Entry SessionRecord::Iterator::operator*() const {
    std::size_t at = at_;
    Running running = running_;
    return unpack(*packed_, at, running);
}

SessionRecord::Iterator &SessionRecord::Iterator::operator++() {
    unpack(*packed_, at_, running_);
    return *this;
}

void SessionRecord::pack(std::string &packed, Running &running, const Entry &entry) {
    if (entry.source == kEventSource) {
        const std::uint64_t difference = static_cast<std::uint64_t>(entry.timeMicros)
            - static_cast<std::uint64_t>(running.timeMicros);
        const bool back = static_cast<std::int64_t>(difference) < 0;
        packed.push_back(static_cast<char>(kEventHeader | (back ? kTimeBack : 0)));
        putVarint(packed, back ? 0 - difference : difference);
        running.timeMicros = entry.timeMicros;
        ++running.events;
        return;
    }
    Kind kind = kFilePiece;
    if (entry.source == kReceivedSource)
        kind = entry.offset == running.receivedEnd ? kReceivedNext : kReceivedAt;
    else if (entry.source == kSentSource)
        kind = kSentNext; // addSent appends to the copy: the offset is always sentEnd
    // Differences are taken modulo 2^64, so any two times give one back exactly.
    const std::uint64_t difference = static_cast<std::uint64_t>(entry.timeMicros)
        - static_cast<std::uint64_t>(running.timeMicros);
    const bool back = static_cast<std::int64_t>(difference) < 0;
    const std::uint64_t distance = back ? 0 - difference : difference;
    if (kind == kReceivedNext && !back && (entry.length == 1 || entry.length == 2)) {
        const unsigned bits = smallTimeBits(entry.length);
        const std::uint64_t more = distance >> bits;
        const std::uint64_t moreFlag = std::uint64_t{1} << bits;
        packed.push_back(static_cast<char>((entry.length == 1 ? kByteArrival : kPairArrival)
                                           | (more != 0 ? moreFlag : 0) | (distance & (moreFlag - 1))));
        if (more != 0)
            putVarint(packed, more);
    } else {
        const std::uint64_t lengthField = std::min<std::uint64_t>(entry.length, kLengthFollows);
        packed.push_back(static_cast<char>((back ? kTimeBack : 0) | (kind << kKindShift) | lengthField));
        if (lengthField == kLengthFollows)
            putVarint(packed, entry.length);
        putVarint(packed, distance);
        if (kind == kReceivedAt) {
            putVarint(packed, entry.offset);
        } else if (kind == kFilePiece) {
            putVarint(packed, entry.source - kFirstFileSource);
            putVarint(packed, entry.offset);
        }
    }
    running.timeMicros = entry.timeMicros;
    if (entry.source == kReceivedSource)
        running.receivedEnd = entry.offset + entry.length;
    else if (entry.source == kSentSource)
        running.sentEnd = entry.offset + entry.length;
    if (entry.source != kReceivedSource)
        running.sentBefore += entry.length;
}

SessionRecord::Entry SessionRecord::unpack(const std::string &packed, std::size_t &at,
                                           Running &running) {
    const auto header = static_cast<std::uint8_t>(packed[at++]);
    Entry entry;
    const std::uint64_t was = static_cast<std::uint64_t>(running.timeMicros);
    if ((header & (kByteArrival | kPairArrival)) != 0) {
        entry.length = (header & kByteArrival) != 0 ? 1 : 2;
        const unsigned bits = smallTimeBits(entry.length);
        const std::uint64_t moreFlag = std::uint64_t{1} << bits;
        std::uint64_t distance = header & (moreFlag - 1);
        if ((header & moreFlag) != 0)
            distance |= takeVarint(packed, at) << bits;
        running.timeMicros = static_cast<std::int64_t>(was + distance);
        entry.timeMicros = running.timeMicros;
        entry.offset = running.receivedEnd;
        running.receivedEnd = entry.offset + entry.length;
        return entry;
    }
    if ((header & ~kTimeBack) == kEventHeader) {
        const std::uint64_t distance = takeVarint(packed, at);
        running.timeMicros = static_cast<std::int64_t>((header & kTimeBack) != 0 ? was - distance : was + distance);
        entry.timeMicros = running.timeMicros;
        entry.source = kEventSource;
        entry.offset = running.events++;
        return entry;
    }
    const auto kind = static_cast<Kind>((header >> kKindShift) & kKindMask);
    entry.length = static_cast<std::uint32_t>(header & kLengthFollows);
    if (entry.length == kLengthFollows)
        entry.length = static_cast<std::uint32_t>(takeVarint(packed, at));
    const std::uint64_t distance = takeVarint(packed, at);
    running.timeMicros = static_cast<std::int64_t>((header & kTimeBack) != 0 ? was - distance : was + distance);
    entry.timeMicros = running.timeMicros;
    switch (kind) {
    case kReceivedNext:
        entry.offset = running.receivedEnd;
        break;
    case kReceivedAt:
        entry.offset = takeVarint(packed, at);
        break;
    case kSentNext:
        entry.source = kSentSource;
        entry.offset = running.sentEnd;
        break;
    case kFilePiece:
        entry.source = kFirstFileSource + static_cast<std::uint32_t>(takeVarint(packed, at));
        entry.offset = takeVarint(packed, at);
        break;
    }
    if (entry.source == kReceivedSource)
        running.receivedEnd = entry.offset + entry.length;
    else if (entry.source == kSentSource)
        running.sentEnd = entry.offset + entry.length;
    if (entry.source != kReceivedSource)
        running.sentBefore += entry.length;
    return entry;
}

void SessionRecord::clear() {
    packed_.clear();
    packed_.shrink_to_fit();
    running_ = {};
    sent_.clear();
    sent_.shrink_to_fit();
    files_.clear();
    events_.clear();
    endpoints_.reset();
}

void SessionRecord::add(std::uint32_t source, std::uint64_t offset, std::uint64_t length,
                        std::int64_t timeMicros) {
    // An entry holds at most 4 GiB; a longer piece (none of ours is) takes several.
    // The entries are added all at once or, when memory runs out, not at all.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    std::string packed;
    Running running = running_;
    while (length > 0) {
        const std::uint64_t part = std::min(length, kMost);
        pack(packed, running, {timeMicros, offset, static_cast<std::uint32_t>(part), source});
        offset += part;
        length -= part;
    }
    reserveFor(packed_, packed.size(), kPackedAhead);
    packed_.append(packed);
    running_ = running;
}

void SessionRecord::addReceived(std::uint64_t offset, std::uint64_t length,
                                std::int64_t timeMicros) {
    add(kReceivedSource, offset, length, timeMicros);
}

void SessionRecord::addSent(std::string_view bytes, std::int64_t timeMicros) {
    const std::uint64_t offset = sent_.size();
    sent_.append(bytes);
    try {
        add(kSentSource, offset, bytes.size(), timeMicros);
    } catch (...) {
        sent_.resize(offset); // the copy holds what the entries reach, so the next send follows
        throw;
    }
}

void SessionRecord::addEvent(const ConnectionEvent &event, std::int64_t timeMicros) {
    std::string packed;
    Running running = running_;
    pack(packed, running, {timeMicros, events_.size(), 0, kEventSource});
    events_.push_back(event);
    try {
        reserveFor(packed_, packed.size(), kPackedAhead);
    } catch (...) {
        events_.pop_back();
        throw;
    }
    packed_.append(packed);
    running_ = running;
    if (event.kind == ConnectionEvent::Kind::Connected && event.endpoints)
        endpoints_ = event.endpoints;
}

const ConnectionEvent &SessionRecord::event(const Entry &entry) const {
    if (entry.source != kEventSource)
        throw Failure("The record holds no such connection event");
    return event(entry.offset);
}

const ConnectionEvent &SessionRecord::event(std::uint64_t number) const {
    if (number >= events_.size())
        throw Failure("The record holds no such connection event");
    return events_[number];
}

std::uint32_t SessionRecord::addSentFile(const std::string &path) {
    SentFile file{path};
    if (const auto status = sizeAndModified(path)) {
        file.size = status->first;
        file.modifiedNanos = status->second;
    }
    files_.push_back(std::move(file));
    return kFirstFileSource + static_cast<std::uint32_t>(files_.size() - 1);
}

void SessionRecord::addSentFilePiece(std::uint32_t source, std::uint64_t offset,
                                     std::uint64_t length, std::int64_t timeMicros) {
    if (source < kFirstFileSource || source - kFirstFileSource >= files_.size())
        throw Failure("There is no sent file " + std::to_string(source) + " in the record");
    add(source, offset, length, timeMicros);
}

void SessionRecord::visit(std::string_view received, const Visitor &visit) const {
    Iterator at = entries().begin();
    this->visit({received}, at, entries().end(), visit);
}

void SessionRecord::failToRead(std::uint32_t source, const std::string &why) const {
    std::uint64_t sent = 0;
    for (const Entry &entry : entries()) {
        if (entry.source == source)
            sent += entry.length;
    }
    throw Failure("The sent file " + files_.at(source - kFirstFileSource).path + " " + why
                  + ": the " + std::to_string(sent)
                  + " bytes sent from it cannot be read again");
}

namespace {

// Whether bytes hold the entry's bytes. Each side by itself: an offset near 2^64 plus the length
// would wrap around.
bool holds(std::string_view bytes, const SessionRecord::Entry &entry) {
    return entry.offset <= bytes.size() && entry.length <= bytes.size() - entry.offset;
}

} // namespace

void SessionRecord::visit(const Bytes &bytes, Iterator &at, Iterator end,
                          const Visitor &visit) const {
    std::vector<std::unique_ptr<std::FILE, FileCloser>> opened(files_.size());
    std::string piece;
    while (at != end) {
        const std::uint64_t sentBefore = at.running_.sentBefore;
        const Entry entry = *at;
        ++at;
        std::string_view got;
        if (entry.source == kEventSource) {
            // An event stands for no byte.
        } else if (entry.source == kReceivedSource) {
            if (!holds(bytes.received, entry))
                throw Failure("The record reaches past the bytes it was kept with");
            got = bytes.received.substr(entry.offset, entry.length);
        } else if (entry.length <= bytes.sent.size() && sentBefore <= bytes.sent.size() - entry.length) {
            // The window's copy holds what went out, whatever became of its file since.
            got = bytes.sent.substr(sentBefore, entry.length);
        } else if (entry.source == kSentSource) {
            if (!holds(sent_, entry))
                throw Failure("The record reaches past the bytes it was kept with");
            got = std::string_view(sent_).substr(entry.offset, entry.length);
        } else {
            const SentFile &file = files_.at(entry.source - kFirstFileSource);
            auto &handle = opened[entry.source - kFirstFileSource];
            if (!handle) {
                const auto status = sizeAndModified(file.path);
                if (!status || status->first != file.size || status->second != file.modifiedNanos)
                    failToRead(entry.source, "has changed or is gone since it was sent");
                handle.reset(std::fopen(file.path.c_str(), "rb"));
                if (!handle)
                    failToRead(entry.source, std::string("cannot be opened (")
                                                 + std::strerror(errno) + ")");
            }
            piece.resize(entry.length);
            if (::fseeko(handle.get(), static_cast<off_t>(entry.offset), SEEK_SET) != 0
                || std::fread(piece.data(), 1, piece.size(), handle.get()) != piece.size())
                failToRead(entry.source, "cannot be read");
            got = piece;
        }
        if (!visit(entry, got))
            return;
    }
}

} // namespace quay
