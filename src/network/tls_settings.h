// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QSsl>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace quay {

// Which end of the handshake this program plays.
enum class TlsRole { Client, Server };

// What the server asks of a client's certificate.
enum class ClientCertificates { NotAsked, Requested, Required };

// The TLS choices of TLS Settings. Certificates and keys are held as loaded, in memory: a key's
// pass phrase is asked when the key is loaded and is never kept.
struct TlsSettings {
    bool enabled = false;
    // Client: the name sent for SNI and checked against the certificate; empty means the host typed.
    QString serverName;
    QList<QByteArray> alpn; // protocols offered (client) or accepted (server), in order
    QString caFile;         // empty: the system's certificate authorities
    QList<QSslCertificate> caCertificates; // read from caFile
    QSsl::SslProtocol lowestProtocol = QSsl::TlsV1_2OrLater;
    bool connectEvenIfUnverified = false; // client only
    // Our own certificate and key: the client's certificate, or the server's; a server with
    // none uses the session certificate.
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
    QString certificateFile; // where they came from, to show
    QString keyFile;
    ClientCertificates clientCertificates = ClientCertificates::NotAsked; // server only
    QList<QSslCertificate> clientCaCertificates; // server: who may sign a client's certificate
    QString clientCaFile;
    // Server: made for this run when there is no certificate of its own; memory only.
    QSslCertificate sessionCertificate;
    QSslKey sessionKey;
};

// The handshake's configuration for this end.
QSslConfiguration tlsConfiguration(const TlsSettings &settings, TlsRole role);

// The ALPN list as typed: names separated by commas, spaces around them dropped, empty ones too.
QList<QByteArray> alpnFromText(const QString &text);
QString alpnText(const QList<QByteArray> &protocols);

// The SHA-256 fingerprint as pairs of hex digits joined by colons.
QString sha256Fingerprint(const QSslCertificate &certificate);

// The protocol's name as OpenSSL and users say it ("TLSv1.3"), or "unknown".
QString protocolName(QSsl::SslProtocol protocol);

} // namespace quay
