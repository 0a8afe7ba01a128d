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

// The record grows by one entry per arrival; far ahead once it is large, as the received bytes do.
constexpr std::size_t kEntriesAhead = 256 * kGrowthMiB;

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

void SessionRecord::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    sent_.clear();
    sent_.shrink_to_fit();
    files_.clear();
    endpoints_.reset();
}

void SessionRecord::add(std::uint32_t source, std::uint64_t offset, std::uint64_t length,
                        std::int64_t timeMicros) {
    // An entry holds at most 4 GiB; a longer piece (none of ours is) takes several.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    while (length > 0) {
        const std::uint64_t part = std::min(length, kMost);
        reserveFor(entries_, 1, kEntriesAhead);
        entries_.push_back({timeMicros, offset, static_cast<std::uint32_t>(part), source});
        offset += part;
        length -= part;
    }
}

void SessionRecord::addReceived(std::uint64_t offset, std::uint64_t length,
                                std::int64_t timeMicros) {
    add(kReceivedSource, offset, length, timeMicros);
}

void SessionRecord::addSent(std::string_view bytes, std::int64_t timeMicros) {
    const std::uint64_t offset = sent_.size();
    sent_.append(bytes);
    add(kSentSource, offset, bytes.size(), timeMicros);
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
    std::vector<std::unique_ptr<std::FILE, FileCloser>> opened(files_.size());
    std::string piece;
    for (const Entry &entry : entries_) {
        std::string_view bytes;
        if (entry.source == kReceivedSource || entry.source == kSentSource) {
            const std::string_view from = entry.source == kReceivedSource ? received : sent_;
            if (entry.offset + entry.length > from.size())
                throw Failure("The record reaches past the bytes it was kept with");
            bytes = from.substr(entry.offset, entry.length);
        } else {
            const SentFile &file = files_.at(entry.source - kFirstFileSource);
            auto &handle = opened[entry.source - kFirstFileSource];
            if (!handle) {
                const auto status = sizeAndModified(file.path);
                if (!status || status->first != file.size || status->second != file.modifiedNanos)
                    throw Failure("The sent file " + file.path
                                  + " has changed or is gone since it was sent");
                handle.reset(std::fopen(file.path.c_str(), "rb"));
                if (!handle)
                    throw Failure("Cannot read the sent file " + file.path + ": "
                                  + std::strerror(errno));
            }
            piece.resize(entry.length);
            if (::fseeko(handle.get(), static_cast<off_t>(entry.offset), SEEK_SET) != 0
                || std::fread(piece.data(), 1, piece.size(), handle.get()) != piece.size())
                throw Failure("Cannot read the sent file " + file.path);
            bytes = piece;
        }
        if (!visit(entry, bytes))
            return;
    }
}

} // namespace quay
