// SPDX-License-Identifier: MIT
#include "core/transfer_rate.h"

#include <array>
#include <cstdio>

namespace quay {

// Works out the mean rate in bytes a second and divides it by 1024 until it is below 1024 or the
// units run out, so 13107200 bytes in one second become 12800 KiB/s, then "12.5 MiB/s".
std::string transferRateText(std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
    if (elapsed.count() <= 0)
        return "-";
    double rate = static_cast<double>(bytes) * 1e9 / static_cast<double>(elapsed.count());
    if (rate < 1024.0)
        return std::to_string(static_cast<std::uint64_t>(rate + 0.5)) + " bytes/s";
    static constexpr std::array<const char *, 3> kUnits = {"KiB/s", "MiB/s", "GiB/s"};
    std::size_t unit = 0;
    rate /= 1024.0;
    // GiB/s is the last unit, so larger rates keep it and show a larger number.
    while (rate >= 1024.0 && unit + 1 < kUnits.size()) {
        rate /= 1024.0;
        ++unit;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f %s", rate, kUnits[unit]);
    return text.data();
}

} // namespace quay
