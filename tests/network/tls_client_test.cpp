// SPDX-License-Identifier: MIT
// The socket control as a TLS client, against openssl s_server and plain servers that are no
// TLS servers at all.
#include "network/socket_control.h"

#include "support/tls_tools.h"
#include "support/wait.h"

#include <QDir>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quay {
namespace {

using namespace std::chrono_literals;
using test::OpensslProcess;
using test::TlsFiles;
using test::waitUntil;

// A TLS client socket control and all it told.
struct Client {
    SocketControl socket;
    QStringList events;
    std::string received;
    bool connected = false;
    bool closed = false;

    explicit Client(const TlsSettings &settings) {
        socket.setTls(settings);
        QObject::connect(&socket, &SocketControl::tlsEvent, [this](const QString &text) { events << text; });
        QObject::connect(&socket, &SocketControl::connected, [this] { connected = true; });
        QObject::connect(&socket, &SocketControl::closed, [this] { closed = true; });
        QObject::connect(&socket, &SocketControl::dataArrival, [this] { received += socket.getData(); });
    }
    // Connects and waits for the connection or its end.
    bool connectTo(const QString &host, quint16 port) {
        socket.connectToHost(host, port);
        return waitUntil([this] { return connected || closed; }, 20000);
    }
    QString report() const { return socket.tlsReport().join(u'\n'); }
};

QSslKey keyFrom(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QSslKey(file.readAll(), QSsl::Ec);
}

TlsSettings trusting(const TlsFiles &files) {
    TlsSettings settings;
    settings.enabled = true;
    settings.caFile = files.caCertificate;
    settings.caCertificates = QSslCertificate::fromPath(files.caCertificate);
    return settings;
}

class TlsClientTest : public testing::Test {
protected:
    TlsFiles files = test::makeTlsFiles(QDir::currentPath());
};

struct CertificateCase {
    const char *name;
    QString TlsFiles::*certificate;
    QString TlsFiles::*key;
    bool trustTheCa;
    // What the strict client says (every error named), and that it connects when told to anyway.
    const char *strictFailure;
};

void PrintTo(const CertificateCase &c, std::ostream *out) { *out << c.name; }

class ServerCertificateTest : public TlsClientTest,
                              public testing::WithParamInterface<CertificateCase> {};

TEST_P(ServerCertificateTest, StrictClientNamesTheErrorAndTheOtherConnectsAndKeepsIt) {
    const CertificateCase &c = GetParam();
    const test::TlsServer server = test::startTlsServer(
        {"-cert", files.*c.certificate, "-key", files.*c.key});
    TlsSettings settings = trusting(files);
    if (!c.trustTheCa) {
        settings.caFile.clear();
        settings.caCertificates.clear();
    }

    Client strict(settings);
    ASSERT_TRUE(strict.connectTo(QStringLiteral("localhost"), server.port));
    EXPECT_FALSE(strict.connected);
    EXPECT_EQ(strict.socket.state(), SocketControl::Error);
    EXPECT_TRUE(strict.socket.connectionErrorText().contains(QString::fromLatin1(c.strictFailure)))
        << strict.socket.connectionErrorText().toStdString();
    EXPECT_TRUE(strict.events.join(u'\n').contains(QString::fromLatin1(c.strictFailure)));

    settings.connectEvenIfUnverified = true;
    Client anyway(settings);
    ASSERT_TRUE(anyway.connectTo(QStringLiteral("localhost"), server.port));
    ASSERT_TRUE(anyway.connected) << anyway.socket.connectionErrorText().toStdString();
    EXPECT_EQ(anyway.socket.state(), SocketControl::Connected);
    // The errors ignored are named in the news of the session and kept for Socket Information.
    ASSERT_EQ(anyway.events.size(), 1);
    EXPECT_TRUE(anyway.events[0].contains(QStringLiteral("; certificate errors ignored: ")));
    EXPECT_TRUE(anyway.events[0].contains(QString::fromLatin1(c.strictFailure))) << anyway.events[0].toStdString();
    const QStringList ignored = anyway.socket.tlsReport().filter(QStringLiteral("Ignored error: "));
    EXPECT_FALSE(ignored.filter(QString::fromLatin1(c.strictFailure)).isEmpty())
        << anyway.report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCertificateTest,
    testing::Values(
        CertificateCase{"SelfSigned", &TlsFiles::selfSignedCertificate, &TlsFiles::selfSignedKey, true,
                        "self-signed"},
        CertificateCase{"Expired", &TlsFiles::expiredCertificate, &TlsFiles::expiredKey, true,
                        "The certificate has expired"},
        CertificateCase{"WrongName", &TlsFiles::wrongNameCertificate, &TlsFiles::wrongNameKey, true,
                        "The host name did not match any of the valid hosts for this certificate"},
        CertificateCase{"UnknownCa", &TlsFiles::serverCertificate, &TlsFiles::serverKey, false,
                        "could not be found"}),
    [](const testing::TestParamInfo<CertificateCase> &info) { return std::string(info.param.name); });

TEST_F(TlsClientTest, VerifiedSessionCarriesEveryByteValueBothWaysAndShowsItsFacts) {
    test::TlsServer server =
        test::startTlsServer({"-cert", files.serverCertificate, "-key", files.serverKey});
    Client client(trusting(files));
    ASSERT_TRUE(client.connectTo(QStringLiteral("localhost"), server.port));
    ASSERT_TRUE(client.connected) << client.socket.connectionErrorText().toStdString();

    std::string everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte.push_back(static_cast<char>(value));
    client.socket.sendData("ab" + everyByte);
    ASSERT_TRUE(waitUntil([&] { return server.process->output().size() >= 258; }));
    EXPECT_EQ(server.process->output().toStdString(), "ab" + everyByte);

    const std::string reply = "reply \x01\xff\r\n";
    server.process->write(QByteArray::fromStdString(reply));
    ASSERT_TRUE(waitUntil([&] { return client.received.size() >= reply.size(); }));
    EXPECT_EQ(client.received, reply);

    const QString report = client.report();
    EXPECT_TRUE(report.contains(QStringLiteral("Protocol: TLSv1.3"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Cipher: TLS_"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Certificate 1 subject: localhost")));
    EXPECT_TRUE(report.contains(QStringLiteral("SAN: DNS:localhost, IP:127.0.0.1")));
    EXPECT_TRUE(report.contains(QStringLiteral("SHA-256: ")));
    EXPECT_FALSE(report.contains(QStringLiteral("rror:"))) << report.toStdString();
    ASSERT_EQ(client.events.size(), 1);
    EXPECT_TRUE(client.events[0].startsWith(QStringLiteral("TLS established: TLSv1.3, TLS_")));
}

struct ProtocolCase {
    const char *option;
    QSsl::SslProtocol lowest;
    const char *expected; // the protocol taken, or the failure
    bool connects;
};

void PrintTo(const ProtocolCase &c, std::ostream *out) { *out << c.option << " " << c.expected; }

class ProtocolTest : public TlsClientTest, public testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, TheProtocolTakenIsShownOrTheLowestVersionRefusesIt) {
    const ProtocolCase &c = GetParam();
    const test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, QString::fromLatin1(c.option)});
    TlsSettings settings = trusting(files);
    settings.lowestProtocol = c.lowest;
    Client client(settings);
    ASSERT_TRUE(client.connectTo(QStringLiteral("localhost"), server.port));
    EXPECT_EQ(client.connected, c.connects) << client.socket.connectionErrorText().toStdString();
    const QString told = c.connects ? client.events.value(0) : client.socket.connectionErrorText();
    EXPECT_TRUE(told.contains(QString::fromLatin1(c.expected))) << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolTest,
                         testing::Values(ProtocolCase{"-tls1_2", QSsl::TlsV1_2OrLater, "TLSv1.2", true},
                                         ProtocolCase{"-tls1_3", QSsl::TlsV1_2OrLater, "TLSv1.3", true},
                                         ProtocolCase{"-tls1_2", QSsl::TlsV1_3OrLater, "alert", false}));

