// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace quay::test {

// What a test run in a child process came to.
struct ChildRun {
    bool passed = false;  // it ran and every expectation held (or it skipped)
    bool skipped = false; // it skipped itself; output says why
    QString output;       // its standard output and error, for the failure message
};

// Whether this process runs as root, for which a test of what other users meet must run in a child.
bool runsAsRoot();

// Runs the current test again in a child process of this test program, as the user nobody, with
// these variables added to its environment (NAME=value). The child starts its own X server.
ChildRun rerunCurrentTestAsNobody(const QStringList &environment);

} // namespace quay::test
