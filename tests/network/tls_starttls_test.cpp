// SPDX-License-Identifier: MIT
// STARTTLS: the handshake begun on a live plain connection, both ways.
#include "network/socket_control.h"

#include "core/failure.h"
#include "network/tls_session_certificate.h"
#include "support/tls_tools.h"
#include "support/wait.h"

#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>

namespace quay {
namespace {

using test::waitUntil;

// A mail server in miniature: greets, and on "STARTTLS" says go ahead and begins TLS as the
// server, with a session certificate.
class StartTlsServer : public QTcpServer {
public:
    SessionCertificate identity = makeSessionCertificate(localHostNames());
    // Null until a client connects. The server object is its parent and deletes it; a further
    // connection would replace the pointer.
    QSslSocket *socket = nullptr;
    QByteArray received;
    bool encrypted = false;

protected:
    // Overridden because QTcpServer would wrap the descriptor in a plain QTcpSocket, which cannot
    // turn to TLS later. The certificate and key are set now, well before the client asks for
    // them.
    void incomingConnection(qintptr descriptor) override {
        socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(identity.certificate);
        socket->setPrivateKey(identity.key);
        connect(socket, &QSslSocket::encrypted, this, [this] { encrypted = true; });
        connect(socket, &QSslSocket::readyRead, this, [this] {
            received += socket->readAll();
            // Looks at the end of all bytes so far, so a command split over two reads is still
            // found. Once encrypted is set, the same words would be ordinary data.
            if (!encrypted && received.endsWith("STARTTLS\r\n")) {
                socket->write("220 go ahead\r\n");
                // The go-ahead has to leave as plain text, so it is pushed out before the socket
                // changes to TLS.
                socket->flush();
                socket->startServerEncryption();
            }
        });
        socket->write("220 mail ready\r\n");
    }
};

TEST(StartTlsTest, QuaydialUpgradesALivePlainConnectionAtThatByte) {
    StartTlsServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    SocketControl client;
    TlsSettings settings; // Use TLS off: the connection starts plain
    settings.caFile = QStringLiteral("session");
    // The server's certificate is itself handed over as the trusted one, as no outside authority
    // has signed it.
    settings.caCertificates = {server.identity.certificate};
    client.setTls(settings);
    std::string received;
    // The control raises connected twice on this path: once for the plain connection and again
    // when TLS is up. The wait for 2 below rests on that.
    int connections = 0;
    QStringList events;
    QObject::connect(&client, &SocketControl::dataArrival, [&] { received += client.getData(); });
    QObject::connect(&client, &SocketControl::connected, [&] { ++connections; });
    QObject::connect(&client, &SocketControl::tlsEvent, [&](const QString &text) { events << text; });
    client.connectToHost(QStringLiteral("localhost"), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return received == "220 mail ready\r\n"; }));
    EXPECT_FALSE(client.speaksTls());

    client.sendData("STARTTLS\r\n");
    // The go-ahead must be read completely before TLS begins. A hello sent earlier would reach a
    // server still reading plain lines, and the rest of its reply would be taken for TLS records.
    ASSERT_TRUE(waitUntil([&] { return received == "220 mail ready\r\n220 go ahead\r\n"; }));
    client.startTlsNow();
    ASSERT_TRUE(waitUntil([&] { return connections == 2; }, 20000)) << events.join(u'\n').toStdString();
    EXPECT_TRUE(server.encrypted);
    EXPECT_TRUE(events.value(0).startsWith(QStringLiteral("TLS established: TLSv1.3")));
    client.sendData("MAIL FROM:<a@b>\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.received.endsWith("MAIL FROM:<a@b>\r\n"); }));
    // An exact comparison: nothing of the handshake may turn up among the data, and the command
    // sent after it follows the plain one directly.
    EXPECT_EQ(server.received, "STARTTLS\r\nMAIL FROM:<a@b>\r\n");
    // The connection is already encrypted, so a second start is refused with an exception.
    EXPECT_THROW(client.startTlsNow(), Failure);
}

TEST(StartTlsTest, QuaystandAnswersOpensslsSmtpStartTlsByHand) {
    SocketControl server;
    TlsSettings settings;
    const SessionCertificate identity = makeSessionCertificate(localHostNames());
    // The certificate and key are supplied although the connection starts plain, because
    // startTlsNow() will need them as the server side.
    settings.sessionCertificate = identity.certificate;
    settings.sessionKey = identity.key;
    server.setTls(settings);
    server.setListenAddress(QHostAddress::LocalHost);
    server.setLocalPort(0);
    std::string received;
    QStringList events;
    QObject::connect(&server, &SocketControl::connectionRequest, [&](qintptr id) {
        server.close();
        server.accept(id);
        // In SMTP the server speaks first, and openssl waits for this greeting before it sends its
        // EHLO.
        server.sendData("220 quay ESMTP\r\n");
    });
    QObject::connect(&server, &SocketControl::dataArrival, [&] { received += server.getData(); });
    QObject::connect(&server, &SocketControl::tlsEvent, [&](const QString &text) { events << text; });
    server.listen();

    test::OpensslProcess client({"s_client", "-quiet", "-starttls", "smtp", "-connect",
                                 QStringLiteral("127.0.0.1:%1").arg(server.localPort())});
    // While nothing has arrived, find() gives npos and the && stops there, so back() is never
    // called on an empty string.
    ASSERT_TRUE(waitUntil([&] { return received.find("EHLO") == 0 && received.back() == '\n'; }, 20000));
    server.sendData("250-quay\r\n250 STARTTLS\r\n");
    ASSERT_TRUE(waitUntil([&] { return received.find("STARTTLS\r\n") != std::string::npos; }));
    // Comes before the go-ahead so that the control already expects the hello when the client
    // answers. The server side waits for the client to begin, which is why the next line can still
    // go out.
    server.startTlsNow();
    server.sendData("220 go ahead\r\n"); // still plain: the client's hello comes after it
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 20000));
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("TLS established: TLSv1.3"))) << events[0].toStdString();
    // Keeps the plain dialogue as it stood. The later comparison with this text plus "DATA\n"
    // shows that no handshake bytes were delivered as data.
    const std::string plain = received;
    client.write("DATA\n");
    ASSERT_TRUE(waitUntil([&] { return received == plain + "DATA\n"; }));
    server.sendData("354 go on\r\n");
    // Compares just the end, so anything openssl printed earlier in the dialogue does not matter.
    EXPECT_TRUE(waitUntil([&] { return client.output().endsWith("354 go on\r\n"); }));
}

} // namespace
} // namespace quay
