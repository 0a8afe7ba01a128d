// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace quay {

// Growth of the buffers that can reach gigabytes: the received bytes and the traffic view's
// indexes. Past 1 MiB they reserve address space far ahead instead of doubling. Doubling
// copies the whole buffer each time (0.7 s at 700 MB: a frozen window), and the doubling steps
// below glibc's mmap threshold leave freed but resident holes in the heap. Pages never written
// cost no memory; where the system grants less address space, less is taken.
inline constexpr std::size_t kGrowthMiB = std::size_t{1} << 20;

// How far ahead the received bytes reserve, in bytes: the view keeps no text of its own, so they
// are the one buffer of their size, and growing past the reach copies them once.
inline constexpr std::size_t kReceivedBytesAhead = 4096 * kGrowthMiB;

// Reserves up to aheadBytes, halving while the system refuses; false when not even more than
// `beyond` elements could be had.
template <typename Buffer>
bool reserveAhead(Buffer &buffer, std::size_t beyond, std::size_t aheadBytes) {
    for (std::size_t ahead = aheadBytes / sizeof(typename Buffer::value_type); ahead > beyond;
         ahead /= 2) {
        try {
            buffer.reserve(ahead);
            return true;
        } catch (const std::bad_alloc &) {
        }
    }
    return false;
}

// Makes room for `extra` more elements: by doubling while the buffer is small, far ahead once it
// passes 1 MiB.
template <typename Buffer>
void reserveFor(Buffer &buffer, std::size_t extra, std::size_t aheadBytes) {
    const std::size_t needed = buffer.size() + extra;
    if (needed <= buffer.capacity())
        return;
    const std::size_t target = std::max(needed, 2 * buffer.capacity());
    if (needed * sizeof(typename Buffer::value_type) >= kGrowthMiB
        && reserveAhead(buffer, target, aheadBytes))
        return;
    buffer.reserve(target);
}

} // namespace quay
