/*
 * Passes a failure's owner, procedure and description to the error log, adding the program's
 * version.
 */
#include "windows/trap.h"

#include "core/app_version.h"
#include "core/text_files.h"

#include <new>

namespace quay {

void LogFailure(const std::string &owner, const char *procedure, const std::string &description) {
    LogError(procedure, strAppVersion, owner, description, kErrorLogName);
}

} // namespace quay
