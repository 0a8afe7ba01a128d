// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quay::test {

// Starts a program that dies with this process; its input and output go to /dev/null (the
// servers tests start warn a lot). keepFd stays open in the child. Returns its pid or -1.
pid_t startChild(const std::vector<std::string> &args, int keepFd = -1);

// Ends a child with TERM, and with KILL if it ignores that for two seconds; pid becomes -1.
void stopChild(pid_t &pid);

// What a child writes to fd up to and including its first line end, or what came before the
// deadline or the end of the pipe (then without a line end).
std::string readLine(int fd, std::chrono::milliseconds deadline);

} // namespace quay::test
