// SPDX-License-Identifier: MIT
// Measures Edit-style Copy of a large selection: a real server window (offscreen) takes in random
// bytes from a loopback peer, then copies the first N characters of what it shows (Ctrl+C's
// path) until the clipboard has them; the longest wait of a 5 ms timer meanwhile is how long the
// window left its events unanswered, and the resident set is read before, at the peak and after
// the clipboard lets go. Then Copy as Tags of the first 64 Mi characters, the same way.
//   copy_bench [MiB of characters ...]     64 and 256 unless given
// Run it on the offscreen platform: scripts/bench-copy does.
#include "bench_support.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quay::bench {
namespace {

using test::partsOf;


using Clock = std::chrono::steady_clock;

double statusMiB(const char *field) { return statusBytes(field) / double(kMiB); }

enum class Command { Copy, CopyAsTags };

void measure(ServerWindow &window, Command command, std::int64_t characters, GapMeter &gaps) {
    TrafficView &view = *partsOf(window).trafficView();
    if (characters > view.length())
        fail("the view holds fewer characters than asked for");
    view.setSelStart(0);
    view.setSelLength(characters);
    QGuiApplication::clipboard()->clear();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const double before = statusMiB("VmRSS");
    resetPeak();
    gaps.restart();
    const Clock::time_point start = Clock::now();
    if (command == Command::Copy)
        view.copy();
    else
        view.copyAsTags();
    waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, "the copy");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double longestWait = gaps.longestMs();
    const qsizetype copied = QGuiApplication::clipboard()->text().size();
    const double held = statusMiB("VmRSS") - before;
    const double peak = statusMiB("VmHWM") - before;
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    const double after = statusMiB("VmRSS") - before;
    std::printf("%-12s %5lld Mi characters  %6.2f s  longest wait of a 5 ms timer %7.1f ms  "
                "copied %lld  held while on the clipboard %7.1f MiB  peak %7.1f MiB  after the "
                "clipboard let go %6.1f MiB\n",
                command == Command::Copy ? "copy" : "copy as tags",
                static_cast<long long>(characters >> 20), seconds, longestWait,
                static_cast<long long>(copied), held, peak, after);
    std::fflush(stdout);
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    using namespace quay::bench;
    QApplication app(argc, argv);
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoll(argv[i], nullptr, 10) << 20);
    if (sizes.empty())
        sizes = {std::int64_t{64} << 20, std::int64_t{256} << 20};

    quay::ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(window.socket().localPort()));
    waitFor([&] { return window.socket().state() == quay::SocketControl::Connected; },
            "the connection");
    // Random bytes show as about 5.5 characters each.
    const std::int64_t largest = *std::max_element(sizes.begin(), sizes.end());
    const std::size_t bytes = static_cast<std::size_t>(largest / 5 + std::int64_t{kMiB});
    std::mt19937_64 generator(kSeed);
    std::string block(kMiB, '\0');
    for (std::size_t sent = 0; sent < bytes; sent += block.size()) {
        fillRandom(block, generator);
        peer.write(block.data(), static_cast<qint64>(block.size()));
        waitFor([&] { return peer.bytesToWrite() < static_cast<qint64>(8 * kMiB); }, "the peer");
    }
    waitFor([&] { return window.conversation().receivedBytes().size() >= bytes; }, "the window to take the bytes");
    GapMeter gaps;
    for (std::int64_t characters : sizes)
        measure(window, Command::Copy, characters, gaps);
    // Random bytes make fewer characters as tags than they show as (a Latin-1 letter stands for
    // itself there): the tags of 64 Mi characters shown stay under the limit.
    const std::int64_t shown = partsOf(window).trafficView()->length();
    const std::int64_t tagged = std::min(shown, std::int64_t{64} << 20);
    measure(window, Command::CopyAsTags, tagged, gaps);
    return 0;
}
