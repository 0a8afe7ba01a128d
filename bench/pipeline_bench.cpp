// SPDX-License-Identifier: MIT
// Measures what a user of the server window sees of its speed and memory, against the limits:
// the real window (offscreen) fed through a real loopback socket by another process (socat),
// side by side in the same run with the wire (socat into /dev/null) and `cat -v` fed the same
// bytes the same way, or with the same step on bytes that have no index trouble. Every figure is
// taken three times; the table shows the median, the three runs, the ratio to its anchor and the
// goal. Steps are timed to the frame that shows their result (a synchronous repaint).
//   pipeline_bench                  everything: one table
//   pipeline_bench --window FILE [--switch-ansi] [--switch-codes] [--switch-hex] [--switch-wrap]
//                  [--save] [--save-raw]
//                  [--clear]
//   pipeline_bench --drip UNIT COUNT [--hide-ansi]
//   pipeline_bench --flood MIB
//                                   one window in this process takes FILE in (or COUNT arrivals
//                                   of UNIT, each sent once the last was taken), then does the
//                                   steps asked for; or takes MIB mebibytes of zeros from a peer
//                                   that writes as fast as the socket takes them; prints
//                                   key=value lines (used by the above)
// Memory figures are the growth of the resident set over the window's fresh start, per received
// byte; peaks are VmHWM over the same start, reset before each step.
// Run it on the offscreen platform: scripts/bench does.
#include "bench_table.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTcpSocket>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>
#include <random>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using test::partsOf;

using Clock = std::chrono::steady_clock;


double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }


void progress(const std::string &step) {
    std::fprintf(stderr, "... %s\n", step.c_str());
    std::fflush(stderr);
}


quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail("no free port");
    return probe.serverPort();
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
// accepted and when the confirmation appeared, and the longest wait of the event loop between.
class SaveScript : public QObject {
public:
    explicit SaveScript(QString path, GapMeter &gaps) : path_(std::move(path)), gaps_(gaps) {
        connect(&timer_, &QTimer::timeout, this, &SaveScript::poll);
        timer_.start(5);
    }
    Clock::time_point accepted, confirmed;
    double longestGapMs = 0;

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->selectFile(path_);
            gaps_.restart();
            accepted = Clock::now();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            confirmed = Clock::now();
            longestGapMs = gaps_.longestMs();
            if (!box->text().contains(QStringLiteral("saved")))
                fail("the save said: " + box->text().toStdString());
            box->accept();
            timer_.stop();
        }
    }
    QString path_;
    GapMeter &gaps_;
    QTimer timer_;
};

// The window: fresh, exposed, listening on a port of the system's choosing.
struct MeasuredWindow {
    ServerWindow window{0};
    TrafficView &view = *partsOf(window).trafficView();
    double fresh = 0;

    MeasuredWindow() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            fail("the server window was not exposed");
        QCoreApplication::processEvents();
        fresh = statusBytes("VmRSS");
        resetPeak();
    }
    quint16 port() const { return static_cast<quint16>(window.socket().localPort()); }
    // The frame that shows the view as it is now.
    void paint() { view.viewport()->repaint(); }
};

void out(const char *key, double value) { std::printf("%s=%.6f\n", key, value); }

void outMemory(const MeasuredWindow &measured, std::size_t size) {
    out("takein_peak", statusBytes("VmHWM") - measured.fresh);
    out("steady", statusBytes("VmRSS") - measured.fresh);
    out("received", static_cast<double>(size));
}

