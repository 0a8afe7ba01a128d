// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quay {

// Frees what it is handed on a thread of its own. Giving hundreds of mebibytes back to the
// system (unmapping their pages, one by one) takes tens of milliseconds that the thread letting
// go of them need not wait. Once nothing is left to free, the heap's free pages are handed back
// too (malloc_trim, where the C library has it), so that what was freed leaves the resident set.
// The destructor frees what is still queued before it returns.
class BackgroundRelease {
public:
    BackgroundRelease() = default;
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease &) = delete;
    BackgroundRelease &operator=(const BackgroundRelease &) = delete;

    // Takes object over and frees it soon on the thread; object is left as its move leaves it.
    // Where no thread can be started, or memory has run out for the handing over itself, it is
    // freed here and now.
    template <typename T>
    void release(T &&object) {
        try {
            queue(std::make_shared<std::decay_t<T>>(std::forward<T>(object)));
        } catch (const std::bad_alloc &) {
            const std::decay_t<T> freedHere(std::move(object));
            trimHeap();
        }
    }
    // Returns once everything handed over so far has been freed and the heap trimmed.
    void waitUntilDone();

private:
    void queue(std::shared_ptr<void> held);
    void run();
    static void trimHeap();

    std::mutex mutex_;
    std::condition_variable work_; // something to free, or the end
    std::condition_variable done_; // the queue is empty and freed
    std::vector<std::shared_ptr<void>> queued_;
    bool freeing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quay
