#pragma once

#include <string>

namespace quay {

// The version text handed to every LogError call; start-up sets it first.
extern std::string strAppVersion;

} // namespace quay
