// SPDX-License-Identifier: MIT
// The socket control as a TLS server, against openssl s_client and plain clients.
#include "network/socket_control.h"

#include "network/tls_session_certificate.h"
#include "support/tls_tools.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSslKey>
#include <QStringList>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quay {
namespace {

using namespace std::chrono_literals;
using test::OpensslProcess;
using test::TlsFiles;
using test::waitUntil;

// A listening socket control that accepts each client as the server window does, and all it told.
struct Server {
    // Qt signals from this control run the lambdas connected in the constructor, and those write
    // to the fields below. The lambdas hold the address of this object, so a Server must stay
    // where it was built.
    SocketControl socket;
    QStringList events;
    std::string received;
    // Set once the control has taken over the client's descriptor, before any handshake has to
    // succeed. Tests with a plain client wait on this rather than on established().
    bool accepted = false;
    bool closed = false;

    // Settings and handlers are all in place before listen() at the end, so a client that connects
    // at once still finds its request answered. Port 0 lets the system pick a free port, which
    // keeps test runs from colliding; port() reads the chosen number afterwards.
    explicit Server(const TlsSettings &settings) {
        socket.setTls(settings);
        socket.setListenAddress(QHostAddress::LocalHost);
        socket.setLocalPort(0);
        QObject::connect(&socket, &SocketControl::tlsEvent, [this](const QString &text) { events << text; });
        QObject::connect(&socket, &SocketControl::connectionRequest, [this](qintptr id) {
            // The same control listens and then carries the connection, so it leaves the listening
            // state before it takes the descriptor. As a result one Server serves one client, and
            // a test that needs a second client builds a second Server.
            socket.close();
            socket.accept(id);
            accepted = true;
        });
        QObject::connect(&socket, &SocketControl::closed, [this] { closed = true; });
        // Appends, because TCP may deliver one write in several pieces. Tests therefore wait for a
        // byte count and compare afterwards.
        QObject::connect(&socket, &SocketControl::dataArrival, [this] { received += socket.getData(); });
        socket.listen();
    }
    QString port() const { return QString::number(socket.localPort()); }
    QString report() const { return socket.tlsReport().join(u'\n'); }
    // Demands exactly one event. An extra message before or after the success line makes this
    // false, so a wait on it runs out instead of passing over something unexpected.
    bool established() const {
        return events.size() == 1 && events[0].startsWith(QStringLiteral("TLS established"));
    }
};

// Certificate and key come from one call and belong together. A test that pins the certificate or
// compares its fingerprint keeps one returned value and builds all its servers from it.
TlsSettings withSessionCertificate() {
    TlsSettings settings;
    settings.enabled = true;
    const SessionCertificate made = makeSessionCertificate(localHostNames());
    settings.sessionCertificate = made.certificate;
    settings.sessionKey = made.key;
    return settings;
}

// With -quiet, s_client leaves out its session and certificate printout, so its standard output
// can be compared with the bytes the server sent. The server must already be listening, since its
// port is read here.
QStringList clientArguments(const Server &server, const QStringList &more) {
    return QStringList{"s_client", "-quiet", "-connect", "127.0.0.1:" + server.port()} + more;
}

class TlsServerTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the certificate files are made anew in the
    // current directory before each test body runs.
    TlsFiles files = test::makeTlsFiles(QDir::currentPath());
};