TEST_F(TlsClientTest, TheServerNameChosenIsSentAndChecked) {
    // s_server answers a hello naming other.test with that name's certificate.
    const test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, "-servername", "other.test",
         "-cert2", files.otherCertificate, "-key2", files.otherKey});
    TlsSettings settings = trusting(files);
    settings.serverName = QStringLiteral("other.test");
    Client client(settings);
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.port));
    ASSERT_TRUE(client.connected) << client.socket.connectionErrorText().toStdString();
    EXPECT_TRUE(client.report().contains(QStringLiteral("SNI sent: other.test")));
    EXPECT_TRUE(client.report().contains(QStringLiteral("Certificate 1 subject: other.test")));
}

TEST_F(TlsClientTest, AlpnOfferedAndTakenAreShown) {
    const test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, "-alpn", "h2,http/1.1"});
    TlsSettings settings = trusting(files);
    settings.alpn = alpnFromText(QStringLiteral(" x-test , h2,"));
    Client client(settings);
    ASSERT_TRUE(client.connectTo(QStringLiteral("localhost"), server.port));
    ASSERT_TRUE(client.connected) << client.socket.connectionErrorText().toStdString();
    EXPECT_TRUE(client.events.value(0).endsWith(QStringLiteral(", ALPN h2"))) << client.events.value(0).toStdString();
    EXPECT_TRUE(client.report().contains(QStringLiteral("ALPN: h2")));
    EXPECT_TRUE(client.report().contains(QStringLiteral("ALPN offered: x-test,h2")));
}

