// SPDX-License-Identifier: MIT
#include "core/pending_sends.h"

#include <algorithm>
#include <exception>

namespace quay {

// Queues copies of bytes at the back and consumes them from the front, keeping size_ equal to the
// bytes of all pieces less frontTaken_.
void PendingSends::add(std::uint32_t source, std::uint64_t offset, std::string_view bytes) {
    if (bytes.empty())
        return;
    pieces_.push_back({source, offset, std::string(bytes)});
    size_ += bytes.size();
}

void PendingSends::take(std::uint64_t count, const Taken &taken) {
    std::exception_ptr failure;
    while (count > 0 && !pieces_.empty()) {
        const Piece &front = pieces_.front();
        const std::size_t left = front.bytes.size() - frontTaken_;
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        // With 5 bytes untold and a part of 8, taken gets only the last 3, their offset moved on
        // by 5 as well.
        const auto untold = static_cast<std::size_t>(std::min<std::uint64_t>(untold_, part));
        if (part > untold && !failure) {
            try {
                taken({front.source, front.offset + frontTaken_ + untold,
                       std::string_view(front.bytes).substr(frontTaken_ + untold, part - untold)});
            } catch (...) {
                // Holds the first exception; later parts are no longer told, but the counts below
                // still advance.
                failure = std::current_exception();
            }
        }
        untold_ -= untold;
        size_ -= part;
        count -= part;
        frontTaken_ += part;
        if (frontTaken_ == front.bytes.size()) {
            pieces_.pop_front();
            frontTaken_ = 0;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PendingSends::clear() {
    pieces_.clear();
    // Left over, this would skip the first bytes of the next piece added.
    frontTaken_ = 0;
    size_ = 0;
    untold_ = 0;
}

} // namespace quay