TEST_F(TlsServerTest, TheClientsSniAndAlpnAreShownAndBytesArriveExactly) {
    TlsSettings settings = withSessionCertificate();
    // The client offers "a,b" and the server knows just "b". Agreement on b shows that the
    // server's own list decides, and not simply the client's first choice.
    settings.alpn = {"b"};
    Server server(settings);
    OpensslProcess client(clientArguments(server, {"-servername", "quay.test", "-alpn", "a,b"}));
    // The client is a separate process, so this wait covers its start as well as the handshake.
    // The events are printed on failure because they hold the reason the control gave.
    ASSERT_TRUE(waitUntil([&] { return server.established(); }, 20000)) << server.events.join(u'\n').toStdString();
    EXPECT_TRUE(server.events[0].endsWith(QStringLiteral(", ALPN b"))) << server.events[0].toStdString();
    const QString report = server.report();
    EXPECT_TRUE(report.contains(QStringLiteral("SNI of the client: quay.test"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("ALPN offered by the client: a, b")));
    EXPECT_TRUE(report.contains(QStringLiteral("ALPN: b")));
    EXPECT_TRUE(report.contains(QStringLiteral("Peer certificate: none")));

    // Ten bytes: six for "typed ", three odd ones and the line feed. A control byte, DEL and 0xFE,
    // which is never valid in UTF-8, would come out changed if the data passed through a text
    // conversion on its way.
    client.write("typed \x01\x7f\xfe\n");
    ASSERT_TRUE(waitUntil([&] { return server.received.size() >= 10; }));
    EXPECT_EQ(server.received, "typed \x01\x7f\xfe\n");
    server.socket.sendData("answer\r\n");
    EXPECT_TRUE(waitUntil([&] { return client.output() == "answer\r\n"; }));
}

// The analyser reads the same hello off the loopback: the names shown are the ones on the wire.
TEST_F(TlsServerTest, SniAndAlpnShownAreWhatTheWireCarries) {
    // The server listens first because the filter needs its port. In the filter, the high four
    // bits of TCP byte 12 count 32-bit words, so masking and shifting right by 2 gives the header
    // length in bytes: 0x80 becomes 32, and the byte at offset 32 is the first of the payload.
    Server server(withSessionCertificate());
    // One packet: the first TLS handshake record sent to the server's port, the ClientHello.
    const QString filter = QStringLiteral("tcp dst port %1 and tcp[((tcp[12:1] & 0xf0) >> 2):1] = 0x16")
                               .arg(server.socket.localPort());
    QProcess tshark;
    // Because of -c 1, tshark exits by itself after the matching packet, which the later
    // waitForFinished() relies on. The two -e fields come out on one line with a tab between them.
    tshark.start(QStringLiteral("tshark"),
                 {"-i", "lo", "-f", filter, "-c", "1", "-T", "fields", "-e",
                  "tls.handshake.extensions_server_name", "-e", "tls.handshake.extensions_alpn_str"});
    // Ended with TERM, so that tshark ends the capture program it started too.
    const auto stop = qScopeGuard([&] {
        // Runs on each way out of the test, including the skip and a failed ASSERT, so no capture
        // is left running.
        tshark.terminate();
        tshark.waitForFinished(10000);
    });
    QByteArray said;
    // The client may not start before the capture does, or its hello would go by unseen. The
    // output is gathered across polls because the message can arrive in pieces, and a tshark that
    // has ended stops the wait early.
    const bool capturing = waitUntil([&] {
        said += tshark.readAllStandardError();
        return said.contains("Capture started") || tshark.state() == QProcess::NotRunning;
    }, 20000);
    if (!capturing || tshark.state() == QProcess::NotRunning)
        GTEST_SKIP() << "tshark cannot capture on the loopback here: " << said.toStdString();
    OpensslProcess client(clientArguments(server, {"-servername", "wire.test", "-alpn", "x1,y2"}));
    ASSERT_TRUE(waitUntil([&] { return server.established(); }, 20000));
    ASSERT_TRUE(tshark.waitForFinished(20000));
    // Trimming removes the newline, but also a leading tab. Were the server name missing,
    // "\tx1,y2" would shrink to one field, and the size check below would catch it.
    const QStringList wire = QString::fromUtf8(tshark.readAllStandardOutput()).trimmed().split(u'\t');
    ASSERT_EQ(wire.size(), 2) << wire.join(u'|').toStdString();
    EXPECT_EQ(wire[0], QStringLiteral("wire.test"));
    EXPECT_EQ(wire[1], QStringLiteral("x1,y2"));
    EXPECT_TRUE(server.report().contains(QStringLiteral("SNI of the client: ") + wire[0]));
    // tshark joins the names with a bare comma and the report with a comma and a space, so "x1,y2"
    // is rebuilt as "x1, y2" before the comparison.
    EXPECT_TRUE(server.report().contains(QStringLiteral("ALPN offered by the client: ")
                                         + wire[1].split(u',').join(QStringLiteral(", "))));
}

TEST_F(TlsServerTest, TheSessionCertificateVerifiesForLocalhostAndLoopbackAndItsFingerprintIsShown) {
    const TlsSettings settings = withSessionCertificate();
    Server server(settings);
    // No client has connected yet: the fingerprint is in the report as soon as the control
    // listens, so a user can pass it on beforehand.
    EXPECT_TRUE(server.report().contains(QStringLiteral("Session certificate SHA-256: ")
                                         + sha256Fingerprint(settings.sessionCertificate)));
    const QString pinned = QDir::current().filePath(QStringLiteral("session.pem"));
    QFile file(pinned);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings.sessionCertificate.toPem());
    // Closing writes out what QFile still buffers. The openssl process opens the file by name and
    // would otherwise find it empty or cut short.
    file.close();

    for (const QStringList &check : {QStringList{"-verify_hostname", "localhost"},
                                     QStringList{"-verify_ip", "127.0.0.1"}}) {
        // A new server for each check, since the first client ends the listening. Both use the
        // same settings, so the pinned file matches each time.
        Server again(settings);
        // Without -verify_return_error, s_client reports a failed verification and carries on, and
        // the server would still see an established connection.
        OpensslProcess client(clientArguments(
            again, QStringList{"-CAfile", pinned, "-verify_return_error"} + check));
        // Also ends when the client has quit, so a refused certificate fails at once with
        // openssl's own error text instead of using up the full time.
        ASSERT_TRUE(waitUntil([&] { return again.established() || !client.running(); }, 20000));
        EXPECT_TRUE(again.established()) << client.errors().toStdString();
    }
}

