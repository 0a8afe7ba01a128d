// SPDX-License-Identifier: MIT
#include "core/error_log.h"

#include "core/program_name.h"
#include "core/text_files.h"
#include "core/trim_spaces.h"

#include <cstdio>

namespace quay {

namespace {

// Turns a failure into one line of text and appends it to a log file. logError settles the file
// name, takes the current time and program name, has formatLogLine lay out the line, and leaves
// the line end to writeTextFile. Date and clock fields are padded with leading zeros: 7 at width 2
// gives "07", while a longer number is not cut.
std::string zeroPadded(int value, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, value);
    return digits;
}

} // namespace

std::string formatLogLine(const LocalTime &time, const std::string &programName,
                          const std::string &procedure, const std::string &version,
                          const std::string &owner, const std::string &description) {
    const std::string date = zeroPadded(time.year, 4) + "-" + zeroPadded(time.month, 2) + "-" +
                             zeroPadded(time.day, 2);
    // glibc locales have no time separator setting of their own (only whole time formats), so the
    // separator is ":".
    const std::string clock = zeroPadded(time.hour, 2) + ":" + zeroPadded(time.minute, 2) + ":" +
                              zeroPadded(time.second, 2);
    // Two spaces set the version apart from the owner. The version goes in as given; the texts
    // around it are trimmed.
    return abbreviatedWeekday(time.weekday) + " " + date + " " + clock + " " +
           trimSpaces(programName) + " v" + version + "  " + trimSpaces(owner) + " " +
           trimSpaces(procedure) + " - " + trimSpaces(description);
}

bool logError(const std::string &procedure, const std::string &version, const std::string &owner,
              const std::string &description, const std::string &logFileName) {
    try {
        std::string logName = trimSpaces(logFileName);
        if (logName.empty())
            logName = kErrorLogName;
        const std::string line =
            formatLogLine(localTimeNow(), programName(), procedure, version, owner, description);
        return writeTextFile(logName, line, WriteMode::Append, LineEnd::Add).written;
    } catch (...) {
        // An exception while building or writing the line ends here, so false covers that as well
        // as a failed write.
        return false;
    }
}

} // namespace quay
