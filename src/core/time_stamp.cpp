// SPDX-License-Identifier: MIT
#include "core/time_stamp.h"

#include <cstdio>
#include <ctime>

namespace quay {

std::string timeStamp(std::int64_t timeMicros) {
    // Floor division: a time before 1970 still takes its second and a microsecond 0..999999.
    std::int64_t seconds = timeMicros / 1000000;
    std::int64_t micros = timeMicros % 1000000;
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr)
        parts = std::tm{};
    char text[32];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%06d] ", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(micros));
    return text;
}

} // namespace quay
