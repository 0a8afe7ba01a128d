// SPDX-License-Identifier: MIT
// Measures how soon an automatic reply reaches the peer: a real server window (offscreen) with
// one rule (contains "PING", reply "PONG") answers a loopback peer that sends PING and waits for
// PONG, 500 times; the peer, on a thread of its own, times each from its send to the whole
// answer. The anchor is the same peer against a plain echo of its own on another thread: the
// wire's round trip. Each figure is taken in three fresh processes.
//   reply_bench
// Run it on the offscreen platform: scripts/bench-replies does.
#include "bench_table.h"
#include "mainwindow/messages_file.h"
#include "mainwindow/messages_store.h"
#include "network/socket_control.h"
#include "server/server_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPings = 500;

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        fail("cannot connect to the port");
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// PING and the time to its whole PONG, kPings times: the times in ms, sorted.
std::vector<double> pingTimes(int fd) {
    std::vector<double> times;
    for (int i = 0; i < kPings; ++i) {
        const Clock::time_point start = Clock::now();
        if (::send(fd, "PING", 4, 0) != 4)
            fail("the peer cannot send");
        char answer[4];
        std::size_t got = 0;
        while (got < sizeof answer) {
            const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
            if (n <= 0)
                fail("the peer got no answer");
            got += static_cast<std::size_t>(n);
        }
        if (std::string(answer, 4) != "PONG")
            fail("the peer got another answer");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

void printFigures(const char *prefix, const std::vector<double> &times) {
    std::printf("%s_median=%f\n%s_slowest=%f\n", prefix, times[times.size() / 2], prefix, times.back());
}

void measureWindow() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MessagesBook book;
    ReplyRuleText ping;
    ping.pattern = "PING";
    ping.reply = "PONG";
    ping.repeat = ReplyRuleText::Repeat::EveryTime;
    book.replies = {ping};
    QDir().mkpath(QFileInfo(MessagesStore::filePath()).path());
    QFile file(MessagesStore::filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(messagesJson(book)) < 0)
        fail("cannot write the rules");
    file.close();

    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    const int fd = connectTo(static_cast<quint16>(window.socket().localPort()));
    waitFor([&] { return window.socket().state() == SocketControl::Connected; }, "the connection");
    std::vector<double> times;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        times = pingTimes(fd);
        done = true;
    });
    waitFor([&] { return done.load(); }, "the pings");
    peer.join();
    ::close(fd);
    printFigures("reply", times);
}

void measureWire() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        fail("cannot listen");
    std::thread echo([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char ping[4];
        while (::recv(fd, ping, sizeof ping, MSG_WAITALL) == 4)
            ::send(fd, "PONG", 4, 0);
        ::close(fd);
    });
    const int fd = connectTo(ntohs(address.sin_port));
    const std::vector<double> times = pingTimes(fd);
    ::close(fd);
    echo.join();
    ::close(listener);
    printFigures("wire", times);
}

int run(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
        measureWindow();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--wire") == 0) {
        measureWire();
        return 0;
    }
    std::map<std::string, Figure> window = threeChildren({QStringLiteral("--window")});
    std::map<std::string, Figure> wire = threeChildren({QStringLiteral("--wire")});
    std::printf("| figure | window: median (3 runs) | anchor: median (3 runs) | ratio | goal |\n");
    std::printf("|---|---|---|---|---|\n");
    // In microseconds: the wire's own round trip is a small part of a millisecond.
    row("automatic reply, PING to PONG, median of 500", scaled(window["reply_median"], 1000),
        "the wire", scaled(wire["wire_median"], 1000), "us", "5 ms");
    row("automatic reply, PING to PONG, slowest of 500", scaled(window["reply_slowest"], 1000),
        "the wire", scaled(wire["wire_slowest"], 1000), "us", "5 ms");
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) { return quay::bench::run(argc, argv); }
