// SPDX-License-Identifier: MIT
// Measures what a user of the server window sees of its speed and memory, against the limit:
// the real window (offscreen) fed through a real loopback socket by another process (socat),
// side by side in the same run with `cat -v` fed the same bytes the same way.
//   pipeline_bench                  everything: one table and a summary line
//   pipeline_bench --window FILE [--switch] [--save] [--clear]
//                                   one window in this process takes FILE in, then does the
//                                   steps asked for; prints key=value lines (used by the above)
// Memory figures are the growth of the resident set over the window's fresh start, per received
// byte; peaks are VmHWM over the same start, reset before each step.
// Run it on the offscreen platform: scripts/bench does.
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "server/server_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kWaitMs = 300000; // for any one step; a step that takes longer is a failure
constexpr std::uint64_t kSeed = 20150511;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "pipeline_bench: %s\n", what.c_str());
    std::exit(2);
}

void progress(const std::string &step) {
    std::fprintf(stderr, "... %s\n", step.c_str());
    std::fflush(stderr);
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
double statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) * 1024;
    fail(std::string("no ") + field + " in /proc/self/status");
}

// Starts the peak (VmHWM) afresh from the present resident set.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail("no free port");
    return probe.serverPort();
}

template <typename Condition>
void waitFor(Condition condition, const char *what) {
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

// Whether something listens on 127.0.0.1:port (from /proc/net/tcp, without connecting).
bool listening(quint16 port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    while (std::getline(tcp, line))
        if (line.find(wanted) != std::string::npos)
            return true;
    return false;
}

// The peer: socat sending the file's bytes to the port and closing.
QStringList feederArguments(const QString &file, quint16 port) {
    return {QStringLiteral("-u"), QStringLiteral("FILE:") + file,
            QStringLiteral("TCP:127.0.0.1:%1").arg(port)};
}

std::size_t fileSize(const QString &file) {
    struct stat info {};
    if (stat(file.toLocal8Bit().constData(), &info) != 0)
        fail("cannot read " + file.toStdString());
    return static_cast<std::size_t>(info.st_size);
}

// The limit: socat receives, cat -v converts and writes to /dev/null; seconds from the feeder's
// start until cat -v is done. With the wire only, socat writes to /dev/null itself.
double catV(const QString &file, bool wireOnly = false) {
    const quint16 port = freePort();
    QProcess receiver;
    receiver.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("socat -u TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr STDOUT %2 > /dev/null")
                        .arg(port).arg(wireOnly ? QString() : QStringLiteral("| cat -v"))});
    QDeadlineTimer deadline(kWaitMs);
    while (!listening(port)) {
        if (deadline.hasExpired() || receiver.state() == QProcess::NotRunning)
            fail("the cat -v receiver does not listen");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QProcess feeder;
    const Clock::time_point start = Clock::now();
    feeder.start(QStringLiteral("socat"), feederArguments(file, port));
    if (!receiver.waitForFinished(kWaitMs) || receiver.exitCode() != 0)
        fail("cat -v did not finish");
    const double seconds = secondsOf(Clock::now() - start);
    feeder.waitForFinished(kWaitMs);
    return seconds;
}

// Plays the user at the Save As dialog and the confirmation box; notes when the file dialog was
// accepted and when the confirmation appeared.
class SaveScript : public QObject {
public:
    explicit SaveScript(QString path) : path_(std::move(path)) {
        connect(&timer_, &QTimer::timeout, this, &SaveScript::poll);
        timer_.start(5);
    }
    Clock::time_point accepted, confirmed;

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->selectFile(path_);
            accepted = Clock::now();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            confirmed = Clock::now();
            if (!box->text().contains(QStringLiteral("saved")))
                fail("the save said: " + box->text().toStdString());
            box->accept();
            timer_.stop();
        }
    }
    QString path_;
    QTimer timer_;
};

