// SPDX-License-Identifier: MIT
#include "core/program_name.h"

#include "core/trim_spaces.h"

#include <cerrno>
#include <climits>
#include <string_view>

#include <unistd.h>

namespace quay {

namespace {

// Takes the program's name from the link to the running executable, or from the C library's short
// invocation name when the link cannot be read whole, then drops folder, last extension and outer
// spaces.
std::string baseNameWithoutExtension(std::string path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    const std::size_t dot = path.rfind('.');
    // A leading dot is no extension: ".tool" stays whole, while "a.b.c" becomes "a.b".
    if (dot != std::string::npos && dot > 0)
        path.erase(dot);
    return path;
}

} // namespace

std::string programName() {
    std::string executable;
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    // readlink adds no terminator and cuts silently, so a full buffer counts as failure.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        executable.assign(target, static_cast<std::size_t>(length));
        // The link of an executable replaced while it runs ends in " (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable.ends_with(kDeleted))
            executable.resize(executable.size() - kDeleted.size());
    } else {
        executable = program_invocation_short_name;
    }
    return trimSpaces(baseNameWithoutExtension(executable));
}

} // namespace quay
