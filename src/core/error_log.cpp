#include "core/error_log.h"

#include "core/program_name.h"
#include "core/text_files.h"
#include "core/trim_spaces.h"

#include <cstdio>

namespace quay {

namespace {

std::string ZeroPadded(int value, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, value);
    return digits;
}

} // namespace

std::string FormatLogLine(const LocalTime &time, const std::string &programName,
                          const std::string &procedure, const std::string &version,
                          const std::string &owner, const std::string &description) {
    const std::string date = ZeroPadded(time.year, 4) + "-" + ZeroPadded(time.month, 2) + "-" +
                             ZeroPadded(time.day, 2);
    // glibc locales have no time separator setting of their own (only whole time formats), so the
    // separator is ":".
    const std::string clock = ZeroPadded(time.hour, 2) + ":" + ZeroPadded(time.minute, 2) + ":" +
                              ZeroPadded(time.second, 2);
    return AbbreviatedWeekday(time.weekday) + " " + date + " " + clock + " " +
           TrimSpaces(programName) + " v" + version + "  " + TrimSpaces(owner) + " " +
           TrimSpaces(procedure) + " - " + TrimSpaces(description);
}

bool LogError(const std::string &procedure, const std::string &version, const std::string &owner,
              const std::string &description, const std::string &logFileName) {
    try {
        std::string logName = TrimSpaces(logFileName);
        if (logName.empty())
            logName = kErrorLogName;
        const std::string line =
            FormatLogLine(Now(), ProgramName(), procedure, version, owner, description);
        return WriteTextFile(logName, line, false, true, true);
    } catch (...) {
        return false;
    }
}

} // namespace quay
