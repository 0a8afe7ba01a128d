// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quay {

// The stamp the view shows before an arrival or a send: "[hh:mm:ss.uuuuuu] ", the local time as
// the wall clock showed it, to the microsecond, from microseconds since 1970 (UTC).
std::string timeStamp(std::int64_t timeMicros);

} // namespace quay