// Toggles a View menu option on and off, each timed to the frame that shows the result.
void timeSwitch(MeasuredWindow &measured, QAction *action, const char *name, double fresh, GapMeter &gaps) {
    for (const char *phase : {"_on", "_off"}) {
        resetPeak();
        gaps.restart();
        const Clock::time_point at = Clock::now();
        action->trigger();
        // A re-render goes on in slices between turns of the event loop: timed to its end.
        waitFor([&] { return !measured.window.reRendering(); }, "the switch to end");
        measured.paint();
        out((std::string(name) + phase).c_str(), secondsOf(Clock::now() - at));
        out((std::string("gap_") + name + phase).c_str(), gaps.longestMs());
        out((std::string(name) + phase + "_peak").c_str(), statusBytes("VmHWM") - fresh);
        if (std::strcmp(phase, "_on") == 0 && action == partsOf(measured.window).hideAnsiAction()) {
            // A repaint at the end while the option is on: what a user at the End key waits for.
            measured.view.setSelStart(measured.view.length());
            measured.paint();
            const Clock::time_point end = Clock::now();
            measured.paint();
            out("end_repaint", secondsOf(Clock::now() - end));
        }
    }
}

// A save through its command, timed from the file's choice to the confirmation, which follows
// the sync of the file; the file must hold bytes, no more and no fewer.
void timeSave(QAction *command, const std::string &name, GapMeter &gaps, double bytes) {
    const QString path = QStringLiteral("%1/pipeline_bench_%2_%3")
                             .arg(QDir::tempPath(), QString::fromStdString(name))
                             .arg(QCoreApplication::applicationPid());
    resetPeak();
    const double before = statusBytes("VmRSS");
    SaveScript script(path, gaps);
    command->trigger();
    // The file is written after the dialog has closed; the confirmation ends the save.
    waitFor([&] { return script.confirmed != Clock::time_point(); }, "the save to end");
    out(name.c_str(), secondsOf(script.confirmed - script.accepted));
    out(("gap_" + name).c_str(), script.longestGapMs);
    out((name + "_peak_over").c_str(), statusBytes("VmHWM") - before);
    const double written = static_cast<double>(fileSize(path));
    out((name + "_bytes").c_str(), written);
    if (written != bytes)
        fail("the saved file does not hold what " + name + " saves");
    std::remove(path.toLocal8Bit().constData());
}

// One window: take the file in, then the steps asked for.
int runWindow(const QStringList &arguments) {
    const QString file = arguments.value(2);
    const std::size_t size = fileSize(file);
    MeasuredWindow measured;
    ServerWindow &window = measured.window;

    QProcess feeder;
    GapMeter gaps;
    const Clock::time_point start = Clock::now();
    gaps.restart();
    feeder.start(QStringLiteral("socat"), feederArguments(file, measured.port()));
    waitFor([&] { return window.conversation().receivedBytes().size() >= size; }, "the window to take the bytes");
    measured.paint();
    out("takein", secondsOf(Clock::now() - start));
    out("gap_takein", gaps.longestMs());
    if (window.conversation().receivedBytes().size() != size)
        fail("the window holds other bytes than were sent");
    feeder.waitForFinished(kWaitMs);
    QTest::qWait(200); // a paint, the peer's close
    outMemory(measured, size);
    out("view_chars", static_cast<double>(measured.view.length()));
    out("view_lines", static_cast<double>(measured.view.lineCount()));

    if (arguments.contains(QStringLiteral("--switch-ansi")))
        timeSwitch(measured, partsOf(window).hideAnsiAction(), "ansi", measured.fresh, gaps);
    if (arguments.contains(QStringLiteral("--switch-codes")))
        timeSwitch(measured, partsOf(window).hideCharCodesAction(), "codes", measured.fresh, gaps);
    if (arguments.contains(QStringLiteral("--switch-hex")))
        timeSwitch(measured, partsOf(window).hexDumpAction(), "hex", measured.fresh, gaps);
    if (arguments.contains(QStringLiteral("--switch-wrap")))
        timeSwitch(measured, partsOf(window).wrapLongLinesAction(), "wrap", measured.fresh, gaps);
    if (arguments.contains(QStringLiteral("--save")))
        timeSave(partsOf(window).saveAction(), "save", gaps,
                 static_cast<double>(measured.view.length()) + 2);
    if (arguments.contains(QStringLiteral("--save-raw")))
        timeSave(partsOf(window).saveRawAction(), "save_raw", gaps, static_cast<double>(size));
    if (arguments.contains(QStringLiteral("--clear"))) {
        // The wait counts the 200 ms after the clear too: the memory is given back meanwhile.
        gaps.restart();
        partsOf(window).clearWindowAction()->trigger();
        QTest::qWait(200);
        out("gap_clear", gaps.longestMs());
        out("cleared", statusBytes("VmRSS") - measured.fresh);
    }
    std::fflush(stdout);
    return 0;
}

