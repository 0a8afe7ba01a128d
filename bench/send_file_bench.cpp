// SPDX-License-Identifier: MIT
// Measures File > Send File... against the limit: a real server window (offscreen) sends a file
// to a reader on loopback, and in the same run `socat -u FILE TCP:...` sends the same file to
// the same reader. The reader checks every byte against the file. Also the growth of the
// window's peak resident memory during the send, and the session record's cost per arrival.
// The latter is for one-byte arrivals a millisecond apart.
//   send_file_bench [MiB]      the file's size, 1024 unless given
// Run it on the offscreen platform: scripts/bench-send-file does.
#include "bench_support.h"
#include "core/session_record.h"
#include "jobs/send_file.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using test::partsOf;

using Clock = std::chrono::steady_clock;

void writeRandomFile(const std::string &path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 generator(kSeed);
    std::string block(kMiB, '\0');
    for (std::size_t done = 0; done < size; done += block.size()) {
        fillRandom(block, generator);
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
    if (!out)
        fail("cannot write " + path);
}

// The file mapped into memory, for the reader to compare with.
struct MappedFile {
    explicit MappedFile(const std::string &path, std::size_t size) : size(size) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        data = static_cast<const char *>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        ::close(fd);
        if (data == MAP_FAILED)
            fail("cannot map " + path);
    }
    ~MappedFile() { ::munmap(const_cast<char *>(data), size); }
    const char *data;
    std::size_t size;
};

// Reads from fd until the file's size has come (or the end), comparing as it goes.
struct Reading {
    std::atomic<bool> done{false};
    std::size_t received = 0;
    bool exact = true;
    Clock::time_point finished;
};

void readAll(int fd, const MappedFile &file, Reading &reading) {
    std::string buffer(4 * kMiB, '\0');
    while (reading.received < file.size) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        if (reading.received + n > file.size
            || std::memcmp(buffer.data(), file.data + reading.received, n) != 0)
            reading.exact = false;
        reading.received += n;
    }
    reading.finished = Clock::now();
    reading.exact = reading.exact && reading.received == file.size;
    reading.done = true;
}

int loopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        fail("no socket");
    return fd;
}

sockaddr_in loopbackAddress(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// socat sends the file to a reader listening on a port the system picked.
double socatSeconds(const QString &path, const MappedFile &file) {
    const int listener = loopbackSocket();
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        fail("cannot listen");
    Reading reading;
    std::thread reader([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        readAll(fd, file, reading);
        ::close(fd);
    });
    QProcess socat;
    const Clock::time_point start = Clock::now();
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("-u"), path,
                 QStringLiteral("TCP:127.0.0.1:%1").arg(ntohs(address.sin_port))});
    reader.join();
    socat.waitForFinished(kWaitMs);
    ::close(listener);
    if (!reading.exact)
        fail("socat's bytes differ from the file");
    return std::chrono::duration<double>(reading.finished - start).count();
}

struct WindowRun {
    double seconds = 0;
    double peakGrowth = 0; // bytes over the resident set at the start of the send
};

// The window sends the file through File > Send File..., the dialogs answered as a user would.
WindowRun windowSeconds(const QString &path, const MappedFile &file) {
    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the server window was not exposed");
    const int fd = loopbackSocket();
    const sockaddr_in address = loopbackAddress(static_cast<quint16>(window.socket().localPort()));
    std::thread connecting([&] {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            fail("cannot connect to the window");
    });
    QDeadlineTimer deadline(kWaitMs);
    while (window.socket().state() != SocketControl::Connected && !deadline.hasExpired())
        QTest::qWait(5);
    connecting.join();

    Reading reading;
    bool confirmed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (!box->text().contains(QStringLiteral("was sent")))
                fail("the send said: " + box->text().toStdString());
            confirmed = true;
            box->accept();
        }
    });
    user.start(5);
    std::thread reader([&] { readAll(fd, file, reading); });

    const double before = statusBytes("VmRSS");
    resetPeak();
    const Clock::time_point start = Clock::now();
    partsOf(window).sendFileAction()->trigger();
    deadline = QDeadlineTimer(kWaitMs);
    while (!(reading.done && confirmed) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reader.join();
    ::close(fd);
    if (!reading.exact)
        fail("the window's bytes differ from the file");
    return {std::chrono::duration<double>(reading.finished - start).count(),
            statusBytes("VmHWM") - before};
}

// What the record keeps per arrival for a peer that sends one byte a millisecond (an echo, a
// serial bridge): the packed size the record itself holds, per arrival.
double recordBytesPerArrival() {
    constexpr int kArrivals = 200000;
    SessionRecord record;
    std::int64_t time = SessionRecord::nowMicros();
    for (int i = 0; i < kArrivals; ++i, time += 1000)
        record.addReceived(static_cast<std::uint64_t>(i), 1, time);
    return static_cast<double>(record.packedSize()) / kArrivals;
}

int run(int argc, char **argv) {
    QApplication app(argc, argv);
    const std::size_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024) * kMiB;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).absoluteFilePath(QStringLiteral("send.bin"));
    std::fprintf(stderr, "... writing %zu MiB of random bytes\n", size / kMiB);
    writeRandomFile(path.toStdString(), size);
    const MappedFile file(path.toStdString(), size);

    // Best of three each, alternating, so that neither side gets the warm machine alone.
    double socat = 1e9;
    WindowRun window{1e9, 0};
    for (int round = 0; round < 3; ++round) {
        std::fprintf(stderr, "... round %d\n", round + 1);
        socat = std::min(socat, socatSeconds(path, file));
        const WindowRun run = windowSeconds(path, file);
        if (run.seconds < window.seconds)
            window = run;
    }
    const double mib = static_cast<double>(size) / kMiB;
    std::printf("figure                                        window           limit    ratio\n");
    std::printf("send %6.0f MiB, byte-exact (limit: socat -u)  %7.2f s %10.2f s    %.2fx\n", mib,
                window.seconds, socat, socat / window.seconds);
    std::printf("speed                                      %7.0f MiB/s %7.0f MiB/s\n",
                mib / window.seconds, mib / socat);
    std::printf("peak memory growth during the send         %7.1f MiB\n", window.peakGrowth / kMiB);
    std::printf("session record, per arrival                %7.1f B\n", recordBytesPerArrival());
    std::printf("send file at %.2fx the speed of socat -u (goal at least 0.50x), peak +%.1f MiB\n",
                socat / window.seconds, window.peakGrowth / kMiB);
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) { return quay::bench::run(argc, argv); }
