// SPDX-License-Identifier: MIT
// The session record's packing and its decoder: whatever arrivals, sends and file pieces are
// added, at whatever times (the clock set back, jumps of centuries, the ends of the 64-bit
// range), the entries read back are exactly those added, in order, pieces over 4 GiB cut in
// parts; a read that began before more were added goes on to them; small arrivals take the
// bytes the record promises; and a visit hands over each entry's own bytes, or stops with a
// failure at the first entry whose bytes are not there.
//
// The input is a script. Each step takes one byte, its low three bits saying what happens:
//   0, 1  an arrival (1: of one or two bytes), right after the one before or, with bit 3, at an
//         offset the input gives; bit 4 makes it longer than 4 GiB
//   2     a typed send of up to 15 bytes of the input
//   3     a sent file: the one the target writes or, with bit 3, one that is not there
//   4     a piece of a sent file or, with bit 3, of a source the record does not have
//   5     a read of the entries begun now, finished at the end
//   6     a visit of the entries that stops after as many as the next byte says
//   7     clear
// Each step's time is the last one moved by a distance its next byte picks.
#include "core/failure.h"
#include "core/session_record.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using quay::SessionRecord;
using Entry = SessionRecord::Entry;

constexpr std::uint64_t kMostPerEntry = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFileSize = 300;

std::string filePath;      // a file the target writes once, for file pieces
std::string fileBytes;     // what it holds
std::string missingPath;   // a file that is not there

void removeFile() { std::remove(filePath.c_str()); }

