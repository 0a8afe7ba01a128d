// SPDX-License-Identifier: MIT
// The version switches: the start-up check itself, and both programs started as processes on
// the test's screen, where the test sees their windows and presses Return as a user would.
#include "app/version_rule.h"
#include "core/app_version.h"
#include "support/modal_script.h"
#include "support/program_windows.h"
#include "support/wait.h"

#include "build_settings.h"

#include <QFile>
#include <QProcess>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace quay::test;

namespace {

constexpr QSize kMainWindowClientArea(600, 448);
const std::string kVersionText = quay::settings::kVersionText;

// argv as the system hands it over: the program's name first.
std::vector<const char *> argvOf(const std::vector<const char *> &arguments) {
    std::vector<const char *> argv = {"quaydial"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::string joined(const std::vector<const char *> &arguments) {
    std::string line;
    for (const char *argument : arguments)
        line += std::string(line.empty() ? "" : " ") + "[" + argument + "]";
    return line;
}

TEST(VersionRule, VersionSwitchShowsTheVersionTitledWithTheProduct) {
    const std::vector<std::vector<const char *>> lines = {
        {"/VER"}, {"/version"}, {"/VERSION=x"}, {"/VER", "anything"}, {"-x", "/Ver"}, {"VER"}};
    for (const auto &arguments : lines) {
        SCOPED_TRACE(joined(arguments));
        quay::appVersion.clear();
        ShownMessage shown;
        ModalScript script;
        script.then(answerMessageBox(&shown));
        const std::vector<const char *> argv = argvOf(arguments);
        EXPECT_TRUE(quay::showVersionIfAsked(int(argv.size()), argv.data(), QStringLiteral("Quaydial")));
        EXPECT_EQ(shown.text.toStdString(), kVersionText);
        EXPECT_EQ(shown.title, "Quaydial");
        EXPECT_EQ(quay::appVersion, kVersionText);
    }
}

TEST(VersionRule, OtherCommandLinesShowNothing) {
    const std::vector<std::vector<const char *>> lines = {
        {}, {"/VERBOSE"}, {"/VERSIONS"}, {"x/VER"}, {"/VER anything"}};
    for (const auto &arguments : lines) {
        SCOPED_TRACE(joined(arguments));
        quay::appVersion.clear();
        ModalScript script; // should a box open after all, it is closed at once and noted
        const std::vector<const char *> argv = argvOf(arguments);
        EXPECT_FALSE(quay::showVersionIfAsked(int(argv.size()), argv.data(), QStringLiteral("Quaydial")));
        EXPECT_EQ(script.unexpected(), QStringList());
        // Start-up goes on with the version text set.
        EXPECT_EQ(quay::appVersion, kVersionText);
    }
}

// A program and its arguments as the shell hands them over: /VER="a b" typed arrives as the one
// argument /VER=a b.
struct ProgramCase {
    const char *program = "";
    std::vector<const char *> arguments{};
};

std::ostream &operator<<(std::ostream &out, const ProgramCase &run) {
    return out << run.program << " " << joined(run.arguments);
}

QString programPath(const char *program) {
    return QString::fromLatin1(std::string(program) == "quaystand" ? QUAYSTAND_PROGRAM
                                                                   : QUAYDIAL_PROGRAM);
}

// One of the built programs, started on this test's screen as a user starts it; the test sees
// its windows through the window manager and presses Return on the keyboard as a user would.
class ProgramOnScreen : public testing::TestWithParam<ProgramCase> {
protected:
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Starts the program, in a network of its own when it would listen: Quaystand's main window
    // listens on port 23 on every interface, which a test must not do on the machine.
    void start(bool privateNetwork) {
        QStringList command;
        if (privateNetwork) {
            command = privateNetworkLauncher();
            if (command.isEmpty())
                GTEST_SKIP() << "no private network namespace here, and the program would listen "
                                "on port 23 on every interface";
        }
        command << programPath(GetParam().program);
        for (const char *argument : GetParam().arguments)
            command << QString::fromLatin1(argument);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(command.front(), command.mid(1));
        ASSERT_TRUE(process.waitForStarted());
    }

    bool isRunning() const { return process.state() != QProcess::NotRunning; }

    // Waits until the program shows a window for which done holds, or has ended; the size of
    // the window it showed last.
    QSize waitForWindow(const std::function<bool(const QSize &)> &done) {
        QSize shown;
        waitUntil(
            [&] {
                if (const auto window = managedWindowOf(process.processId()))
                    shown = window->size;
                return (shown.isValid() && done(shown)) || !isRunning();
            },
            20000);
        return shown;
    }

    QProcess process;
};

using VersionSwitchProgram = ProgramOnScreen;

TEST_P(VersionSwitchProgram, ShowsTheBoxAndEndsWhenItIsClosed) {
    start(false);
    const QSize box = waitForWindow([](const QSize &) { return true; });
    ASSERT_TRUE(isRunning()) << "ended before showing anything";
    ASSERT_TRUE(box.isValid());
    // A message box, no main window behind or beside it.
    EXPECT_LT(box.width(), kMainWindowClientArea.width());
    EXPECT_LT(box.height(), kMainWindowClientArea.height());

    EXPECT_TRUE(waitUntil(
        [&] {
            pressReturnOnScreen();
            return !isRunning();
        },
        10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, VersionSwitchProgram,
                         testing::Values(ProgramCase{"quaystand", {"/VER"}},
                                         ProgramCase{"quaystand", {"/VERSION=x"}},
                                         ProgramCase{"quaystand", {"/VER=a b"}},
                                         ProgramCase{"quaydial", {"/version"}},
                                         ProgramCase{"quaydial", {"/VER"}},
                                         ProgramCase{"quaydial", {"-x", "/VER=a b c"}}));

using OtherSwitchProgram = ProgramOnScreen;

TEST_P(OtherSwitchProgram, StartsWithItsMainWindow) {
    start(std::string(GetParam().program) == "quaystand");
    if (testing::Test::IsSkipped())
        return;
    // Should Quaystand tell in a box that port 23 cannot be had, Return closes it and the window
    // follows.
    const QSize window = waitForWindow([&](const QSize &size) {
        if (size.width() >= kMainWindowClientArea.width())
            return true;
        pressReturnOnScreen();
        return false;
    });
    ASSERT_TRUE(isRunning()) << "the program ended";
    EXPECT_GE(window.width(), kMainWindowClientArea.width());
    EXPECT_GE(window.height(), kMainWindowClientArea.height());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, OtherSwitchProgram,
                         testing::Values(ProgramCase{"quaystand", {"/VERBOSE"}},
                                         ProgramCase{"quaydial", {"/VERBOSE"}},
                                         // One argument holding a space and a switch inside:
                                         // typed in quotes, so no switch.
                                         ProgramCase{"quaydial", {"x /VER"}},
                                         // The toolkit's own options are not obeyed: the
                                         // window still opens on the screen of the test.
                                         ProgramCase{"quaystand", {"-platform", "offscreen"}},
                                         ProgramCase{"quaydial", {"-platform", "offscreen"}}));

// --help and --version answer on standard output with status 0, with a display or without; a
// start without a display says so on one line and ends with status 1, never with an abort.
enum class Display { Test, None, Unreachable };

struct OutputCase {
    ProgramCase run;
    Display display;
    int status;
    std::string output; // standard output, or its beginning for the help text
    bool wholeOutput;
    const char *error;  // what the one line on standard error says, or nothing
};

std::ostream &operator<<(std::ostream &out, const OutputCase &c) {
    const char *displays[] = {"test display", "no display", "unreachable display"};
    return out << c.run << " (" << displays[int(c.display)] << ")";
}

const std::string kVersionLine = std::string("Quaydial ") + quay::settings::kVersionText + "\n";

class ProgramOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ProgramOutput, PrintsOrRefusesWithTheRightStatus) {
    const OutputCase &c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (c.display == Display::None)
        environment.remove(QStringLiteral("DISPLAY"));
    if (c.display == Display::Unreachable)
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral("unix:/nonexistent/display"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QStringList arguments;
    for (const char *argument : c.run.arguments)
        arguments << QString::fromLatin1(argument);
    process.start(programPath(c.run.program), arguments);
    ASSERT_TRUE(process.waitForStarted());
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        FAIL() << "still running: it opened a window or a box";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "it crashed or aborted";
    EXPECT_EQ(process.exitCode(), c.status);
    const std::string output = process.readAllStandardOutput().toStdString();
    if (c.wholeOutput)
        EXPECT_EQ(output, c.output);
    else
        EXPECT_TRUE(output.starts_with(c.output)) << output;
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    if (c.error == nullptr) {
        EXPECT_EQ(error.toStdString(), "");
    } else {
        EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.run.program) + QStringLiteral(": ")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

// GCC 12 at -O3 takes the argument vectors of these aggregates for uninitialized while it copies
// them (a false -Wmaybe-uninitialized inside std::vector); nothing here is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::vector<OutputCase> outputCases() {
    return {
        OutputCase{{"quaystand", {"--help"}}, Display::Test, 0, "Usage: quaystand [/VER | /VERSION]", false, nullptr},
        OutputCase{{"quaystand", {"--help"}}, Display::None, 0, "Usage: quaystand [/VER | /VERSION]", false, nullptr},
        OutputCase{{"quaydial", {"--help"}}, Display::None, 0, "Usage: quaydial [/VER | /VERSION]", false, nullptr},
        OutputCase{{"quaydial", {"--version"}}, Display::Test, 0, kVersionLine, true, nullptr},
        OutputCase{{"quaydial", {"--version"}}, Display::None, 0, kVersionLine, true, nullptr},
        OutputCase{{"quaystand", {"--version"}}, Display::Unreachable, 0,
                   std::string("Quaystand ") + quay::settings::kVersionText + "\n", true, nullptr},
        // The first of the two counts, and either goes before /VER's box.
        OutputCase{{"quaydial", {"/VER", "--version", "--help"}}, Display::None, 0, kVersionLine, true, nullptr},
        OutputCase{{"quaydial", {"--versions"}}, Display::None, 1, "", true, "no display"},
        OutputCase{{"quaystand", {}}, Display::None, 1, "", true, "no display"},
        OutputCase{{"quaydial", {"/VER"}}, Display::None, 1, "", true, "no display"},
        OutputCase{{"quaydial", {}}, Display::Unreachable, 1, "", true, "cannot open the display"},
    };
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramOutput, testing::ValuesIn(outputCases()));

// The menu entry names the window class the program's windows have, so that a dock matches the
// two (StartupWMClass).
TEST(DesktopEntry, StartupWmClassIsTheWindowsClass) {
    QFile entry(QStringLiteral(QUAY_SOURCE_DIR "/data/quaydial.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString startupClass;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("StartupWMClass=")))
            startupClass = line.section(QLatin1Char('='), 1);
    ASSERT_FALSE(startupClass.isEmpty()) << "no StartupWMClass";

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(programPath("quaydial"), {});
    ASSERT_TRUE(process.waitForStarted());
    std::optional<ProgramWindow> window;
    EXPECT_TRUE(waitUntil([&] { return (window = managedWindowOf(process.processId())).has_value(); },
                          20000));
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(QString::fromStdString(window->windowClass), startupClass);
}

} // namespace
