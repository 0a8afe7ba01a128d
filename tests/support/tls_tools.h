// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace quay::test {

// Certificates made with the openssl program in a folder of the test's own: a CA; a server
// certificate for localhost and 127.0.0.1, an expired one and one for another name, all three
// signed by the CA; a self-signed one for localhost; a client certificate signed by the CA,
// with its key also kept under the pass phrase "secret"; a server certificate for
// "other.test", for SNI. Each name is the path of a PEM file. Throws std::runtime_error when
// openssl fails.
struct TlsFiles {
    QString caCertificate;
    QString serverCertificate, serverKey;
    QString expiredCertificate, expiredKey;
    QString wrongNameCertificate, wrongNameKey;
    QString selfSignedCertificate, selfSignedKey;
    QString clientCertificate, clientKey, clientKeyWithPassPhrase;
    QString otherCertificate, otherKey;
};
TlsFiles makeTlsFiles(const QString &folder);

// An openssl program (s_server or s_client) running for a test: its output is gathered as it
// comes, its input is written as asked, and it is killed when the object goes.
class OpensslProcess {
public:
    explicit OpensslProcess(const QStringList &arguments);
    ~OpensslProcess();
    OpensslProcess(const OpensslProcess &) = delete;
    OpensslProcess &operator=(const OpensslProcess &) = delete;

    void write(const QByteArray &bytes);
    QByteArray output(); // what it wrote to stdout so far
    QByteArray errors(); // and to stderr
    bool running() const;
    qint64 pid() const;

private:
    std::unique_ptr<QProcess> process_;
    QByteArray gathered_;
    QByteArray gatheredErrors_;
};

// "openssl s_server -quiet -accept 127.0.0.1:PORT" with these further arguments, on a free port:
// port 0 cannot be given to it, so a port the system handed out is tried, and another if that
// was taken meanwhile. Waits until it listens.
struct TlsServer {
    std::unique_ptr<OpensslProcess> process;
    quint16 port = 0;
};
TlsServer startTlsServer(const QStringList &arguments);

} // namespace quay::test
