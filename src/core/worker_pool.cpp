// SPDX-License-Identifier: MIT
#include "core/worker_pool.h"

#include <algorithm>

namespace quay {

// Hands one job at a time to waiting threads through job_ and generation_, both guarded by mutex_.
// run() publishes the job, wakes the threads and takes index 0 itself; serve() runs it on the
// others, and finish() counts them down until run() may return.
WorkerPool::WorkerPool(int extraThreads) {
    threads_.reserve(static_cast<std::size_t>(std::max(extraThreads, 0)));
    try {
        for (int i = 0; i < extraThreads; ++i)
            threads_.emplace_back([this, i] { serve(i + 1); });
    } catch (...) {
        // Fewer threads than asked (the system has none to give) still run every job.
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

int WorkerPool::extraThreadsFor(int maxThreads) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // With 8 cores and maxThreads 4 this gives 3; an unknown core count of 0 gives -1, clamped to
    // 0.
    return std::clamp(cores - 1, 0, std::max(maxThreads - 1, 0));
}

void WorkerPool::run(const std::function<void(int)> &job) {
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        // Counts the threads that did start, perhaps fewer than asked for; otherwise the wait
        // below would never end.
        running_ = static_cast<int>(threads_.size());
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        // Held until the wait is over, since the other threads still use the caller's job.
        failure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
    if (!failure)
        failure = failure_;
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void WorkerPool::serve(int index) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)> *job = nullptr;
        {
            std::unique_lock lock(mutex_);
            // Comparing generations catches a job published before this thread began to wait, and
            // keeps it from running the same job twice.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            job = job_;
        }
        std::exception_ptr failure;
        try {
            (*job)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        finish(failure);
    }
}

void WorkerPool::finish(std::exception_ptr failure) {
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        if (failure && !failure_)
            failure_ = failure;
        last = --running_ == 0;
    }
    if (last)
        done_.notify_one();
}

} // namespace quay
