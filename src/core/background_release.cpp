// SPDX-License-Identifier: MIT
#include "core/background_release.h"

#include <system_error>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quay {

// The first queue() starts a worker that takes the whole queue at once and frees it; the
// destructor sets stopping_, wakes the worker and joins it once the queue is empty.
BackgroundRelease::~BackgroundRelease() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundRelease::queue(std::shared_ptr<void> held) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // Unlocked first, so that the object's destructor does not run under mutex_.
            lock.unlock();
            held.reset();
            trimHeap();
            return;
        }
    }
    queued_.push_back(std::move(held));
    lock.unlock();
    work_.notify_one();
}

void BackgroundRelease::waitUntilDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: run() empties it before the objects are destroyed, and
    // freeing_ covers that gap.
    done_.wait(lock, [this] { return queued_.empty() && !freeing_; });
}

void BackgroundRelease::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (queued_.empty())
            return; // stopping, with nothing left to free
        std::vector<std::shared_ptr<void>> freed = std::move(queued_);
        queued_.clear();
        freeing_ = true;
        // Freeing and trimming run unlocked, so queue() need not wait for them.
        lock.unlock();
        freed.clear();
        trimHeap();
        lock.lock();
        freeing_ = false;
        // Objects queued meanwhile keep the waiters asleep for another round.
        if (queued_.empty())
            done_.notify_all();
    }
}

void BackgroundRelease::trimHeap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace quay
