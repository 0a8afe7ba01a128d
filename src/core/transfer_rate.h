// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quay {

// A rate of bytes over a time, for a person: "512 bytes/s", "4.0 KiB/s", "12.5 MiB/s". A time of
// nothing yet gives "-", since no rate is known.
std::string transferRateText(std::uint64_t bytes, std::chrono::nanoseconds elapsed);

} // namespace quay
