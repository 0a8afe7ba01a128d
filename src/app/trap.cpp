// SPDX-License-Identifier: MIT
#include "app/trap.h"

#include "core/app_version.h"
#include "core/error_log.h"

namespace quay {

void logFailure(const std::string &owner, const char *procedure, const std::string &description) {
    // One failure, one line: a description that spans lines would break the log's format.
    std::string oneLine = description;
    for (char &c : oneLine)
        if (c == '\r' || c == '\n')
            c = ' ';
    logError(procedure, appVersion, owner, oneLine, kErrorLogName);
}

} // namespace quay
