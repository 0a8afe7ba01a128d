// SPDX-License-Identifier: MIT
// What a screen reader costs: the server window (on the X display given, with the accessibility
// bus of the D-Bus session given) takes 64 MiB in through a real loopback socket from another
// process (socat), once with nobody listening on the bus and once with the tests' screen reader
// (tests/support/screen_reader.cpp) registered for text changes, caret moves and focus, asking
// back after each change as a reader does. Three runs each; the table shows the medians.
// With the reader it also tells how many announcements came, how long the longest was, and how
// long the echo of a Tab key pressed in the middle of the flood took to reach the reader.
//   screen_reader_bench READER                 everything: one table (READER: the reader program)
//   screen_reader_bench --rows READER          the same without the table's header, for the
//                                              benchmarks' table (scripts/bench)
//   screen_reader_bench --window FILE [READER] one window takes FILE in; key=value lines
// Run it through scripts/bench-screen-reader, which starts the session, the bus and the display.
#include "bench_table.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quay::bench {
namespace {

using test::partsOf;

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }


void out(const char *key, double value) { std::printf("%s=%.6f\n", key, value); }

// The reader's lines as they come.
class Reader {
public:
    explicit Reader(const QString &program) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {});
        waitFor([&] { return lines().contains(QStringLiteral("ready")); }, "the screen reader");
        waitFor([] { return QAccessible::isActive(); }, "accessibility on the bus");
    }
    ~Reader() {
        process_.terminate();
        process_.waitForFinished(3000);
    }
    QStringList lines() {
        buffer_ += process_.readAllStandardOutput();
        for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
            lines_ << QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
        }
        return lines_;
    }

private:
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

int runWindow(const QString &file, const QString &readerProgram) {
    std::unique_ptr<Reader> reader;
    if (!readerProgram.isEmpty())
        reader = std::make_unique<Reader>(readerProgram);
    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the window was not exposed");
    window.activateWindow();
    QCoreApplication::processEvents();
    const std::size_t size = static_cast<std::size_t>(QFileInfo(file).size());

    // A Tab key in the middle of the flood; its echo is the reader's focus line that follows.
    Clock::time_point tabbed{};
    qsizetype linesAtTab = 0;
    double echo = -1;
    bool sawEcho = false;
    QTimer tab;
    tab.setSingleShot(true);
    QObject::connect(&tab, &QTimer::timeout, [&] {
        if (reader)
            linesAtTab = reader->lines().size();
        tabbed = Clock::now();
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focused, Qt::Key_Tab);
    });

    QProcess feeder;
    const Clock::time_point start = Clock::now();
    feeder.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("FILE:") + file,
                                           QStringLiteral("TCP:127.0.0.1:%1").arg(window.socket().localPort())});
    tab.start(50);
    waitFor([&] {
        if (reader && tabbed != Clock::time_point{} && !sawEcho) {
            const QStringList lines = reader->lines();
            for (qsizetype i = linesAtTab; i < lines.size() && !sawEcho; ++i) {
                if (lines[i].startsWith(QStringLiteral("focus "))) {
                    sawEcho = true;
                    echo = secondsOf(Clock::now() - tabbed);
                }
            }
        }
        return window.conversation().receivedBytes().size() >= size;
    }, "the window to take the bytes");
    partsOf(window).trafficView()->viewport()->repaint();
    out("takein", secondsOf(Clock::now() - start));
    feeder.waitForFinished(kWaitMs);
    if (reader) {
        // The last announcement comes within an interval of the end.
        waitFor([&] {
            const QStringList lines = reader->lines();
            return !lines.isEmpty() && lines.last().startsWith(QStringLiteral("read "));
        }, "the reader's last question");
        QTest::qWait(500);
        waitFor([&] { return sawEcho || !reader->lines().filter(QStringLiteral("focus ")).isEmpty(); },
                "the focus echo");
        if (!sawEcho)
            echo = secondsOf(Clock::now() - tabbed);
        int announcements = 0, longest = 0;
        for (const QString &line : reader->lines()) {
            if (!line.startsWith(QStringLiteral("text-changed insert ")))
                continue;
            ++announcements;
            longest = std::max(longest, line.section(QLatin1Char(' '), 3, 3).toInt());
        }
        out("announcements", announcements);
        out("longest", longest);
        out("echo", echo);
    }
    return 0;
}

QString writeInput(const char *name, bool random) {
    const QString path = QDir::temp().filePath(QStringLiteral("quay-reader-bench-%1").arg(QLatin1String(name)));
    std::ofstream file(path.toStdString(), std::ios::binary);
    std::mt19937_64 generator(20150511);
    std::string block;
    for (std::size_t written = 0; written < 64 * kMiB; written += block.size()) {
        block.clear();
        if (random) {
            for (int i = 0; i < 8192; ++i) {
                const std::uint64_t word = generator();
                block.append(reinterpret_cast<const char *>(&word), sizeof word);
            }
        } else {
            for (int i = 0; i < 800; ++i)
                block += "the quick brown fox jumps over the lazy dog, line after line of it: 0123\r\n";
        }
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return path;
}

// The rows of the benchmarks' table (bench_table.h), after its header unless rowsOnly: take-in
// with a reader against take-in with nobody listening, and what the reader got.
int runAll(const QString &readerProgram, bool rowsOnly) {
    if (!rowsOnly)
        std::printf("| figure | window: median (3 runs) | anchor: median (3 runs) | ratio | goal |\n"
                    "|---|---|---|---|---|\n");
    for (const auto &[label, random] : {std::pair{"text lines", false}, std::pair{"random bytes", true}}) {
        const QString file = writeInput(random ? "random" : "lines", random);
        Figure alone, listened, announcements, longest, echo;
        for (int run = 0; run < kRuns; ++run) {
            alone.runs.push_back(runChild({QStringLiteral("--window"), file})["takein"]);
            auto figures = runChild({QStringLiteral("--window"), file, readerProgram});
            listened.runs.push_back(figures["takein"]);
            announcements.runs.push_back(figures["announcements"]);
            longest.runs.push_back(figures["longest"]);
            echo.runs.push_back(figures["echo"] * 1000);
        }
        const std::string of = std::string(", 64 MiB of ") + label;
        row(("take-in with a screen reader listening" + of).c_str(), listened, "nobody listening", alone,
            "s", "1.2x");
        rowAlone(("screen reader: announcements of the new text" + of).c_str(), announcements, "",
                 "one per 250 ms at most");
        rowAlone(("screen reader: the longest announcement" + of).c_str(), longest, "characters", "2048");
        rowAlone(("screen reader: echo of a Tab pressed during the take-in" + of).c_str(), echo, "ms", "");
        QFile::remove(file);
    }
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--window"))
        return quay::bench::runWindow(arguments.value(2), arguments.value(3));
    if (arguments.size() == 2)
        return quay::bench::runAll(arguments.value(1), false);
    if (arguments.size() == 3 && arguments.value(1) == QStringLiteral("--rows"))
        return quay::bench::runAll(arguments.value(2), true);
    std::fprintf(stderr, "usage: screen_reader_bench [--rows] READER | --window FILE [READER]\n");
    return 2;
}
