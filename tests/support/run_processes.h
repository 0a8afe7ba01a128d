// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quay::test {

// Every process that a test program starts, and all that those start in turn (an X server, a
// bus, what the bus starts on demand), carries this run's mark in its environment: the variable
// QUAY_TEST_RUN with the number of the process that runs the tests (ctest, or a shell for a
// program started by hand). After the run, a process with the mark is one the suite left behind;
// the machine's own processes, and those of another run, never carry it.
void markProcessesOfThisRun(); // before the first child starts
std::string markOfThisRun();   // "QUAY_TEST_RUN=<number>", as a process's environment holds it

struct RunningProcess {
    pid_t pid = 0;
    std::string commandLine; // its arguments, separated by spaces
};

// The processes, other than this one, whose environment holds this entry ("NAME=value"). Only
// processes of this user can be read; zombies, already ended, have no environment left.
std::vector<RunningProcess> processesWithEnvironment(const std::string &entry);

// Waits up to timeoutMs for them all to end and returns those that did not.
std::vector<RunningProcess> waitForProcessesToEnd(const std::string &entry, int timeoutMs);

} // namespace quay::test
