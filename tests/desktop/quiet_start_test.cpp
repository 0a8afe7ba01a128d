// SPDX-License-Identifier: MIT
// The built programs started as a user starts them, on this test's screen with its window
// manager, and closed by the close box: from the start to the end they print nothing on standard
// error. The session has a runtime folder of its own, private to the user, as a desktop session
// has (without one Qt warns at the start); Quaystand, which listens on port 23, runs in a network
// of its own.
#include "support/program_windows.h"
#include "support/wait.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>

using namespace quay::test;

namespace {

struct ProgramStart {
    const char *program;
    const char *title;
    bool ownNetwork;
};

void PrintTo(const ProgramStart &start, std::ostream *out) { *out << start.title; }

class QuietStartTest : public testing::TestWithParam<ProgramStart> {
protected:
    void TearDown() override {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

TEST_P(QuietStartTest, NothingOnStandardErrorFromStartToClose) {
    const ProgramStart &start = GetParam();
    QStringList command = {QString::fromLatin1(start.program)};
    if (start.ownNetwork) {
        const QStringList launcher = privateNetworkLauncher();
        if (launcher.isEmpty())
            GTEST_SKIP() << "this system offers no network namespace for " << start.title;
        command = launcher + command;
    }
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.start(command.front(), command.mid(1));
    ASSERT_TRUE(process.waitForStarted());

    std::optional<ProgramWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = managedWindowOf(process.processId())).has_value(); },
                          20000))
        << "no window of the program appeared";
    EXPECT_EQ(window->title, start.title);
    ASSERT_TRUE(closeWindowOf(process.processId()));
    ASSERT_TRUE(process.waitForFinished(10000)) << "the close box did not end it";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, QuietStartTest,
                         testing::Values(ProgramStart{QUAYSTAND_PROGRAM, "Quaystand", true},
                                         ProgramStart{QUAYDIAL_PROGRAM, "Quaydial", false}),
                         [](const testing::TestParamInfo<ProgramStart> &info) {
                             return std::string(info.param.title);
                         });

} // namespace
