// SPDX-License-Identifier: MIT
// The built programs started as a user starts them, on this test's screen with its window
// manager: the version box and the main window carry the programs' own names, whatever product
// names the build was given, and a quoted switch value still asks for the version.
#include "support/wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quay::test;

namespace {

struct ManagedWindow {
    std::string title;
    int width = 0;
};

std::vector<unsigned long> windowProperty(Display *display, ::Window window, const char *name, Atom type,
                                    std::string *text = nullptr) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        if (text != nullptr && format == 8)
            text->assign(reinterpret_cast<const char *>(data), count);
        else if (format == 32)
            values.assign(reinterpret_cast<unsigned long *>(data),
                          reinterpret_cast<unsigned long *>(data) + count);
    }
    if (data)
        XFree(data);
    return values;
}

// The window that the window manager manages for the process, if there is one yet.
std::optional<ManagedWindow> windowOf(qint64 pid) {
    Display *display =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const ::Window root = DefaultRootWindow(display);
    for (unsigned long window : windowProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto pids = windowProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (pids.empty() || qint64(pids.front()) != pid)
            continue;
        ManagedWindow found;
        windowProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False),
                 &found.title);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        found.width = attributes.width;
        return found;
    }
    return std::nullopt;
}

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

    std::optional<ManagedWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = windowOf(process.processId())).has_value(); },
                          20000))
        << "no window of the program appeared";
    EXPECT_EQ(window->title, run.title);
    if (run.versionBox)
        EXPECT_LT(window->width, 600) << "a main window, not the version box";
    else
        EXPECT_EQ(window->width, 600);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramTitlesTest,
    testing::Values(ProgramRun{QUAYSTAND_PROGRAM, {QStringLiteral("/VER=a b")}, "Quaystand", true},
                    ProgramRun{QUAYDIAL_PROGRAM, {QStringLiteral("/VERSION")}, "Quaydial", true},
                    ProgramRun{QUAYDIAL_PROGRAM, {}, "Quaydial", false}));

} // namespace