struct ClientCertificateCase {
    const char *name;
    const char *protocol;
    bool withCertificate;
};

class ClientCertificateTest : public TlsClientTest,
                              public testing::WithParamInterface<ClientCertificateCase> {};

// In TLS 1.3 the client is done before the server has looked at its certificate: a refusal
// comes after, and must still be told as a failure.
TEST_P(ClientCertificateTest, AServerThatRequiresOneGetsItOrTheRefusalIsAFailure) {
    const ClientCertificateCase &c = GetParam();
    const test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, "-Verify", "1", "-CAfile",
         files.caCertificate, QString::fromLatin1(c.protocol)});
    TlsSettings settings = trusting(files);
    if (c.withCertificate) {
        settings.certificateChain = QSslCertificate::fromPath(files.clientCertificate);
        settings.privateKey = keyFrom(files.clientKey);
    }
    Client client(settings);
    ASSERT_TRUE(client.connectTo(QStringLiteral("localhost"), server.port));
    if (c.withCertificate) {
        ASSERT_TRUE(client.connected) << client.socket.connectionErrorText().toStdString();
        client.socket.sendData("with a certificate\n");
        EXPECT_TRUE(waitUntil([&] { return server.process->output() == "with a certificate\n"; }));
        return;
    }
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(client.socket.state(), SocketControl::Error);
    EXPECT_TRUE(client.socket.connectionErrorText().contains(QStringLiteral("the server sent the alert")))
        << client.socket.connectionErrorText().toStdString();
    for (const QString &event : client.events)
        EXPECT_FALSE(event.startsWith(QStringLiteral("TLS established"))) << event.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientCertificateTest,
                         testing::Values(ClientCertificateCase{"Tls13Without", "-tls1_3", false},
                                         ClientCertificateCase{"Tls13With", "-tls1_3", true},
                                         ClientCertificateCase{"Tls12Without", "-tls1_2", false},
                                         ClientCertificateCase{"Tls12With", "-tls1_2", true}),
                         [](const testing::TestParamInfo<ClientCertificateCase> &info) {
                             return std::string(info.param.name);
                         });

// Plain servers: one that says nothing, one that greets in plain text.
struct PlainServerCase {
    const char *name;
    QByteArray greeting;
    const char *failure;
};

class PlainServerTest : public TlsClientTest, public testing::WithParamInterface<PlainServerCase> {};

TEST_P(PlainServerTest, TheHandshakeEndsWithTheReason) {
    const PlainServerCase &c = GetParam();
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        held.emplace_back(plain.nextPendingConnection());
        held.back()->write(c.greeting);
    });
    TlsSettings settings = trusting(files);
    Client client(settings);
    client.socket.setTlsHandshakeTimeout(500ms);
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), plain.serverPort()));
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(client.socket.state(), SocketControl::Error);
    EXPECT_TRUE(client.socket.connectionErrorText().contains(QString::fromLatin1(c.failure)))
        << client.socket.connectionErrorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainServerTest,
    testing::Values(PlainServerCase{"Silent", {}, "the handshake did not finish within 0.5 seconds"},
                    PlainServerCase{"Banner", "220 ready\r\n",
                                    "the server did not answer in TLS; its first bytes: 32 32 30 20 72 "
                                    "65 61 64 79 0d 0a (\"220 ready..\")"}),
    [](const testing::TestParamInfo<PlainServerCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quay
