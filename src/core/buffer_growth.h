// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quay {

// Growth of the buffers that can reach gigabytes besides the received and sent bytes (which
// are in a ByteStore): the traffic view's indexes and the session record. Past 1 MiB they
// reserve address space far ahead instead of doubling. Doubling
// copies the whole buffer each time (0.7 s at 700 MB: a frozen window), and the doubling steps
// below glibc's mmap threshold leave freed but resident holes in the heap. Pages never written
// cost no memory; where the system grants less address space, less is taken.
inline constexpr std::size_t kGrowthMiB = std::size_t{1} << 20;

// What growth leaves free of the address space the system grants (a `ulimit -v`): when the
// buffer can grow no more, the program must still be able to say so, paint, and start the
// toolkit's helper threads (Qt's painting waits for ever on a thread it could not start).
inline constexpr std::size_t kHeadroomBytes = 64 * kGrowthMiB;

// Whether bytes could be had now with the headroom still free after them: found by taking and
// giving back that much address space at once, which writes no page and costs no memory.
inline bool roomFor(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - kHeadroomBytes)
        return false;
    void *probe = std::malloc(bytes + kHeadroomBytes);
    std::free(probe);
    return probe != nullptr;
}

// Reserves up to aheadBytes, halving while the system refuses or would be left without its
// headroom; false when not even more than `beyond` elements could be had.
template <typename Buffer>
bool reserveAhead(Buffer &buffer, std::size_t beyond, std::size_t aheadBytes) {
    using Element = typename Buffer::value_type;
    for (std::size_t ahead = aheadBytes / sizeof(Element); ahead > beyond; ahead /= 2) {
        if (!roomFor(ahead * sizeof(Element)))
            continue;
        try {
            buffer.reserve(ahead);
            return true;
        } catch (const std::bad_alloc &) {
        }
    }
    return false;
}

// Makes room for `extra` more elements: by doubling while the buffer is small, far ahead once it
// passes 1 MiB. Throws std::bad_alloc, the buffer unchanged, when a large buffer cannot grow and
// leave the headroom free.
template <typename Buffer>
void reserveFor(Buffer &buffer, std::size_t extra, std::size_t aheadBytes) {
    using Element = typename Buffer::value_type;
    const std::size_t needed = buffer.size() + extra;
    if (needed <= buffer.capacity())
        return;
    const std::size_t target = std::max(needed, 2 * buffer.capacity());
    const bool large = needed * sizeof(Element) >= kGrowthMiB;
    if (large && reserveAhead(buffer, target, aheadBytes))
        return;
    if (large && !roomFor(target * sizeof(Element)))
        throw std::bad_alloc();
    buffer.reserve(target);
}

} // namespace quay
