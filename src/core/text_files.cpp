#include "core/text_files.h"

#include "core/app_version.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quay {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A path with a NUL byte would silently name a different, shorter path.
bool IsUsablePath(const std::string &path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Opens, writes the bytes and closes again; nothing stays open between calls. On failure, error
// holds the system's error number (0 where there is none).
bool WriteBytes(const std::string &path, int openFlags, std::string_view bytes, int &error) {
    error = 0;
    if (!IsUsablePath(path))
        return false;
    const int fd = ::open(path.c_str(), openFlags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    if (!written)
        error = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        error = errno;
    return written && closed;
}

bool WriteBytes(const std::string &path, int openFlags, std::string_view bytes) {
    int error = 0;
    return WriteBytes(path, openFlags, bytes, error);
}

std::string WithLineEnd(const std::string &text, bool noLineEnd) {
    std::string bytes;
    bytes.reserve(text.size() + kLineEnd.size());
    bytes.append(text);
    if (!noLineEnd)
        bytes.append(kLineEnd);
    return bytes;
}

std::string ZeroPadded(int value, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, value);
    return digits;
}

std::string BaseNameWithoutExtension(std::string path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0)
        path.erase(dot);
    return path;
}

} // namespace

std::string TrimSpaces(const std::string &text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool WriteNewFile(const std::string &path, const std::string &text) {
    try {
        const std::string bytes = text.empty() ? std::string() : WithLineEnd(text, false);
        return WriteBytes(TrimSpaces(path), O_TRUNC, bytes);
    } catch (...) {
        return false;
    }
}

bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode) {
    std::string failureReason;
    return WriteTextFile(path, text, noLineEnd, append, binaryMode, failureReason);
}

bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode, std::string &failureReason) {
    try {
        failureReason.clear();
        const std::string trimmedPath = TrimSpaces(path);
        if (!IsUsablePath(trimmedPath))
            return false;
        const std::string bytes = WithLineEnd(text, noLineEnd);
        int error = 0;
        bool written = false;
        if (binaryMode) {
            // Binary overwrite empties the file first, then writes after its (now zero) end.
            if (!append)
                WriteNewFile(trimmedPath, std::string());
            written = WriteBytes(trimmedPath, O_APPEND, bytes, error);
        } else {
            // Print mode writes the same bytes: there is no line-end translation here.
            written = WriteBytes(trimmedPath, append ? O_APPEND : O_TRUNC, bytes, error);
        }
        if (!written && error != 0)
            failureReason = std::generic_category().message(error);
        return written;
    } catch (...) {
        return false;
    }
}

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

std::string ProgramName() {
    std::string executable;
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        executable.assign(target, static_cast<std::size_t>(length));
        // The link of an executable replaced while it runs ends in " (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable.ends_with(kDeleted))
            executable.resize(executable.size() - kDeleted.size());
    } else {
        executable = program_invocation_short_name;
    }
    return TrimSpaces(BaseNameWithoutExtension(executable));
}

} // namespace quay
