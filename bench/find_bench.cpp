// SPDX-License-Identifier: MIT
// Measures View > Find... on a long transcript: a real server window (offscreen) takes in random
// bytes from a loopback peer with a needle near their end, then the find box looks for the
// needle from the start, for a text that is nowhere (the whole text read), for a text that starts
// like every marker and is nowhere, and for one character that is nowhere, then for that text in
// the hex dump of the same bytes. Also the longest the event loop waited during a search: how
// long the window did not answer.
//   find_bench [MiB ...]      transcript sizes, 256 unless given
// Run it on the offscreen platform: scripts/bench-find does.
#include "bench_support.h"
#include "mainwindow/find_box.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace quay::bench {
namespace {

using test::partsOf;

using Clock = std::chrono::steady_clock;
constexpr char kNeedle[] = "the needle in the hay";

struct Search {
    double seconds = 0;
    double longestWait = 0; // the longest gap between two turns of the event loop
    bool found = false;
};

Search timeSearch(ServerWindow &window, const QString &text) {
    FindBox &box = *partsOf(window).findBox();
    box.textBox->setText(text);
    partsOf(window).trafficView()->setSelStart(0);
    Clock::time_point last = Clock::now();
    double longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    ticker.start(0);
    const Clock::time_point start = Clock::now();
    last = start;
    box.findNext();
    waitFor([&] { return !box.isSearching(); }, "the search");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, longest, partsOf(window).trafficView()->selLength() > 0};
}

void measure(std::size_t size) {
    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(window.socket().localPort()));
    waitFor([&] { return window.socket().state() == SocketControl::Connected; }, "the connection");

    std::mt19937_64 generator(kSeed);
    std::string block(kMiB, '\0');
    std::size_t sent = 0;
    while (sent < size) {
        fillRandom(block, generator);
        if (sent + block.size() >= size) // the needle in the last mebibyte
            std::memcpy(block.data() + block.size() / 2, kNeedle, std::strlen(kNeedle));
        peer.write(block.data(), static_cast<qint64>(block.size()));
        sent += block.size();
        waitFor([&] { return peer.bytesToWrite() < static_cast<qint64>(8 * kMiB); }, "the peer");
    }
    waitFor([&] { return window.conversation().receivedBytes().size() >= size; }, "the window to take the bytes");

    const QString nowhereText = QStringLiteral("no such text, nowhere at all");
    const Search needle = timeSearch(window, QString::fromLatin1(kNeedle));
    const Search nowhere = timeSearch(window, nowhereText);
    // Starts like every marker that random bytes show as, so a scan for its first characters
    // would stop at each one.
    const Search markerNowhere = timeSearch(window, QStringLiteral("CHR(999)"));
    // The slowest kind: one character (e acute, beyond what a random byte shows as itself), so
    // that every character is looked at and folded.
    const Search oneCharacter = timeSearch(window, QString(QChar(0xE9)));
    const long long characters = partsOf(window).trafficView()->length();
    partsOf(window).hexDumpAction()->trigger();
    const Search hexNowhere = timeSearch(window, nowhereText);
    if (!needle.found || nowhere.found || oneCharacter.found || hexNowhere.found ||
        markerNowhere.found)
        fail("the searches found other than expected");
    std::printf("%6zu MiB (%lld characters)  needle near the end %5.2f s  nowhere %5.2f s  "
                "CHR(999) nowhere %5.3f s (%4.2fx nowhere)  one character nowhere %5.2f s  "
                "hex dump nowhere %5.2f s  longest wait %5.3f s\n",
                size / kMiB, characters, needle.seconds, nowhere.seconds, markerNowhere.seconds,
                markerNowhere.seconds / nowhere.seconds, oneCharacter.seconds, hexNowhere.seconds,
                std::max({needle.longestWait, nowhere.longestWait, markerNowhere.longestWait,
                          oneCharacter.longestWait, hexNowhere.longestWait}));
    std::fflush(stdout);
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        quay::bench::measure(256 * quay::bench::kMiB);
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        quay::bench::measure(std::strtoull(argv[i], nullptr, 10) * quay::bench::kMiB);
    return 0;
}
