// SPDX-License-Identifier: MIT
// The version switches: the start-up check itself, and both programs started as processes on a
// VNC screen of their own, where the test sees what they paint and presses Enter as a user would.
#include "e2e/vnc_screen.h"

#include "core/app_version.h"
#include "support/modal_script.h"
#include "support/wait.h"
#include "windows/version_rule.h"

#include "build_settings.h"

#include <QProcess>

#include <gtest/gtest.h>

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
    const char *program;
    std::vector<const char *> arguments;
};

std::ostream &operator<<(std::ostream &out, const ProgramCase &run) {
    return out << run.program << " " << joined(run.arguments);
}

QString programPath(const char *program) {
    return QString::fromLatin1(std::string(program) == "quaystand" ? QUAYSTAND_PROGRAM
                                                                   : QUAYDIAL_PROGRAM);
}

// One of the built programs, started on a VNC screen of its own.
class ProgramOnScreen : public testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        const quint16 port = freePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("vnc:port=%1:size=800x600").arg(port));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments;
        for (const char *argument : GetParam().arguments)
            arguments << QString::fromLatin1(argument);
        process.start(programPath(GetParam().program), arguments);
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(screen.connectTo(port)) << "no VNC screen on port " << port;
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool isRunning() const { return process.state() != QProcess::NotRunning; }

    // Waits until the program has painted something for which done holds, or has ended.
    QRect waitForPainting(const std::function<bool(const QRect &)> &done) {
        QRect area;
        waitUntil(
            [&] {
                area = screen.paintedArea().value_or(QRect());
                return (area.isValid() && done(area)) || !isRunning();
            },
            10000);
        return area;
    }

    QProcess process;
    VncScreen screen;
};

using VersionSwitchProgram = ProgramOnScreen;

TEST_P(VersionSwitchProgram, ShowsTheBoxAndEndsWhenItIsClosed) {
    const QRect box = waitForPainting([](const QRect &) { return true; });
    ASSERT_TRUE(isRunning()) << "ended before showing anything";
    ASSERT_TRUE(box.isValid());
    // A message box, no main window behind or beside it.
    EXPECT_LT(box.width(), kMainWindowClientArea.width());
    EXPECT_LT(box.height(), kMainWindowClientArea.height());

    EXPECT_TRUE(waitUntil(
        [&] {
            screen.pressEnter();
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
    // Quaystand tells in a box when port 23 cannot be had; Enter closes it and the window follows.
    const QRect window = waitForPainting([&](const QRect &area) {
        if (area.width() >= kMainWindowClientArea.width())
            return true;
        screen.pressEnter();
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

} // namespace
