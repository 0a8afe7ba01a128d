// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace quay {

// Bytes handed to a socket that the system has not taken yet, in the order they were handed
// over, each piece with what it came from: a typed send, or a piece of a sent file at its offset
// in the file. The system takes them from the front, a count at a time; what a connection that
// has ended had not taken was never sent. Each piece is kept as a copy: together they are what
// waits in the socket's own queue, a few MiB at most.
class PendingSends {
public:
    // Where the bytes came from: the source and offset a session record keeps them under.
    struct Part {
        std::uint32_t source = 0;
        std::uint64_t offset = 0;
        std::string_view bytes;
    };
    using Taken = std::function<void(const Part &part)>;

    void add(std::uint32_t source, std::uint64_t offset, std::string_view bytes);
    // The system took count more bytes: the parts of the pieces they cover go to taken, in order,
    // a piece split where the count ends in it. A count beyond what waits takes all there is.
    // What taken throws is thrown on once every byte taken is off the queue.
    void take(std::uint64_t count, const Taken &taken);
    // Bytes waiting, told or not.
    std::uint64_t size() const { return size_; }
    // Everything waiting goes: the connection it was for has ended.
    void clear();
    // What waits now still goes out, but is not told once taken: it belongs to what went
    // before (the window was cleared).
    void forget() { untold_ = size_; }

private:
    struct Piece {
        std::uint32_t source = 0;
        std::uint64_t offset = 0;
        std::string bytes;
    };

    std::deque<Piece> pieces_;
    std::size_t frontTaken_ = 0; // bytes of the front piece taken already
    std::uint64_t size_ = 0;
    std::uint64_t untold_ = 0; // the first bytes waiting, which no one is told of
};

} // namespace quay
