// SPDX-License-Identifier: MIT
// Runs after every other test of the run (tests/CMakeLists.txt): no process that a test started,
// directly or through what it started, outlives the run.
#include "support/run_processes.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using quay::test::RunningProcess;

TEST(RunEnd, NoProcessOfTheTestsIsLeft) {
    // A process told to end as its test ended may take a moment to go.
    const std::vector<RunningProcess> left = quay::test::waitForProcessesToEnd(quay::test::markOfThisRun(), 5000);
    for (const RunningProcess &process : left) {
        ADD_FAILURE() << "still running after the tests: " << process.pid << " " << process.commandLine;
        // Reported; it must not stay on the machine either.
        kill(process.pid, SIGKILL);
    }
}

} // namespace
