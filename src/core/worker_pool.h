// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quay {

// A few threads kept waiting to run one job on all of them at once, the calling thread included.
// run() returns only when every thread has finished the job, so what the job reads only has to
// stay unchanged for the length of the call.
class WorkerPool {
public:
    // extraThreads threads besides the caller's.
    explicit WorkerPool(int extraThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // One thread for each core but the caller's, at most maxThreads in all; none on one core.
    static int extraThreadsFor(int maxThreads);

    int size() const { return static_cast<int>(threads_.size()) + 1; } // threads that run a job
    // Calls job(index) once on each thread, index 0 on the caller's; rethrows the first exception
    // a job threw, once all have returned.
    void run(const std::function<void(int)> &job);

private:
    void serve(int index);
    void finish(std::exception_ptr failure);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int)> *job_ = nullptr;
    std::uint64_t generation_ = 0; // counts the jobs handed out
    int running_ = 0;              // threads still on the current job
    std::exception_ptr failure_;
    bool stopping_ = false;
};

} // namespace quay
