// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace quay {

struct LocalTime {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
    int weekday = 0; // 0 = Sunday .. 6 = Saturday
};

// The local date and time now, or the fixed time a test installed.
LocalTime localTimeNow();

// Tests install a fixed clock; an empty function restores the system clock.
void setClockForTesting(std::function<LocalTime()> clock);

// Abbreviated weekday name in the user's language (LC_TIME), e.g. "Mon".
std::string abbreviatedWeekday(int weekday);

} // namespace quay
