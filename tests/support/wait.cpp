// SPDX-License-Identifier: MIT
#include "support/wait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QtTest/QTest>

namespace quay::test {

// Waits on the event loop and inspects what a test left behind: log lines, open descriptors,
// keyboard focus. The log is looked up in the current folder, so its readers depend on where the
// test runs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // One last check counts a condition that came true during the final pass.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

std::string readErrorLog() {
    QFile file(QStringLiteral("R58ERROR.LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

int errorLogLineCount() {
    const std::string log = readErrorLog();
    int lines = 0;
    // Counts line ends: "a\r\nb" gives 1.
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    return lines;
}

} // namespace quay::test

#include <QTcpServer>

namespace quay::test {

int openDescriptorCount() {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps sockets and pipes in the listing.
    return static_cast<int>(
        descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

QList<QWidget *> tabWalk(QWidget *first, int steps) {
    QList<QWidget *> visited;
    first->setFocus();
    waitUntil([&] { return QApplication::focusWidget() == first; }, 2000);
    visited << QApplication::focusWidget();
    // Starts at 1 because first is already recorded: steps of 3 sends two Tabs and returns three
    // entries.
    for (int i = 1; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    return visited;
}

} // namespace quay::test
