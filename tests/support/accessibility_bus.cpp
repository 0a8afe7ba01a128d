// SPDX-License-Identifier: MIT
#include "support/accessibility_bus.h"

#include "support/child_process.h"
#include "support/run_processes.h"
#include "support/wait.h"

#include <QAccessible>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUAY_SCREEN_READER_PATH
#error "QUAY_SCREEN_READER_PATH names the tests' screen reader program"
#endif

namespace quay::test {

AccessibilityBus::AccessibilityBus() {
    // What the session starts on demand comes back to this process when its parent ends, for this
    // process to reap, rather than to the system's first process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    daemonPid_ = startChild({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                             "--print-address=" + std::to_string(pipeFds[1])},
                            pipeFds[1]);
    close(pipeFds[1]);
    std::string address = readLine(pipeFds[0], std::chrono::seconds(20));
    close(pipeFds[0]);
    if (daemonPid_ < 0 || address.empty() || address.back() != '\n') {
        error_ = "dbus-daemon did not report an address (is the dbus-daemon package installed?)";
        return;
    }
    address.pop_back();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    sessionEntry_ = "DBUS_SESSION_BUS_ADDRESS=" + address;
    // Only the session's own accessibility bus counts, never one of the machine's desktop.
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    unsetenv("NO_AT_BRIDGE");
}

AccessibilityBus::~AccessibilityBus() {
    stopChild(daemonPid_);
    if (sessionEntry_.empty())
        return;
    // What the session started on demand (the accessibility bus's launcher, its own bus daemon,
    // the registry) ends by itself once the session has gone; whatever is still there after a
    // while is ended here. Then all of it, come back to this process, is reaped: nothing of the
    // session outlives the test, not even as a zombie.
    for (const RunningProcess &process : waitForProcessesToEnd(sessionEntry_, 5000)) {
        std::fprintf(stderr, "ending what the session left running: %d %s\n", process.pid,
                     process.commandLine.c_str());
        kill(process.pid, SIGKILL);
        waitpid(process.pid, nullptr, 0);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

ScreenReader::ScreenReader() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ScreenReader::~ScreenReader() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
}

bool ScreenReader::start(Listening listening) {
    QStringList arguments;
    if (listening == Listening::TextAndNames)
        arguments << QStringLiteral("--names");
    process_.start(QStringLiteral(QUAY_SCREEN_READER_PATH), arguments);
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("the screen reader did not start: ") + process_.errorString();
        return false;
    }
    // The wait also ends when the process stops, so an early exit does not cost 20 seconds; the
    // check below tells the two apart.
    if (!waitUntil([&] { return lines().contains(QStringLiteral("ready")) || !running(); }, 20000)) {
        error_ = QStringLiteral("the screen reader never registered its listeners");
        return false;
    }
    if (!lines().contains(QStringLiteral("ready"))) {
        error_ = QStringLiteral("the screen reader ended: ") + lines().join(QLatin1Char('\n'));
        return false;
    }
    // Qt finds the accessibility bus once it is up and turned on.
    if (!waitUntil([] { return QAccessible::isActive(); }, 20000)) {
        error_ = QStringLiteral("Qt never offered its accessibility on the bus");
        return false;
    }
    return true;
}

QString ScreenReader::ask(const QString &command) {
    const QString name = command.section(QLatin1Char(' '), 0, 0);
    const QString answer = name + QLatin1Char(' ');
    const QString failure = QStringLiteral("failed ") + name;
    // Only lines after this count are searched, so an older answer to the same command is not
    // taken for the new one.
    const qsizetype seen = lines().size();
    process_.write((command + QLatin1Char('\n')).toUtf8());
    QString found;
    waitUntil([&] {
        for (const QString &line : lines().mid(seen)) {
            if (line.startsWith(answer) || line.startsWith(failure)) {
                // For the command "text 3", the line "text abc" gives "abc", while "failed text"
                // ends the wait at once with an empty result.
                found = line.startsWith(answer) ? line.mid(answer.size()) : QString();
                return true;
            }
        }
        return false;
    }, 10000);
    return found;
}

QStringList ScreenReader::lines() {
    partial_ += process_.readAllStandardOutput();
    // A read may stop mid-line: "ab\ncd" adds "ab" and keeps "cd" for the next call. Decoding
    // whole lines also keeps multibyte characters from being split.
    for (qsizetype end; (end = partial_.indexOf('\n')) >= 0;) {
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
    return lines_;
}

QStringList ScreenReader::linesStartingWith(const QString &prefix) {
    QStringList found;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

} // namespace quay::test
