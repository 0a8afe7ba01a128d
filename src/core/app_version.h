// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay {

// The version text handed to every logError call; start-up sets it first.
extern std::string appVersion;

} // namespace quay
