// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QStringList>

#include <string>
#include <sys/types.h>

namespace quay::test {

// A private D-Bus session for one test process, in which the accessibility bus (the at-spi bus
// launcher and registry) comes up on demand, as on a desktop. Started after the X server and
// before the QApplication exists; DBUS_SESSION_BUS_ADDRESS names it afterwards. Ends, with all
// it started, when destroyed; and with the test process, should that die.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool running() const { return error_.empty(); }
    const std::string &error() const { return error_; }

private:
    pid_t daemonPid_ = -1;
    std::string sessionEntry_; // the environment entry that every process of the session holds
    std::string error_;
};

// The tests' screen reader (support/screen_reader.cpp) in a process of its own on that session:
// it brings up the accessibility bus, turns accessibility on and listens to this process's
// windows as a screen reader does, asking back after each change of a text.
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();

    // What it listens to: text changes, caret and selection moves and focus, and with Names the
    // objects' name and description changes too (the status lamp's news, the Find box's).
    enum class Listening { Text, TextAndNames };

    // Starts it and waits until its listeners are registered and Qt offers this process's
    // accessibility on the bus; false (with the reason in error()) when that does not happen.
    bool start(Listening listening = Listening::Text);
    bool running() const { return process_.state() == QProcess::Running; }
    QString error() const { return error_; }

    // The lines it has written so far (see screen_reader.cpp), and those that begin with prefix.
    QStringList lines();
    QStringList linesStartingWith(const QString &prefix);
    void forgetLines() { lines(); lines_.clear(); }
    // Sends one of its commands (see screen_reader.cpp) and waits for the line that answers it:
    // the answer without the command's name, or "" when none came.
    QString ask(const QString &command);

private:
    QProcess process_;
    QStringList lines_;
    QByteArray partial_;
    QString error_;
};

} // namespace quay::test
