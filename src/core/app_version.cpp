// SPDX-License-Identifier: MIT
#include "core/app_version.h"

namespace quay {

std::string appVersion;

} // namespace quay
