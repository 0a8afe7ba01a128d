// SPDX-License-Identifier: MIT
#pragma once

#include "core/clock.h"

#include <string>

namespace quay {

// The log every trapped failure is written to, in the working folder.
inline constexpr const char kErrorLogName[] = "R58ERROR.LOG";

// Builds one error-log line, without its line end:
// "Ddd yyyy-mm-dd hh:nn:ss Program vVERSION  Owner Procedure - Description".
std::string formatLogLine(const LocalTime &time, const std::string &programName,
                          const std::string &procedure, const std::string &version,
                          const std::string &owner, const std::string &description);

// Appends one line to the error log (a blank name means "R58ERROR.LOG"), with the running
// program's name and the clock's time. Never throws; the result is rarely looked at.
bool logError(const std::string &procedure, const std::string &version, const std::string &owner,
              const std::string &description, const std::string &logFileName);

} // namespace quay
