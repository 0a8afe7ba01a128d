// SPDX-License-Identifier: MIT
#pragma once
// What every benchmark needs: a failure that ends it, a wait that keeps the window's events
// going, the longest the window leaves them waiting, the process's memory figures and random
// bytes from a fixed seed.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace quay::bench {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kWaitMs = 300000; // for any one step; a step that takes longer is a failure
constexpr std::uint64_t kSeed = 20150511;

[[noreturn]] inline void fail(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(2);
}

// Turns the event loop until condition() holds; fails after kWaitMs.
template <typename Condition>
void waitFor(Condition condition, const char *what) {
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// How long the window leaves its events waiting while a step runs: the longest wait between two
// timeouts of a 5 ms timer, the wait still under way when it is read included. A step that runs
// without turning the event loop counts whole.
class GapMeter : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start(5);
    }
    // Starts afresh: the step begins now.
    void restart() {
        longest_ = Clock::duration::zero();
        last_ = Clock::now();
    }
    double longestMs() const {
        return std::chrono::duration<double, std::milli>(std::max(longest_, Clock::now() - last_)).count();
    }

private:
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_ = Clock::duration::zero();
};

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
inline double statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) * 1024;
    fail(std::string("no ") + field + " in /proc/self/status");
}

// Starts the peak (VmHWM) afresh from the present resident set.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Fills block (a multiple of 8 bytes long) with the generator's next random bytes.
inline void fillRandom(std::string &block, std::mt19937_64 &generator) {
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(block.data() + i, &word, 8);
    }
}

} // namespace quay::bench