// One window: take the file in, then the steps asked for.
int runWindow(const QStringList &arguments) {
    const QString file = arguments.value(2);
    const std::size_t size = fileSize(file);
    auto out = [](const char *key, double value) { std::printf("%s=%.6f\n", key, value); };

    ServerWindow window(freePort());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    const quint16 port = static_cast<quint16>(window.socket().localPort());
    QCoreApplication::processEvents();
    const double fresh = statusBytes("VmRSS");
    resetPeak();
    out("fresh", fresh);

    QProcess feeder;
    const Clock::time_point start = Clock::now();
    feeder.start(QStringLiteral("socat"), feederArguments(file, port));
    waitFor([&] { return window.receivedBytes.size() >= size; }, "the window to take the bytes");
    out("takein", secondsOf(Clock::now() - start));
    if (window.receivedBytes.size() != size || window.shownLength != window.trafficView->length())
        fail("the window holds other bytes than were sent");
    feeder.waitForFinished(kWaitMs);
    QTest::qWait(200); // a paint, the peer's close
    out("takein_peak", statusBytes("VmHWM") - fresh);
    out("steady", statusBytes("VmRSS") - fresh);
    out("received", static_cast<double>(size));
    out("view_chars", static_cast<double>(window.trafficView->length()));
    out("view_lines", static_cast<double>(window.trafficView->lineCount()));

    if (arguments.contains(QStringLiteral("--switch"))) {
        for (const char *step : {"switch_on", "switch_off", "codes_on", "codes_off"}) {
            resetPeak();
            const Clock::time_point at = Clock::now();
            (std::string(step).rfind("codes", 0) == 0 ? window.hideCharCodesAction
                                                     : window.hideAnsiAction)->trigger();
            QCoreApplication::processEvents(); // its paint
            out(step, secondsOf(Clock::now() - at));
            out((std::string(step) + "_peak").c_str(), statusBytes("VmHWM") - fresh);
        }
    }
    if (arguments.contains(QStringLiteral("--save"))) {
        const QString path = QStringLiteral("%1/pipeline_bench_save_%2.txt")
                                 .arg(QDir::tempPath()).arg(QCoreApplication::applicationPid());
        resetPeak();
        const double before = statusBytes("VmRSS");
        SaveScript script(path);
        window.saveAction->trigger();
        out("save", secondsOf(script.confirmed - script.accepted));
        out("save_peak_over", statusBytes("VmHWM") - before);
        const double written = static_cast<double>(fileSize(path));
        out("save_bytes", written);
        if (written != static_cast<double>(window.trafficView->length()) + 2)
            fail("the saved file does not hold the view's text and CR LF");
        std::remove(path.toLocal8Bit().constData());
    }
    if (arguments.contains(QStringLiteral("--clear"))) {
        window.clearWindowAction->trigger();
        QTest::qWait(200);
        out("cleared", statusBytes("VmRSS") - fresh);
    }
    std::fflush(stdout);
    return 0;
}

std::map<std::string, double> runChild(const QStringList &arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(kWaitMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail("the measuring process failed: " + arguments.join(u' ').toStdString());
    std::map<std::string, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values[line.left(equals).toStdString()] = line.mid(equals + 1).toDouble();
    }
    return values;
}

QString writeInput(const char *name, std::size_t size, bool lineFeeds) {
    const QString path = QStringLiteral("%1/pipeline_bench_%2_%3")
                             .arg(QDir::tempPath()).arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
    std::ofstream file(path.toLocal8Bit().constData(), std::ios::binary);
    std::mt19937_64 random(kSeed);
    std::string block(kMiB, '\n');
    for (std::size_t written = 0; written < size; written += block.size()) {
        if (!lineFeeds)
            for (std::size_t i = 0; i < block.size(); i += 8) {
                const std::uint64_t word = random();
                std::memcpy(block.data() + i, &word, 8);
            }
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!file)
        fail("cannot write the input " + path.toStdString());
    return path;
}

