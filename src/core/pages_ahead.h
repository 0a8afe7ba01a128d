// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

namespace quay {

// Makes the memory pages of a growing buffer present before they are written, on a thread of its
// own. The system finds and clears a page the first time it is written: for a flood of received
// bytes that costs the thread that appends them as much as taking the bytes from the socket.
// Done ahead, it costs that thread nothing. Making a page present changes no byte of it.
// On a system without the means to do it (Linux before 5.14, or no Linux) this does nothing.
class PagesAhead {
public:
    PagesAhead() = default;
    ~PagesAhead();
    PagesAhead(const PagesAhead &) = delete;
    PagesAhead &operator=(const PagesAhead &) = delete;

    // The pages of [from, to) will be written soon: a block of memory that stays where it is
    // until cancel(). Replaces the request before; returns at once. The thread is woken once the
    // request has moved on by half its length, not for every small step.
    void request(char *from, char *to);
    // Drops the request; returns once no page of it is being made present any more. Call it
    // before the block is moved or freed.
    void cancel();

private:
    void run();

    std::mutex step_; // held while pages are being made present
    char *done_ = nullptr; // the pages of the request before it are present (under step_)
    std::atomic<char *> from_{nullptr};
    std::atomic<char *> to_{nullptr};
    std::atomic<unsigned> requests_{0}; // counts requests and the stop, for the thread to wait on
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    char *wokenFor_ = nullptr; // the end of the request the thread was last woken for
    std::atomic<bool> unavailable_{false}; // no thread could be started, or the system cannot do it
};

} // namespace quay
