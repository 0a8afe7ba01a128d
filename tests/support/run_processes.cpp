// SPDX-License-Identifier: MIT
#include "support/run_processes.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace quay::test {

namespace {

// Finds the processes a test run leaves behind by a mark in their environment. The mark holds the
// parent's process number, so test programs started by one runner share it, and their children
// inherit it. A later scan of /proc compares each readable environment with that mark, and the
// wait repeats the scan until nothing matches or time runs out.
constexpr char kMarkName[] = "QUAY_TEST_RUN";

// A file of /proc/<pid>, whose entries are separated by NUL bytes; empty once the process ended.
std::string procFile(const std::filesystem::path &process, const char *name) {
    std::ifstream in(process / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares whole entries, not substrings: a search for QUAY_TEST_RUN=12 must not match
// QUAY_TEST_RUN=123.
bool holdsEntry(const std::string &entries, const std::string &entry) {
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t end = entries.find('\0', start);
        if (end == std::string::npos)
            end = entries.size();
        if (entries.compare(start, end - start, entry) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void markProcessesOfThisRun() {
    // The mark comes from the runner, so that a test program inherits none from an earlier one.
    setenv(kMarkName, std::to_string(getppid()).c_str(), 1);
}

// Equals what markProcessesOfThisRun set only if the caller has the same parent as the process
// that set it.
std::string markOfThisRun() { return std::string(kMarkName) + "=" + std::to_string(getppid()); }

std::vector<RunningProcess> processesWithEnvironment(const std::string &entry) {
    std::vector<RunningProcess> found;
    // With the error code, a /proc that cannot be opened yields an empty result instead of an
    // exception.
    std::error_code error;
    for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        if (pid == getpid() || !holdsEntry(procFile(process.path(), "environ"), entry))
            continue;
        std::string commandLine = procFile(process.path(), "cmdline");
        // Trailing NULs go first, so that "a\0b\0" becomes "a b" without a space at its end.
        while (!commandLine.empty() && commandLine.back() == '\0')
            commandLine.pop_back();
        for (char &c : commandLine) {
            if (c == '\0')
                c = ' ';
        }
        found.push_back({pid, commandLine});
    }
    return found;
}

// Scans at least once, even with a timeout of 0.
std::vector<RunningProcess> waitForProcessesToEnd(const std::string &entry, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<RunningProcess> left = processesWithEnvironment(entry);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = processesWithEnvironment(entry);
    }
    return left;
}

} // namespace quay::test
