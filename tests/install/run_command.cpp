// SPDX-License-Identifier: MIT
#include "install/run_command.h"

#include <QProcess>

namespace quay::test {

// The exit code starts at -1 and only a normal exit replaces it, so the early returns report
// failure by leaving it alone.
CommandResult runCommand(const QString &program, const QStringList &arguments, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForStarted()) {
        result.output = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // kill() only requests the end; the second wait lets the process go and gathers its last
        // output before readAll().
        process.kill();
        process.waitForFinished();
        result.output = QString::fromLocal8Bit(process.readAll())
                        + QStringLiteral("\n%1 did not finish in time").arg(program);
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    // After a crash exitCode() means nothing, so -1 stays beside whatever was printed.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

} // namespace quay::test
