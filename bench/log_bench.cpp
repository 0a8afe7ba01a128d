// SPDX-License-Identifier: MIT
// Measures File > Log to File... against the limit: the real server window (offscreen) takes a
// flood from another process (socat) through a real loopback socket while it logs every
// arrival in one form to a file in the temporary folder; timed from the feeder's start until
// the file holds everything. In the same run, the wire alone: socat into socat into /dev/null,
// the same bytes the same way. Three runs each, each window in a fresh process. The input is
// random bytes for every form, and for the text form also lines of 30 letters and CR LF, whose
// text is not five times the bytes.
//   log_bench [MiB]                   every form: one table (1024 MiB unless given)
//   log_bench --window FILE FORM      one window logging FILE's bytes in FORM (raw, text or
//                                     capture); prints key=value lines (used by the above)
// Run it on the offscreen platform: scripts/bench-log does.
#include "bench_table.h"
#include "mainwindow/log_to_file_command.h"
#include "network/socket_control.h"
#include "server/server_window.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QtTest/QTest>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using Clock = std::chrono::steady_clock;

void progress(const std::string &step) {
    std::fprintf(stderr, "... %s\n", step.c_str());
    std::fflush(stderr);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t fileSize(const QString &file) {
    struct stat info {};
    if (stat(QFile::encodeName(file).constData(), &info) != 0)
        fail("cannot read " + file.toStdString());
    return static_cast<std::size_t>(info.st_size);
}

// Random bytes, or lines of 30 letters and CR LF: text as a program under test writes it.
enum class Shape { Random, TextLines };

QString writeInput(std::size_t size, Shape shape) {
    const QString path = QDir::tempPath() + QStringLiteral("/log_bench_input.bin");
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::mt19937_64 generator(kSeed);
    std::string block(kMiB, '\0');
    for (std::size_t i = 0; shape == Shape::TextLines && i < block.size(); ++i)
        block[i] = i % 32 == 30 ? '\r' : i % 32 == 31 ? '\n' : static_cast<char>('a' + i % 26);
    for (std::size_t done = 0; done < size; done += block.size()) {
        if (shape == Shape::Random)
            fillRandom(block, generator);
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
    if (!out)
        fail("cannot write " + path.toStdString());
    return path;
}

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail("no free port");
    return probe.serverPort();
}

QStringList feederArguments(const QString &file, quint16 port) {
    return {QStringLiteral("-u"), QStringLiteral("FILE:") + file,
            QStringLiteral("TCP:127.0.0.1:%1,retry=100,interval=0.01").arg(port)};
}

// The wire: socat receives and writes to /dev/null; from the feeder's start to the receiver's end.
double wireSeconds(const QString &file) {
    ::sync();
    const quint16 port = freePort();
    QProcess receiver;
    receiver.start(QStringLiteral("socat"),
                   {QStringLiteral("-u"),
                    QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                    QStringLiteral("OPEN:/dev/null")});
    if (!receiver.waitForStarted(kWaitMs))
        fail("socat does not start");
    QProcess feeder;
    const Clock::time_point start = Clock::now();
    feeder.start(QStringLiteral("socat"), feederArguments(file, port));
    if (!receiver.waitForFinished(kWaitMs) || receiver.exitCode() != 0)
        fail("the wire's receiver did not finish");
    const double seconds = secondsSince(start);
    feeder.waitForFinished(kWaitMs);
    return seconds;
}

// One window logging the file's bytes as they come, in form.
int runWindow(const QStringList &arguments) {
    const QString file = arguments.value(2);
    const QString form = arguments.value(3);
    const std::size_t size = fileSize(file);
    // What earlier runs left for the disk to write goes first, so that no run pays for another.
    ::sync();
    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    const QString log = QDir::tempPath() + QStringLiteral("/log_bench_log.") + form;
    auto *command = window.findChild<LogToFileCommand *>();
    if (!command->start(log, form == QStringLiteral("raw")    ? LogForm::Raw
                             : form == QStringLiteral("text") ? LogForm::Text
                                                              : LogForm::Capture))
        fail("the log cannot start");

    QProcess feeder;
    const Clock::time_point start = Clock::now();
    feeder.start(QStringLiteral("socat"),
                 feederArguments(file, static_cast<quint16>(window.socket().localPort())));
    waitFor([&] { return window.conversation().receivedBytes().size() >= size; },
            "the window to take the bytes");
    const double takenIn = secondsSince(start);
    command->waitUntilWritten();
    const double logged = secondsSince(start);
    if (!command->isLogging())
        fail("the log failed");
    std::printf("takein=%.6f\nlogged=%.6f\nlog_bytes=%.0f\n", takenIn, logged,
                static_cast<double>(fileSize(log)));
    if (form == QStringLiteral("raw") && fileSize(log) != size)
        fail("the raw log does not hold the bytes received");
    feeder.waitForFinished(kWaitMs);
    command->stop();
    std::remove(QFile::encodeName(log).constData());
    return 0;
}

// The window logging input in form, against the wire on the same input.
void logRows(const QString &input, const char *form, const Figure &wire, const std::string &size) {
    progress(std::string("the window logging ") + size + " in the form " + form);
    auto run = threeChildren({QStringLiteral("--window"), input, QString::fromLatin1(form)});
    const std::string what = "Log to File (" + std::string(form) + "), " + size + ", until written";
    row(what.c_str(), run["logged"], "the wire", wire, "s", "1.25x the wire (0.8x its speed)");
    Figure perByte = run["log_bytes"];
    for (std::size_t i = 0; i < perByte.runs.size(); ++i)
        perByte.runs[i] /= static_cast<double>(fileSize(input));
    rowAlone("  its file, bytes per received byte", perByte, "B/B", "");
}

int runAll(std::size_t mebibytes) {
    std::printf("| figure | window: median (3 runs) | anchor: median (3 runs) | ratio | goal |\n");
    std::printf("|---|---|---|---|---|\n");
    const std::string megs = std::to_string(mebibytes) + " MiB";
    progress("writing the random input, the wire");
    QString input = writeInput(mebibytes * kMiB, Shape::Random);
    const Figure wire = threeTimes([&] { return wireSeconds(input); });
    for (const char *form : {"raw", "text", "capture"})
        logRows(input, form, wire, megs + " random");
    progress("writing the input of text lines, the wire");
    input = writeInput(mebibytes * kMiB, Shape::TextLines);
    const Figure wireLines = threeTimes([&] { return wireSeconds(input); });
    logRows(input, "text", wireLines, megs + " of 30 letters CR LF");
    std::remove(QFile::encodeName(input).constData());
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--window"))
        return quay::bench::runWindow(arguments);
    bool ok = true;
    const std::size_t mebibytes = arguments.size() > 1 ? arguments.value(1).toULong(&ok) : 1024;
    if (!ok || mebibytes == 0) {
        std::fprintf(stderr, "usage: log_bench [MiB] | --window FILE raw|text|capture\n");
        return 1;
    }
    return quay::bench::runAll(mebibytes);
}
