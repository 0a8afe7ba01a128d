#pragma once

#include "core/clock.h"

#include <string>

namespace quay {

// Creates or empties the file at the trimmed path and writes text followed by CR LF
// (nothing at all for an empty text). False on any failure; never throws.
bool WriteNewFile(const std::string &path, const std::string &text);

// Writes text to the trimmed path, one byte per character, in print or binary mode, overwriting
// or appending, followed by CR LF unless noLineEnd. False on any failure; never throws.
bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode);

// As WriteTextFile; on failure, failureReason gets the system's reason (e.g. "Permission denied"),
// or stays empty where the system gave none.
bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode, std::string &failureReason);

// Builds one error-log line, without its line end:
// "Ddd yyyy-mm-dd hh:nn:ss Program vVERSION  Owner Procedure - Description".
std::string FormatLogLine(const LocalTime &time, const std::string &programName,
                          const std::string &procedure, const std::string &version,
                          const std::string &owner, const std::string &description);

// Appends one line to the error log (a blank name means "R58ERROR.LOG"), with the running
// program's name and the clock's time. Never throws; the result is rarely looked at.
bool LogError(const std::string &procedure, const std::string &version, const std::string &owner,
              const std::string &description, const std::string &logFileName);

// File name of the running executable without its extension.
std::string ProgramName();

// Removes leading and trailing spaces (code 32 only).
std::string TrimSpaces(const std::string &text);

} // namespace quay
