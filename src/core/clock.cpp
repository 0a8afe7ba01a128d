// SPDX-License-Identifier: MIT
#include "core/clock.h"

#include <ctime>
#include <mutex>

namespace quay {

namespace {

// Gives the local time from the system or from an installed replacement, which the mutex guards,
// and names weekdays through strftime.
std::mutex clockMutex;
std::function<LocalTime()> testClock;

LocalTime systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalTime time;
    // On failure every field stays 0, so month and day are then outside their usual ranges.
    if (localtime_r(&now, &parts) == nullptr)
        return time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.weekday = parts.tm_wday;
    return time;
}

} // namespace

LocalTime localTimeNow() {
    std::function<LocalTime()> clock;
    {
        std::lock_guard lock(clockMutex);
        // Copied under the lock but called after its release, so a clock function may itself call
        // setClockForTesting without deadlock.
        clock = testClock;
    }
    return clock ? clock() : systemLocalTime();
}

void setClockForTesting(std::function<LocalTime()> clock) {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

std::string abbreviatedWeekday(int weekday) {
    std::tm parts{};
    // Wraps any number into 0..6, negatives included: -1 becomes 6 and 7 becomes 0.
    parts.tm_wday = (weekday % 7 + 7) % 7;
    char name[64] = {};
    const std::size_t length = std::strftime(name, sizeof name, "%a", &parts);
    return std::string(name, length);
}

} // namespace quay
