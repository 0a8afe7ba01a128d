// SPDX-License-Identifier: MIT
// Take-in over TLS 1.3: Quaydial's window takes 256 MiB of random bytes from a TLS server (socat,
// fed by a file), next to `openssl s_client > /dev/null` fed by the same server the same way.
// Each figure is taken three times, each in a fresh process; seconds from the start of the
// connection until the last byte is in.
#include "bench_support.h"
#include "bench_table.h"
#include "client/client_window.h"
#include "network/socket_control.h"
#include "network/tls_session_certificate.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace quay::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A whole number of MiB, so the 256 one-MiB blocks that prepare writes add up to exactly this
// size.
constexpr std::size_t kSize = 256 * kMiB;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Binding to port 0 lets the system choose. The probe closes on return, which frees the number for
// socat to bind but doesn't reserve it.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail("no free port");
    return probe.serverPort();
}

// Looks in the kernel's socket table instead of connecting, because a trial connection would use
// up the one client that the server accepts.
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

// The server: socat sends the file over TLS 1.3 to the one client that connects, then closes.
struct Feeder {
    QProcess process;
    // Chosen before the constructor body runs, since the socat command line needs it.
    quint16 port = freePort();

    Feeder(const QString &folder) {
        process.start(QStringLiteral("socat"),
                      {QStringLiteral("-u"), QStringLiteral("FILE:") + folder + QStringLiteral("/input.bin"),
                       QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,verify=0,cert=%2,"
                                      "openssl-min-proto-version=TLS1.3")
                           .arg(port)
                           .arg(folder + QStringLiteral("/server.pem"))});
        // A Feeder is ready to be connected to once constructed, so socat's start-up stays out of
        // the measured times.
        waitFor([&] { return listening(port); }, "socat to listen");
    }
    // Socat normally ends by itself after its client is served. One still running after 10 s is
    // killed, and the second wait collects it before the QProcess goes away.
    ~Feeder() {
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
};

// Runs in the child process that runAll starts with --window; the takein line printed here is the
// figure it reads back.
int runWindow(const QString &folder) {
    ClientWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail("the client window was not exposed");
    TlsSettings settings;
    settings.enabled = true;
    // The certificate socat presents is also the CA the window is given, so verification has
    // something to check against. It must be set before the connect click.
    settings.caFile = folder + QStringLiteral("/server.pem");
    settings.caCertificates = QSslCertificate::fromPath(settings.caFile);
    window.socket().setTls(settings);
    Feeder feeder(folder);
    const test::ClientWindowParts parts = test::partsOf(window);
    parts.hostBox()->setText(QStringLiteral("localhost"));
    parts.portBox()->setText(QString::number(feeder.port));
    const Clock::time_point start = Clock::now();
    parts.connectButton()->click();
    // Waiting for at least kSize lets a surplus end the wait too; the exact comparison below then
    // reports it.
    waitFor([&] { return window.conversation().receivedBytes().size() >= kSize; },
            "the window to take the bytes");
    std::printf("takein=%.6f\n", secondsOf(Clock::now() - start));
    if (window.conversation().receivedBytes().size() != kSize)
        fail("the window holds other bytes than were sent");
    if (!window.socket().tlsReport().contains(QStringLiteral("Protocol: TLSv1.3")))
        fail("the session was not TLS 1.3");
    std::fflush(stdout);
    return 0;
}

// The clock covers the client's whole life, process start and exit included, while the window's
// clock starts with the window already shown.
double openSslClient(const QString &folder) {
    Feeder feeder(folder);
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardInputFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    client.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_client"), QStringLiteral("-quiet"), QStringLiteral("-connect"),
                  QStringLiteral("127.0.0.1:%1").arg(feeder.port)});
    if (!client.waitForFinished(kWaitMs))
        fail("openssl s_client did not finish");
    return secondsOf(Clock::now() - start);
}

// The input, and the server's certificate and key (the PEM file socat reads), in folder.
void prepare(const QString &folder) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937_64 random(kSeed);
    std::string block(kMiB, '\0');
    std::ofstream input((folder + QStringLiteral("/input.bin")).toStdString(), std::ios::binary);
    for (std::size_t i = 0; i < kSize / kMiB; ++i) {
        fillRandom(block, random);
        input.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const SessionCertificate identity = makeSessionCertificate({QStringLiteral("localhost")});
    QFile pem(folder + QStringLiteral("/server.pem"));
    if (!pem.open(QIODevice::WriteOnly))
        fail("cannot write the certificate");
    // Certificate and key share one file because socat gets only cert=. Both files are flushed
    // when prepare returns, so a Feeder may start only after that.
    pem.write(identity.certificate.toPem() + identity.key.toPem());
}

int runAll() {
    QTemporaryDir folder;
    prepare(folder.path());
    // The folder must outlive all six runs, as its files are removed with it.
    const Figure window = threeChildren({QStringLiteral("--window"), folder.path()})["takein"];
    const Figure client = threeTimes([&] { return openSslClient(folder.path()); });
    std::printf("| figure | window: median (3 runs) | anchor: median (3 runs) | ratio | goal |\n");
    std::printf("|---|---|---|---|---|\n");
    row("take-in over TLS 1.3, 256 MiB random", window, "`openssl s_client > /dev/null`", client, "s",
        "1.3x");
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // value(1) yields an empty string when there is no argument, so a plain call falls through to
    // runAll.
    if (arguments.value(1) == QStringLiteral("--window"))
        return quay::bench::runWindow(arguments.value(2));
    if (arguments.size() > 1) {
        std::fprintf(stderr, "usage: tls_bench [--window FOLDER]\n");
        return 1;
    }
    return quay::bench::runAll();
}
