// SPDX-License-Identifier: MIT
#include "support/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace quay::test {

namespace {

// Lets a test that was started as root repeat itself without those rights. The program starts its
// own executable with a filter naming the current test, the child gives up root between fork and
// exec, and its exit code and merged output become the ChildRun. Call it only from inside a
// running test, since current_test_info() is null elsewhere.
constexpr uid_t kNobody = 65534;

} // namespace

bool runsAsRoot() { return geteuid() == 0; }

ChildRun rerunCurrentTestAsNobody(const QStringList &environment) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList variables = QProcess::systemEnvironment();
    variables << environment;
    child.setEnvironment(variables);
    child.setWorkingDirectory(QDir::tempPath()); // this test's folder is root's own
    // The user id goes last: once it has changed, the process may no longer change its groups.
    child.setChildProcessModifier([] {
        // After fork, before exec: only async-signal-safe calls. A child that cannot give up
        // root must not run at all.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    ChildRun run;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the child did not finish in time\n");
    }
    run.output += QString::fromLocal8Bit(child.readAll());
    // A filter that matches nothing also exits with 0, so the closing line must report one test.
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(QStringLiteral("[==========] 1 test"));
    run.skipped = run.output.contains(QStringLiteral("[  SKIPPED ]"));
    return run;
}

} // namespace quay::test