// A peer that sends a unit, waits until the window has taken it, and sends the next: each unit
// is an arrival of its own, as from a telnet echo or a serial bridge.
int runDrip(const QStringList &arguments) {
    const QByteArray unit = arguments.value(2).toLatin1();
    const int count = arguments.value(3).toInt();
    if (unit.isEmpty() || count <= 0)
        fail("--drip needs a unit and a count");
    MeasuredWindow measured;
    ServerWindow &window = measured.window;
    if (arguments.contains(QStringLiteral("--hide-ansi")))
        partsOf(window).hideAnsiAction()->trigger();
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, measured.port());
    if (!peer.waitForConnected(kWaitMs))
        fail("the peer could not connect");
    peer.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    waitFor([&] { return window.socket().state() == 7; }, "the window to accept the peer");
    QCoreApplication::processEvents();
    measured.fresh = statusBytes("VmRSS");
    resetPeak();
    std::size_t sent = 0;
    for (int i = 0; i < count; ++i) {
        peer.write(unit);
        peer.flush();
        sent += static_cast<std::size_t>(unit.size());
        while (window.conversation().receivedBytes().size() < sent)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    measured.paint();
    outMemory(measured, sent);
    // What the session record itself keeps of the arrivals, apart from the rest of the growth.
    out("record", static_cast<double>(window.conversation().record().packedSize()));
    std::fflush(stdout);
    return 0;
}

// A flood paced only by the kernel: socat writes zeros as fast as the socket takes them, so the
// window's every wait (a copy of what it holds, a page fault storm) holds the peer back too.
int runFlood(const QStringList &arguments) {
    const std::size_t size = static_cast<std::size_t>(arguments.value(2).toULongLong()) * kMiB;
    if (size == 0)
        fail("--flood needs a size in MiB");
    MeasuredWindow measured;
    ServerWindow &window = measured.window;
    QProcess feeder;
    GapMeter gaps;
    const Clock::time_point start = Clock::now();
    gaps.restart();
    feeder.start(QStringLiteral("socat"),
                 {QStringLiteral("-u"), QStringLiteral("OPEN:/dev/zero,readbytes=%1").arg(size),
                  QStringLiteral("TCP:127.0.0.1:%1").arg(measured.port())});
    waitFor([&] { return window.conversation().receivedBytes().size() >= size; }, "the window to take the flood");
    measured.paint();
    out("takein", secondsOf(Clock::now() - start));
    out("gap_takein", gaps.longestMs());
    if (window.conversation().receivedBytes().size() != size)
        fail("the window holds other bytes than were sent");
    feeder.waitForFinished(kWaitMs);
    QTest::qWait(200);
    outMemory(measured, size);
    std::fflush(stdout);
    return 0;
}

// The content shapes that break an index, as well as random bytes.
enum class Shape { Random, LineFeeds, Carriage, Letter, Escapes, NoClose, Pair, ShortLines, TextLines };

std::string blockOf(Shape shape, std::mt19937_64 &random) {
    std::string block(kMiB, '\0');
    auto fill = [&](std::string_view unit) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = unit[i % unit.size()];
    };
    switch (shape) {
    case Shape::Random:
        for (std::size_t i = 0; i < block.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(block.data() + i, &word, 8);
        }
        break;
    case Shape::LineFeeds: fill("\n"); break;
    case Shape::Carriage: fill("\r"); break;
    case Shape::Letter: fill("a"); break;
    case Shape::Escapes: fill("\x1b"); break;
    case Shape::NoClose: fill("lorem ipsum \x1b[1m dolor CH sit amet "); break;
    case Shape::Pair: fill("ab"); break;
    case Shape::ShortLines: fill("a\n"); break;
    case Shape::TextLines: fill("abcdefghijabcdefghijabcdefghij\r\n"); break;
    }
    return block;
}

