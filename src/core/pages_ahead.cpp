// SPDX-License-Identifier: MIT
#include "core/pages_ahead.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace quay {

namespace {

// Pages made present between two looks at the request: small enough that cancel() waits little.
constexpr std::size_t kStepBytes = std::size_t{1} << 20;

std::uintptr_t pageSize() {
    static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

PagesAhead::~PagesAhead() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    ++requests_;
    requests_.notify_one();
    thread_.join();
}

void PagesAhead::request(char *from, char *to) {
#ifdef MADV_POPULATE_WRITE
    if (unavailable_ || to <= from)
        return;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            unavailable_ = true; // the appending thread makes its pages present itself
            return;
        }
    }
    from_ = from;
    to_ = to;
    if (wokenFor_ != nullptr && to >= wokenFor_ && to - wokenFor_ < (to - from) / 2)
        return;
    wokenFor_ = to;
    ++requests_;
    requests_.notify_one();
#else
    (void)from;
    (void)to;
#endif
}

void PagesAhead::cancel() {
    to_ = nullptr;
    from_ = nullptr;
    wokenFor_ = nullptr;
    const std::lock_guard<std::mutex> waitForStep(step_);
    done_ = nullptr;
}

void PagesAhead::run() {
#ifdef MADV_POPULATE_WRITE
    unsigned seen = 0;
    while (!stopping_) {
        requests_.wait(seen);
        seen = requests_;
        for (;;) {
            const std::lock_guard<std::mutex> step(step_);
            char *from = from_, *to = to_;
            if (stopping_ || from == nullptr || to <= from)
                break;
            // Whole pages only: the page the request starts in may be written already.
            const auto start = std::max(reinterpret_cast<std::uintptr_t>(from),
                                        reinterpret_cast<std::uintptr_t>(done_));
            const auto first = (start + pageSize() - 1) & ~(pageSize() - 1);
            const auto last = reinterpret_cast<std::uintptr_t>(to) & ~(pageSize() - 1);
            if (first >= last)
                break;
            const std::size_t bytes = std::min<std::size_t>(last - first, kStepBytes);
            if (madvise(reinterpret_cast<void *>(first), bytes, MADV_POPULATE_WRITE) != 0) {
                unavailable_ = true; // not on this system: nothing more is asked of it
                return;
            }
            done_ = reinterpret_cast<char *>(first + bytes);
        }
    }
#endif
}

} // namespace quay
