// SPDX-License-Identifier: MIT
// The main of every test program, compiled into each one. Every test runs in its own empty
// temporary working folder, so that files such as the error log never leak between tests.
//
// Where the program runs is fixed when it is built (see tests/CMakeLists.txt):
//   QUAY_TEST_DESKTOP 0   the offscreen platform: logic no desktop setting can change;
//   QUAY_TEST_DESKTOP 1   the xcb platform on a private Xvfb that this process starts and ends;
//   QUAY_TEST_DESKTOP 2   the same with a window manager (openbox) that frames the windows.
// QUAY_TEST_ACCESSIBILITY_BUS 1 adds a private D-Bus session, for the accessibility bus; every
// other program has no session bus at all.
// On the desktop, QUAY_TEST_KEY_BINDINGS (x11, kde or gnome; x11 when unset) picks whose Qt key
// bindings and platform theme the program runs with. Listing the tests needs no display.
#include "support/run_processes.h"
#include "support/x_server.h"
#ifdef QUAY_TEST_ACCESSIBILITY_BUS
#include "support/accessibility_bus.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#ifndef QUAY_TEST_DESKTOP
#define QUAY_TEST_DESKTOP 0
#endif

namespace {

class WorkingFolderPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo &) override {
        previous_ = QDir::currentPath();
        folder_ = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(folder_->path());
        // The programs' configuration folder (QStandardPaths::AppConfigLocation) is the test's
        // own, unless one was set before the start (a test program may set its desktop's there).
        if (!configChosen_)
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_->path() + QStringLiteral("/config")));
    }
    void OnTestEnd(const testing::TestInfo &) override {
        QDir::setCurrent(previous_);
        folder_.reset();
    }

private:
    QString previous_;
    std::unique_ptr<QTemporaryDir> folder_;
    const bool configChosen_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
};

// Whether Qt took the key bindings of the desktop asked for: each desktop binds a few standard
// keys of its own, and a theme that did not load leaves the generic (x11) ones.
bool hasKeyBindingsOf(const QByteArray &desktop) {
    const auto bound = [](QKeySequence::StandardKey key, const char *sequence) {
        return QKeySequence::keyBindings(key).contains(QKeySequence(QString::fromLatin1(sequence)));
    };
    const bool kde = bound(QKeySequence::Replace, "Ctrl+R");
    const bool gnome = bound(QKeySequence::Refresh, "Ctrl+R");
    const bool x11 = bound(QKeySequence::DeleteCompleteLine, "Ctrl+U") && !kde && !gnome;
    if (desktop == "kde")
        return kde;
    if (desktop == "gnome")
        return gnome;
    return x11;
}

// No test reaches a session bus of the machine's, or of its own making: without an address, the
// D-Bus library starts a session bus for each process on a display (dbus-launch --autolaunch),
// which outlives it. The address names a socket below a file, which no machine can have.
void useNoSessionBus() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
    // Nor the desktop's accessibility bus, which Qt would find here without a session bus.
    unsetenv("AT_SPI_BUS_ADDRESS");
}

bool listingOnly(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    using quay::test::XServer;
    quay::test::markProcessesOfThisRun();
    useNoSessionBus();
    std::optional<XServer> server;
#ifdef QUAY_TEST_ACCESSIBILITY_BUS
    std::optional<quay::test::AccessibilityBus> bus;
#endif
    if (QUAY_TEST_DESKTOP == 0 || listingOnly(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const QByteArray desktop = qgetenv("QUAY_TEST_KEY_BINDINGS");
        if (!quay::test::selectKeyBindings(desktop.toStdString())) {
            std::fprintf(stderr, "QUAY_TEST_KEY_BINDINGS=%s: no such desktop\n", desktop.constData());
            return 1;
        }
        server.emplace(QUAY_TEST_DESKTOP == 2 ? XServer::WindowManager::Openbox
                                              : XServer::WindowManager::None);
        if (!server->running()) {
            std::fprintf(stderr, "No X server for the tests: %s\n", server->error().c_str());
            return 1;
        }
#ifdef QUAY_TEST_ACCESSIBILITY_BUS
        bus.emplace(); // after the X server: the bus launcher finds the display in the session
        if (!bus->running()) {
            std::fprintf(stderr, "No D-Bus session for the tests: %s\n", bus->error().c_str());
            return 1;
        }
#endif
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The screen is 96 dpi; no scaling of the desktop the tests run on may change sizes.
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR"})
            qunsetenv(name);
    }
#ifdef QUAY_TEST_SCALE_FACTOR
    // A program that tests a denser screen (QUAY_TEST_SCALE_FACTOR "2") runs scaled throughout.
    qputenv("QT_SCALE_FACTOR", QUAY_TEST_SCALE_FACTOR);
#endif
    int status = 0;
    {
        QApplication app(argc, argv);
        if (server && !hasKeyBindingsOf(qgetenv("QUAY_TEST_KEY_BINDINGS"))) {
            std::fprintf(stderr, "Qt did not take the key bindings of QUAY_TEST_KEY_BINDINGS=%s\n",
                         qgetenv("QUAY_TEST_KEY_BINDINGS").constData());
            return 1;
        }
        testing::InitGoogleTest(&argc, argv);
        testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolderPerTest);
        status = RUN_ALL_TESTS();
    }
    return status;
}
