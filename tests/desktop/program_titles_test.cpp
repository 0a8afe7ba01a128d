// SPDX-License-Identifier: MIT
// The built programs started as a user starts them, on this test's screen with its window
// manager: the version box and the main window carry the programs' own names, whatever product
// names the build was given, and a quoted switch value still asks for the version.
#include "support/program_windows.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>


using namespace quay::test;

namespace {

struct ProgramRun {
    const char *program;
    QStringList arguments; // as the shell hands them over
    const char *title;
    bool versionBox;
};

void PrintTo(const ProgramRun &run, std::ostream *out) {
    *out << run.program << " " << run.arguments.join(u' ').toStdString();
}

class ProgramTitlesTest : public testing::TestWithParam<ProgramRun> {
protected:
    void TearDown() override {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

TEST_P(ProgramTitlesTest, FirstWindowCarriesTheProgramsName) {
    const ProgramRun &run = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromLatin1(run.program), run.arguments);
    ASSERT_TRUE(process.waitForStarted());

    std::optional<ProgramWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = managedWindowOf(process.processId())).has_value(); },
                          20000))
        << "no window of the program appeared";
    EXPECT_EQ(window->title, run.title);
    if (run.versionBox)
        EXPECT_LT(window->size.width(), 600) << "a main window, not the version box";
    else
        EXPECT_EQ(window->size.width(), 600);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramTitlesTest,
    testing::Values(ProgramRun{QUAYSTAND_PROGRAM, {QStringLiteral("/VER=a b")}, "Quaystand", true},
                    ProgramRun{QUAYDIAL_PROGRAM, {QStringLiteral("/VERSION")}, "Quaydial", true},
                    ProgramRun{QUAYDIAL_PROGRAM, {}, "Quaydial", false}));

} // namespace
