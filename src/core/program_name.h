// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay {

// File name of the running executable without its folder and extension, e.g. "quaystand".
std::string programName();

} // namespace quay
