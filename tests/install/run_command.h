// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace quay::test {

struct CommandResult {
    int exitCode = -1;  // -1 when the program could not start, crashed or ran out of time
    QString output;     // standard output and standard error, interleaved
};

// Runs a program to its end (at most timeoutMs) and returns its exit code and output.
CommandResult runCommand(const QString &program, const QStringList &arguments,
                         int timeoutMs = 120000);

} // namespace quay::test
