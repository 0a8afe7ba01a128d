// SPDX-License-Identifier: MIT
#pragma once

#include "support/event_lines.h"
#include "support/wait.h"

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

namespace quay::test {

// The lines of a view's text, their line ends taken off.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// What an event line says after its time: "--- 12:03:44.120331 closed by the peer ---" gives
// "closed by the peer"; a line that is no event line gives itself, in brackets.
inline std::string eventSaid(const std::string &line) {
    if (!isEventLine(line))
        return "[" + line + "]";
    return line.substr(20, line.size() - 24);
}

// A peer written in Python, run with its arguments; its loops are bounded, so it ends by itself.
class PythonPeer {
public:
    PythonPeer(const char *program, const QStringList &arguments) {
        process_.start(QStringLiteral("python3"),
                       QStringList{QStringLiteral("-c"), QString::fromLatin1(program)} + arguments);
    }
    ~PythonPeer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() { return process_.waitForStarted(5000); }
    // Whether it ended with status 0 before the deadline.
    bool ends(int timeoutMs = 10000) {
        waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit
               && process_.exitCode() == 0;
    }
    std::string output() { return process_.readAllStandardOutput().toStdString(); }

private:
    QProcess process_;
};

} // namespace quay::test