class Script {
public:
    Script(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned char byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint64_t varying() {
        // Mostly small numbers, now and then any 64-bit one.
        const std::uint64_t kind = byte();
        switch (kind >> 6) {
        case 0:
            return kind & 0x3F;
        case 1:
            return ((kind & 0x3F) << 8) | byte();
        case 2:
            return ((kind & 0x3F) << 16 | std::uint64_t{byte()} << 8 | byte()) * 997;
        default: {
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = value << 8 | byte();
            return value;
        }
        }
    }
    std::string take(std::size_t count) {
        std::string bytes;
        while (count-- > 0 && !done())
            bytes += static_cast<char>(byte());
        return bytes;
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The next time: the distance's sign and size from the script, wrapping as two's complement.
std::int64_t nextTime(Script &script, std::int64_t time) {
    const unsigned char how = script.byte();
    switch (how & 7) {
    case 0:
        return time; // the same microsecond
    case 1:
        return std::numeric_limits<std::int64_t>::min() + (how >> 3);
    case 2:
        return std::numeric_limits<std::int64_t>::max() - (how >> 3);
    default: {
        const std::uint64_t distance = script.varying();
        const bool back = (how & 8) != 0;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(time) + (back ? 0 - distance : distance));
    }
    }
}

// What the record should read back, kept the plain way.
struct Expected {
    std::vector<Entry> entries;
    std::uint64_t receivedEnd = 0;
    std::string sent;
    std::vector<bool> fileThere; // for each sent file, whether it is the file the target wrote

    void add(std::uint32_t source, std::uint64_t offset, std::uint64_t length, std::int64_t time) {
        while (length > 0) {
            const std::uint64_t part = std::min(length, kMostPerEntry);
            entries.push_back({time, offset, static_cast<std::uint32_t>(part), source});
            offset += part;
            length -= part;
        }
    }
    void clear() { *this = {}; }
};

void checkEntries(const SessionRecord &record, const Expected &expected) {
    std::size_t index = 0;
    for (const Entry &entry : record.entries()) {
        FUZZ_CHECK(index < expected.entries.size(), "the record reads back more entries than were added");
        FUZZ_CHECK(entry == expected.entries[index], "an entry reads back otherwise than it was added");
        ++index;
    }
    FUZZ_CHECK(index == expected.entries.size(), "the record reads back fewer entries than were added");
    FUZZ_CHECK(record.empty() == expected.entries.empty(), "the record is empty or not, wrongly");
    if (!expected.entries.empty())
        FUZZ_CHECK(record.entries().front() == expected.entries.front(), "the first entry reads otherwise");
}

// The bytes each entry stands for, or nothing when they are not there.
std::optional<std::string_view> bytesOf(const Entry &entry, std::string_view received, const Expected &expected) {
    std::string_view from;
    if (entry.source == SessionRecord::kReceivedSource)
        from = received;
    else if (entry.source == SessionRecord::kSentSource)
        from = expected.sent;
    else if (expected.fileThere.at(entry.source - SessionRecord::kFirstFileSource))
        from = fileBytes;
    else
        return std::nullopt;
    if (entry.offset > from.size() || entry.length > from.size() - entry.offset)
        return std::nullopt;
    return from.substr(entry.offset, entry.length);
}

// A visit over received bytes of the script's length, stopped after stopAfter entries: it hands
// over each entry with its own bytes, and fails at the first entry whose bytes are not there.
void checkVisit(const SessionRecord &record, const Expected &expected, std::size_t receivedLength,
                std::size_t stopAfter) {
    std::string received;
    for (std::size_t i = 0; i < receivedLength; ++i)
        received += static_cast<char>(i * 7 + 3);
    std::size_t visited = 0;
    bool failed = false;
    try {
        record.visit(received, [&](const Entry &entry, std::string_view bytes) {
            FUZZ_CHECK(visited < expected.entries.size() && entry == expected.entries[visited],
                       "a visit hands over another entry");
            const std::optional<std::string_view> own = bytesOf(entry, received, expected);
            FUZZ_CHECK(own.has_value() && bytes == *own, "a visit hands over other bytes than the entry's");
            ++visited;
            return visited < stopAfter;
        });
    } catch (const quay::Failure &) {
        failed = true;
    }
    std::size_t reach = 0;
    bool shouldFail = false;
    for (; reach < expected.entries.size() && reach < stopAfter; ++reach) {
        if (!bytesOf(expected.entries[reach], received, expected)) {
            shouldFail = true;
            break;
        }
    }
    FUZZ_CHECK(visited == reach, "a visit stops at another entry");
    FUZZ_CHECK(failed == shouldFail, "a visit fails where the bytes are there, or goes on where they are not");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char name[] = "/tmp/quay-record-fuzz-XXXXXX";
    const int descriptor = ::mkstemp(name);
    if (descriptor < 0)
        std::abort();
    for (std::size_t i = 0; i < kFileSize; ++i)
        fileBytes += static_cast<char>(i * 13 + 5);
    if (::write(descriptor, fileBytes.data(), fileBytes.size()) != static_cast<ssize_t>(fileBytes.size()))
        std::abort();
    ::close(descriptor);
    filePath = name;
    missingPath = filePath + "-not-there";
    std::atexit(removeFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    Script script(data, size);
    SessionRecord record;
    Expected expected;
    std::int64_t time = static_cast<std::int64_t>(script.varying());
    // Reads begun part-way, with the entries they had reached by then.
    std::vector<std::pair<SessionRecord::Iterator, std::size_t>> reads;
    std::size_t receivedLength = script.byte() * 3;

    while (!script.done()) {
        const unsigned char step = script.byte();
        switch (step & 7) {
        case 0:
        case 1: {
            std::uint64_t length = (step & 7) == 1 ? 1 + (step >> 5 & 1) : script.varying() % kMostPerEntry;
            if ((step & 0x10) != 0)
                length = kMostPerEntry + 1 + script.varying() % (3 * kMostPerEntry);
            const std::uint64_t offset = (step & 8) != 0 ? script.varying() : expected.receivedEnd;
            time = nextTime(script, time);
            const std::size_t packedBefore = record.packedSize();
            record.addReceived(offset, length, time);
            // Modulo 2^64, as the record takes it: what is below 2^63 counts forward.
            const std::uint64_t distance = expected.entries.empty() ? 0
                : static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(expected.entries.back().timeMicros);
            const bool small = offset == expected.receivedEnd && length <= 2 && length > 0
                && distance < (std::uint64_t{1} << 63);
            expected.add(SessionRecord::kReceivedSource, offset, length, time);
            if (length > 0)
                expected.receivedEnd = offset + length;
            // The record's promise: a byte 30 us after the one before costs a byte, a millisecond
            // after two, a second after three.
            if (small && expected.entries.size() > 1) {
                const std::size_t cost = record.packedSize() - packedBefore;
                const std::uint64_t us = distance;
                if (length == 1)
                    FUZZ_CHECK(cost == (us < 64 ? 1u : us < (1u << 13) ? 2u : us < (1u << 20) ? 3u : cost),
                               "a one-byte arrival takes more room than promised");
                else
                    FUZZ_CHECK(cost == (us < 32 ? 1u : us < (1u << 12) ? 2u : us < (1u << 19) ? 3u : cost),
                               "a two-byte arrival takes more room than promised");
            }
            break;
        }
        case 2: {
            const std::string bytes = script.take(step >> 4);
            time = nextTime(script, time);
            record.addSent(bytes, time);
            expected.add(SessionRecord::kSentSource, expected.sent.size(), bytes.size(), time);
            expected.sent += bytes;
            break;
        }
        case 3: {
            const bool missing = (step & 8) != 0;
            const std::uint32_t source = record.addSentFile(missing ? missingPath : filePath);
            FUZZ_CHECK(source == SessionRecord::kFirstFileSource + expected.fileThere.size(),
                       "a sent file is recorded under another source");
            expected.fileThere.push_back(!missing);
            break;
        }
        case 4: {
            const std::size_t files = expected.fileThere.size();
            const std::uint32_t source = (step & 8) != 0
                ? static_cast<std::uint32_t>(script.varying())
                : SessionRecord::kFirstFileSource + static_cast<std::uint32_t>(files > 0 ? script.byte() % files : 0);
            const std::uint64_t offset = script.varying() % 400;
            const std::uint64_t length = script.varying() % 400;
            time = nextTime(script, time);
            const bool known = source >= SessionRecord::kFirstFileSource
                && source - SessionRecord::kFirstFileSource < files;
            bool refused = false;
            try {
                record.addSentFilePiece(source, offset, length, time);
            } catch (const quay::Failure &) {
                refused = true;
            }
            FUZZ_CHECK(refused == !known, "a piece of a file the record does not have is taken, or one it has refused");
            if (known)
                expected.add(source, offset, length, time);
            break;
        }
        case 5:
            reads.emplace_back(record.entries().begin(), 0);
            while (reads.back().second < expected.entries.size() && reads.back().second < (step >> 3)) {
                ++reads.back().first;
                ++reads.back().second;
            }
            break;
        case 6:
            checkVisit(record, expected, receivedLength, 1 + script.byte());
            break;
        default:
            record.clear();
            expected.clear();
            reads.clear();
            receivedLength = script.byte() * 3;
            FUZZ_CHECK(record.empty() && record.packedSize() == 0, "clear left entries");
            break;
        }
    }

    checkEntries(record, expected);
    for (auto &[iterator, reached] : reads) {
        for (; iterator != record.entries().end(); ++iterator, ++reached) {
            FUZZ_CHECK(reached < expected.entries.size() && *iterator == expected.entries[reached],
                       "a read begun before more entries came reads otherwise");
        }
        FUZZ_CHECK(reached == expected.entries.size(), "a read begun before more entries came stops early");
    }
    checkVisit(record, expected, receivedLength, expected.entries.size() + 1);
    return 0;
}
