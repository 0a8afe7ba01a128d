#pragma once

#include <string>

namespace quay {

// The version text handed to every LogError call; start-up sets it first.
extern std::string strAppVersion;

// The log file every trapped failure is written to, in the working folder.
inline constexpr const char kErrorLogName[] = "R58ERROR.LOG";

} // namespace quay