TEST_F(TlsServerTest, TheServersOwnCertificateIsUsedAndARequestedClientCertificateIsOptional) {
    TlsSettings settings;
    settings.enabled = true;
    settings.certificateChain = QSslCertificate::fromPath(files.serverCertificate);
    QFile key(files.serverKey);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // QSslKey has to be told the algorithm; were the key file not an EC key, the result would be a
    // null key.
    settings.privateKey = QSslKey(key.readAll(), QSsl::Ec);
    settings.clientCertificates = ClientCertificates::Requested;
    Server server(settings);
    // The label starts with a capital C here, and the comparison is case-sensitive, so the line
    // "Session certificate SHA-256" of the other mode cannot satisfy it.
    EXPECT_TRUE(server.report().contains(QStringLiteral("Certificate SHA-256: ")
                                         + sha256Fingerprint(settings.certificateChain[0])));
    OpensslProcess client(clientArguments(
        server, {"-CAfile", files.caCertificate, "-verify_return_error", "-verify_hostname", "localhost"}));
    ASSERT_TRUE(waitUntil([&] { return server.established() || !client.running(); }, 20000));
    ASSERT_TRUE(server.established()) << client.errors().toStdString();
    EXPECT_TRUE(server.report().contains(QStringLiteral("Peer certificate: none")));
}

TEST_F(TlsServerTest, ARequiredClientCertificateIsShownOrItsAbsenceFails) {
    TlsSettings settings = withSessionCertificate();
    settings.clientCertificates = ClientCertificates::Required;
    settings.clientCaFile = files.caCertificate;
    settings.clientCaCertificates = QSslCertificate::fromPath(files.caCertificate);
    {
        // The inner block ends the first client and its server before the second half, which
        // starts afresh with the same settings.
        Server server(settings);
        OpensslProcess client(clientArguments(
            server, {"-cert", files.clientCertificate, "-key", files.clientKey}));
        ASSERT_TRUE(waitUntil([&] { return server.established(); }, 20000)) << server.events.join(u'\n').toStdString();
        EXPECT_TRUE(server.report().contains(QStringLiteral("Certificate 1 subject: Test Client")));
        EXPECT_TRUE(server.report().contains(QStringLiteral("Certificate 1 issuer: Test CA")));
    }
    Server server(settings);
    OpensslProcess client(clientArguments(server, {}));
    // Under TLS 1.3 a client can finish its side of the handshake before the server refuses the
    // missing certificate. The server's close and its last event are what tell the outcome.
    ASSERT_TRUE(waitUntil([&] { return server.closed; }, 20000));
    EXPECT_EQ(server.socket.state(), SocketControl::Error);
    ASSERT_FALSE(server.events.isEmpty());
    EXPECT_TRUE(server.events.last().startsWith(QStringLiteral("TLS: "))) << server.events.last().toStdString();
}

TEST_F(TlsServerTest, APlainClientOnTheTlsPortIsSaidSoAndItsBytesShow) {
    Server server(withSessionCertificate());
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, server.socket.localPort());
    ASSERT_TRUE(waitUntil([&] { return server.accepted; }));
    plain.write("GET / HTTP/1.0\r\n\r\n");
    // The request is 18 bytes: 14 for "GET / HTTP/1.0" and 4 for the two line ends. The bytes read
    // to recognise a plain client must still be delivered, so the whole text is compared.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() >= 18; }));
    EXPECT_EQ(server.received, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(server.events.size(), 1);
    EXPECT_TRUE(server.events[0].startsWith(
        QStringLiteral("A plain client on a TLS port: no TLS handshake; its first bytes: 47 45 54 20")))
        << server.events[0].toStdString();
    // The connection stays usable as a plain one: the answer has to reach the client unencrypted.
    server.socket.sendData("HTTP/1.0 400\r\n");
    EXPECT_TRUE(waitUntil([&] { return plain.readAll() == "HTTP/1.0 400\r\n"; }));
}

TEST_F(TlsServerTest, AClientThatSendsNothingEndsWhenTheHandshakeTimeIsUp) {
    Server server(withSessionCertificate());
    // Set after listen() but before the client connects, so it applies to this handshake. The 300
    // ms appear as "0.3 seconds" in the message.
    server.socket.setTlsHandshakeTimeout(300ms);
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server.socket.localPort());
    ASSERT_TRUE(waitUntil([&] { return server.closed; }));
    // value(0) gives an empty string when there is no event, so the check fails cleanly instead of
    // reading outside the list.
    EXPECT_EQ(server.events.value(0),
              QStringLiteral("TLS: the client sent no TLS handshake within 0.3 seconds."));
}

TEST_F(TlsServerTest, AClientHelloOnAPlainPortIsSaidSoAndItsBytesShow) {
    TlsSettings plainSettings;
    Server server(plainSettings);
    OpensslProcess client(clientArguments(server, {"-servername", "quay.test"}));
    // More than five bytes means the record header, one byte of type, two of version and two of
    // length, has arrived with some of the hello behind it.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() > 5; }, 20000));
    EXPECT_EQ(server.received.substr(0, 2), "\x16\x03");
    ASSERT_FALSE(server.events.isEmpty());
    EXPECT_TRUE(server.events[0].startsWith(QStringLiteral(
        "A TLS ClientHello on a plain port: the client began a TLS handshake; its first bytes: 16 03 01")))
        << server.events[0].toStdString();
}

} // namespace
} // namespace quay