QString writeInput(const char *name, std::size_t size, Shape shape) {
    const QString path = QStringLiteral("%1/pipeline_bench_%2_%3")
                             .arg(QDir::tempPath()).arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
    std::ofstream file(path.toLocal8Bit().constData(), std::ios::binary);
    std::mt19937_64 random(kSeed);
    for (std::size_t written = 0; written < size;) {
        const std::string block = blockOf(shape, random);
        const std::size_t take = std::min(block.size(), size - written);
        file.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
    if (!file)
        fail("cannot write the input " + path.toStdString());
    return path;
}

Figure perByte(std::map<std::string, Figure> &figures, const char *key) {
    Figure figure;
    for (std::size_t i = 0; i < figures[key].runs.size(); ++i)
        figure.runs.push_back(figures[key].runs[i] / figures["received"].runs[i]);
    return figure;
}

int runAll() {
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("socat"), {QStringLiteral("-V")});
    if (!probe.waitForFinished(kWaitMs) || probe.exitCode() != 0)
        fail("socat is needed (scripts/ensure-deps installs it)");
    progress("writing the inputs");
    const QString random256 = writeInput("random256", 256 * kMiB, Shape::Random);
    const QString random64 = writeInput("random64", 64 * kMiB, Shape::Random);
    const QString lines64 = writeInput("lines64", 64 * kMiB, Shape::LineFeeds);
    const QString letters64 = writeInput("letters64", 64 * kMiB, Shape::Letter);
    const QString escapes64 = writeInput("escapes64", 64 * kMiB, Shape::Escapes);
    const QString noClose64 = writeInput("noclose64", 64 * kMiB, Shape::NoClose);
    const QString carriage4 = writeInput("cr4", 4000000, Shape::Carriage);
    const QString lineFeeds4 = writeInput("lf4", 4000000, Shape::LineFeeds);
    const QString pairs = writeInput("pairs", 400000, Shape::Pair);
    const QString letters = writeInput("letters", 200000, Shape::Letter);

    std::printf("| figure | window: median (3 runs) | anchor: median (3 runs) | ratio | goal |\n");
    std::printf("|---|---|---|---|---|\n");

    progress("take-in of 256 MiB random: the wire, cat -v, the window with switches, a save, Clear Window");
    const Figure wire256 = threeTimes([&] { return catV(random256, true); });
    const Figure cat256 = threeTimes([&] { return catV(random256); });
    auto large = threeChildren({QStringLiteral("--window"), random256, QStringLiteral("--switch-ansi"),
                               QStringLiteral("--switch-codes"), QStringLiteral("--switch-hex"),
                               QStringLiteral("--switch-wrap"), QStringLiteral("--save"),
                               QStringLiteral("--clear")});
    row("take-in, 256 MiB random", large["takein"], "the wire", wire256, "s", "1.2x the wire");
    row("take-in, 256 MiB random", large["takein"], "`cat -v`", cat256, "s", "");
    progress("take-in of 1 GiB random: the wire, the window");
    const QString random1024 = writeInput("random1024", 1024 * kMiB, Shape::Random);
    const Figure wire1024 = threeTimes([&] { return catV(random1024, true); });
    auto huge = threeChildren({QStringLiteral("--window"), random1024, QStringLiteral("--save-raw")});
    progress("Save Raw Data of the 1 GiB, against cp and sync");
    const QString copied = QDir::tempPath() + QStringLiteral("/pipeline_bench_cp.bin");
    const Figure cpSync = threeTimes([&] {
        const Clock::time_point start = Clock::now();
        QProcess copy;
        copy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync"),
                                          random1024, copied});
        if (!copy.waitForFinished(kWaitMs) || copy.exitCode() != 0)
            fail("cp and sync did not finish");
        const double seconds = secondsOf(Clock::now() - start);
        std::remove(copied.toLocal8Bit().constData());
        return seconds;
    });
    std::remove(random1024.toLocal8Bit().constData());
    row("take-in, 1 GiB random", huge["takein"], "the wire", wire1024, "s", "1.2x the wire");
    row("Save Raw Data, 1 GiB random", huge["save_raw"], "`cp && sync`", cpSync, "s", "1.2x");
    rowAlone("longest wait of a 5 ms timer: Save Raw Data, 1 GiB", huge["gap_save_raw"], "ms", "16 ms");
    progress("a kernel-paced flood of 4.5 GiB of zeros");
    auto flood = threeChildren({QStringLiteral("--flood"), QStringLiteral("4608")});
    rowAlone("longest wait of a 5 ms timer: a kernel-paced flood to 4.5 GiB", flood["gap_takein"], "ms",
             "16 ms");
    rowAlone("memory, resident after a kernel-paced flood to 4.5 GiB", perByte(flood, "steady"), "B/B",
             "1.02 B/B");
    progress("64 MiB of line feeds");
    const Figure wireLines = threeTimes([&] { return catV(lines64, true); });
    auto lines = threeChildren({QStringLiteral("--window"), lines64, QStringLiteral("--clear")});
    row("take-in, 64 MiB of LF (64 M lines)", lines["takein"], "the wire", wireLines, "s", "1.2x the wire");

    progress("64 MiB of short lines");
    const QString shortLines64 = writeInput("shortlines64", 64 * kMiB, Shape::ShortLines);
    const QString textLines64 = writeInput("textlines64", 64 * kMiB, Shape::TextLines);
    const Figure wireShortLines = threeTimes([&] { return catV(shortLines64, true); });
    auto shortLines = threeChildren({QStringLiteral("--window"), shortLines64, QStringLiteral("--switch-codes")});
    row("take-in, 64 MiB of `a` LF (32 M lines)", shortLines["takein"], "the wire", wireShortLines, "s",
        "1.2x the wire");
    const Figure wireTextLines = threeTimes([&] { return catV(textLines64, true); });
    auto textLines = threeChildren({QStringLiteral("--window"), textLines64, QStringLiteral("--switch-codes")});
    row("take-in, 64 MiB of 30 letters CR LF (2 M lines)", textLines["takein"], "the wire", wireTextLines,
        "s", "1.2x the wire");

    progress("Hide ANSI Codes on the shapes that break an index, against random bytes");
    auto random = threeChildren({QStringLiteral("--window"), random64, QStringLiteral("--switch-ansi"),
                                QStringLiteral("--switch-codes")});
    struct ShapeRun {
        const char *what;
        const char *endWhat;
        const QString &file;
    };
    for (const ShapeRun &shape : {ShapeRun{"Hide ANSI Codes on, 64 MiB of `a`", "repaint at the end, the same", letters64},
                                  ShapeRun{"Hide ANSI Codes on, 64 MiB of ESC", "repaint at the end, the same", escapes64},
                                  ShapeRun{"Hide ANSI Codes on, 64 MiB of text without `)`",
                                           "repaint at the end, the same", noClose64}}) {
        auto run = threeChildren({QStringLiteral("--window"), shape.file, QStringLiteral("--switch-ansi")});
        row(shape.what, run["ansi_on"], "the same on random", random["ansi_on"], "s", "1.2x");
        row(shape.endWhat, scaled(run["end_repaint"], 1000), "the same on random",
            scaled(random["end_repaint"], 1000), "ms", "16 ms");
    }
    row("Hide ANSI Codes off, 64 MiB random", random["ansi_off"], "on", random["ansi_on"], "s", "");
    progress("Hide Character Codes on 4 MB of CR, against LF");
    auto carriage = threeChildren({QStringLiteral("--window"), carriage4, QStringLiteral("--switch-codes")});
    auto lineFeeds = threeChildren({QStringLiteral("--window"), lineFeeds4, QStringLiteral("--switch-codes")});
    row("Hide Character Codes on, 4 MB of CR", scaled(carriage["codes_on"], 1000), "the same with LF",
        scaled(lineFeeds["codes_on"], 1000), "ms", "1.2x");
    row("Hide Character Codes on, 64 MiB of `a` LF", shortLines["codes_on"], "the same on random",
        random["codes_on"], "s", "1.2x");
    row("Hide Character Codes on, 64 MiB of 30 letters CR LF", textLines["codes_on"], "the same on random",
        random["codes_on"], "s", "1.2x");

    progress("memory: 200,000 small arrivals, against the same bytes in large ones");
    auto largePairs = threeChildren({QStringLiteral("--window"), pairs});
    auto largeLetters = threeChildren({QStringLiteral("--window"), letters});
    auto smallPairs = threeChildren({QStringLiteral("--drip"), QStringLiteral("ab"), QStringLiteral("200000")});
    auto smallPairsAnsi = threeChildren({QStringLiteral("--drip"), QStringLiteral("ab"), QStringLiteral("200000"),
                                        QStringLiteral("--hide-ansi")});
    auto smallLetters = threeChildren({QStringLiteral("--drip"), QStringLiteral("a"), QStringLiteral("200000")});
    row("memory, 200,000 arrivals of `ab`", perByte(smallPairs, "steady"), "large arrivals",
        perByte(largePairs, "steady"), "B/B", "2 B/B");
    row("memory, the same under Hide ANSI Codes", perByte(smallPairsAnsi, "steady"), "large arrivals",
        perByte(largePairs, "steady"), "B/B", "2 B/B");
    row("memory, 200,000 arrivals of `a`", perByte(smallLetters, "steady"), "large arrivals",
        perByte(largeLetters, "steady"), "B/B", "2 B/B");
    rowAlone("memory, resident after 256 MiB random", perByte(large, "steady"), "B/B", "1.1 B/B");
    rowAlone("memory, peak during 256 MiB random", perByte(large, "takein_peak"), "B/B", "1.1 B/B");
    rowAlone("memory, resident after 64 M lines", perByte(lines, "steady"), "B/B", "holds");
    Figure switchPeak;
    for (std::size_t i = 0; i < large["ansi_on_peak"].runs.size(); ++i)
        switchPeak.runs.push_back(std::max({large["ansi_on_peak"].runs[i], large["ansi_off_peak"].runs[i],
                                            large["codes_on_peak"].runs[i], large["codes_off_peak"].runs[i]})
                                  / large["received"].runs[i]);
    rowAlone("memory, peak during the switches at 256 MiB", switchPeak, "B/B", "1.1 B/B");
    Figure hexSwitch; // the slower of View > Hex Dump on and off, to the frame that shows it
    for (std::size_t i = 0; i < large["hex_on"].runs.size(); ++i)
        hexSwitch.runs.push_back(1000 * std::max(large["hex_on"].runs[i], large["hex_off"].runs[i]));
    rowAlone("View > Hex Dump on or off, 256 MiB random", hexSwitch, "ms", "500 ms");
    Figure wrapSwitch; // the slower of View > Wrap Long Lines on and off, to the frame that shows it
    for (std::size_t i = 0; i < large["wrap_on"].runs.size(); ++i)
        wrapSwitch.runs.push_back(1000 * std::max(large["wrap_on"].runs[i], large["wrap_off"].runs[i]));
    rowAlone("View > Wrap Long Lines on or off, 256 MiB random", wrapSwitch, "ms", "16 ms");

    // The longest the window leaves its events waiting during each step, against one frame. A
    // switch counts the slower of on and off.
    auto slower = [&](const char *on, const char *off) {
        Figure figure;
        for (std::size_t i = 0; i < large[on].runs.size(); ++i)
            figure.runs.push_back(std::max(large[on].runs[i], large[off].runs[i]));
        return figure;
    };
    rowAlone("longest wait of a 5 ms timer: take-in of 256 MiB random", large["gap_takein"], "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: take-in of 1 GiB random", huge["gap_takein"], "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: take-in of 64 M lines", lines["gap_takein"], "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: Hide ANSI Codes on or off, 256 MiB",
             slower("gap_ansi_on", "gap_ansi_off"), "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: Hide Character Codes on or off, 256 MiB",
             slower("gap_codes_on", "gap_codes_off"), "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: View > Hex Dump on or off, 256 MiB",
             slower("gap_hex_on", "gap_hex_off"), "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: View > Wrap Long Lines on or off, 256 MiB",
             slower("gap_wrap_on", "gap_wrap_off"), "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: File > Save, 256 MiB", large["gap_save"], "ms", "16 ms");
    rowAlone("longest wait of a 5 ms timer: Clear Window after 256 MiB", large["gap_clear"], "ms", "16 ms");

    progress("File > Save of the 256 MiB view, against cat -v into a file");
    const QString saved = QDir::tempPath() + QStringLiteral("/pipeline_bench_cat.txt");
    const Figure catSave = threeTimes([&] {
        QProcess cat;
        cat.setStandardInputFile(random256);
        cat.setStandardOutputFile(saved);
        const Clock::time_point start = Clock::now();
        cat.start(QStringLiteral("cat"), {QStringLiteral("-v")});
        if (!cat.waitForFinished(kWaitMs))
            fail("cat -v into a file did not finish");
        return secondsOf(Clock::now() - start);
    });
    std::remove(saved.toLocal8Bit().constData());
    row("File > Save, 256 MiB random", large["save"], "`cat -v > file`", catSave, "s", "1.2x");
    rowAlone("peak during the save, over its start", scaled(large["save_peak_over"], 1.0 / kMiB), "MiB", "a few MiB");
    rowAlone("Clear Window after 256 MiB, over fresh", scaled(large["cleared"], 1.0 / kMiB), "MiB", "0");
    // The screen reader's rows come from a benchmark of their own, which needs a desktop session
    // with the accessibility bus; scripts/bench names the command that starts one.
    const QString readerBench = qEnvironmentVariable("QUAY_BENCH_SCREEN_READER");
    if (readerBench.isEmpty()) {
        std::printf("| take-in with a screen reader listening | not measured (scripts/bench measures it) "
                    "| | | 1.2x |\n");
    } else {
        progress("take-in of 64 MiB with a screen reader listening, in a desktop session of its own");
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(readerBench, {QStringLiteral("--rows")});
        if (!reader.waitForFinished(10 * kWaitMs) || reader.exitStatus() != QProcess::NormalExit
            || reader.exitCode() != 0)
            fail("the screen reader's benchmark failed: " + readerBench.toStdString());
        // The session's own services may print too: only the table's rows are taken.
        for (const QByteArray &line : reader.readAllStandardOutput().split('\n'))
            if (line.startsWith("| "))
                std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
    std::printf("\n(view: %.0f characters from 256 MiB random; %.0f lines from the LF case)\n",
                large["view_chars"].median(), lines["view_lines"].median());

    for (const QString &file : {random256, random64, lines64, letters64, escapes64, noClose64, carriage4,
                                lineFeeds4, pairs, letters, shortLines64, textLines64})
        std::remove(file.toLocal8Bit().constData());
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--window"))
        return quay::bench::runWindow(arguments);
    if (arguments.value(1) == QStringLiteral("--drip"))
        return quay::bench::runDrip(arguments);
    if (arguments.value(1) == QStringLiteral("--flood"))
        return quay::bench::runFlood(arguments);
    if (arguments.size() > 1) {
        std::fprintf(stderr, "usage: pipeline_bench [--window FILE [--switch-ansi] [--switch-codes] "
                             "[--switch-hex] [--switch-wrap] [--save] [--save-raw] [--clear] | --drip UNIT COUNT "
                             "[--hide-ansi] | --flood MIB]\n");
        return 1;
    }
    return quay::bench::runAll();
}