int runAll() {
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("socat"), {QStringLiteral("-V")});
    if (!probe.waitForFinished(kWaitMs) || probe.exitCode() != 0)
        fail("socat is needed (scripts/ensure-deps installs it)");
    progress("writing the inputs");
    const QString random64 = writeInput("random64", 64 * kMiB, false);
    const QString random256 = writeInput("random256", 256 * kMiB, false);
    const QString lines64 = writeInput("lines64", 64 * kMiB, true);

    progress("64 MiB random: cat -v, then the window");
    const double cat64 = catV(random64);
    auto small = runChild({QStringLiteral("--window"), random64});
    progress("256 MiB random: cat -v, then the window with a filter toggle, a save and Clear Window");
    const double cat256 = catV(random256);
    const double wire256 = catV(random256, true);
    auto large = runChild({QStringLiteral("--window"), random256, QStringLiteral("--switch"),
                           QStringLiteral("--save"), QStringLiteral("--clear")});
    progress("64 MiB of line feeds: cat -v, then the window");
    const double catLines = catV(lines64);
    auto lines = runChild({QStringLiteral("--window"), lines64, QStringLiteral("--clear")});
    for (const QString &file : {random64, random256, lines64})
        std::remove(file.toLocal8Bit().constData());

    auto perByte = [](std::map<std::string, double> &run, const char *key) {
        return run[key] / run["received"];
    };
    const double mib = static_cast<double>(kMiB);
    std::printf("%-44s %14s %14s %10s\n", "figure", "window", "limit", "ratio");
    auto takein = [&](const char *name, std::map<std::string, double> &run, double cat) {
        std::printf("%-44s %12.2f s %12.2f s %9.2fx\n", name, run["takein"], cat, run["takein"] / cat);
    };
    takein("take-in 64 MiB random (limit: cat -v)", small, cat64);
    takein("take-in 256 MiB random (limit: cat -v)", large, cat256);
    takein("take-in 64 MiB of LF, 64 M lines (cat -v)", lines, catLines);
    takein("take-in 256 MiB random (limit: the wire)", large, wire256);
    auto memory = [&](const char *name, double value, double goal) {
        std::printf("%-44s %10.2f B/B %10.2f B/B %9.2fx\n", name, value, goal, value / goal);
    };
    memory("resident after 64 MiB random", perByte(small, "steady"), 1.5);
    memory("peak during 64 MiB random", perByte(small, "takein_peak"), 1.6);
    memory("resident after 256 MiB random", perByte(large, "steady"), 1.5);
    memory("peak during 256 MiB random", perByte(large, "takein_peak"), 1.6);
    memory("resident after 64 M lines", perByte(lines, "steady"), 2.0);
    std::printf("%-44s %12.2f s %12.2f s %9.2fx\n", "Hide ANSI Codes on at 256 MiB", large["switch_on"], 0.5,
                large["switch_on"] / 0.5);
    std::printf("%-44s %12.2f s %12.2f s %9.2fx\n", "Hide ANSI Codes off at 256 MiB", large["switch_off"], 0.5,
                large["switch_off"] / 0.5);
    std::printf("%-44s %12.2f s %12.2f s %9.2fx\n", "Hide Character Codes on at 256 MiB", large["codes_on"], 0.5,
                large["codes_on"] / 0.5);
    std::printf("%-44s %12.2f s %12.2f s %9.2fx\n", "Hide Character Codes off at 256 MiB", large["codes_off"], 0.5,
                large["codes_off"] / 0.5);
    memory("peak during the switches", std::max({perByte(large, "switch_on_peak"), perByte(large, "switch_off_peak"),
                                                 perByte(large, "codes_on_peak"), perByte(large, "codes_off_peak")}), 1.6);
    std::printf("%-44s %12.2f s %12s\n", "save of the 256 MiB view", large["save"],
                (std::to_string(static_cast<long long>(large["save_bytes"] / mib)) + " MiB").c_str());
    std::printf("%-44s %10.1f MiB %14s\n", "peak during the save, over its start", large["save_peak_over"] / mib, "a few MiB");
    std::printf("%-44s %10.1f MiB %10.1f MiB\n", "Clear Window after 64 M lines, over fresh", lines["cleared"] / mib, 0.0);
    std::printf("%-44s %10.1f MiB %10.1f MiB\n", "the same after 256 MiB, a switch and a save", large["cleared"] / mib, 0.0);
    std::printf("(view: %.0f characters from 256 MiB random; %.0f lines from the LF case)\n",
                large["view_chars"], lines["view_lines"]);

    const double peak = std::max({perByte(small, "takein_peak"), perByte(large, "takein_peak"),
                                  perByte(large, "switch_on_peak"), perByte(large, "switch_off_peak")});
    std::printf("take-in %.2fx cat -v, %.2f B/B (peak %.2f), 64M lines %.2f B/B, switch %.2f s at 256 MiB, "
                "save peak +%.0f MiB, clear leaves +%.1f MiB\n",
                std::max(small["takein"] / cat64, large["takein"] / cat256),
                std::max(perByte(small, "steady"), perByte(large, "steady")), peak,
                perByte(lines, "steady"), std::max(large["switch_on"], large["switch_off"]),
                large["save_peak_over"] / mib, lines["cleared"] / mib);
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--window"))
        return quay::bench::runWindow(arguments);
    if (arguments.size() > 1) {
        std::fprintf(stderr, "usage: pipeline_bench [--window FILE [--switch] [--save] [--clear]]\n");
        return 1;
    }
    return quay::bench::runAll();
}
