// SPDX-License-Identifier: MIT
#include "network/tls_settings.h"

#include <QCryptographicHash>
#include <QStringList>

namespace quay {

// Turns the stored TLS choices into the QSslConfiguration for one end of a handshake, and converts
// ALPN lists, certificate digests and protocol versions to and from text. The configuration starts
// from Qt's default and is overridden step by step, so a setting left empty keeps the default and
// a later step wins over an earlier one. Nothing here keeps state or reads a file: certificates
// and keys must already be loaded in the settings.
QSslConfiguration tlsConfiguration(const TlsSettings &settings, TlsRole role) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(settings.lowestProtocol);
    if (!settings.caFile.isEmpty())
        configuration.setCaCertificates(settings.caCertificates);
    if (!settings.alpn.isEmpty())
        configuration.setAllowedNextProtocols(settings.alpn);
    // A chain of our own serves either role and comes before the session certificate; a client
    // without one gets no certificate or key here.
    if (!settings.certificateChain.isEmpty()) {
        configuration.setLocalCertificateChain(settings.certificateChain);
        configuration.setPrivateKey(settings.privateKey);
    } else if (role == TlsRole::Server) {
        configuration.setLocalCertificate(settings.sessionCertificate);
        configuration.setPrivateKey(settings.sessionKey);
    }
    if (role == TlsRole::Client) {
        // Verification errors are collected and then ignored or not by the handshake watch.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // A TLS 1.3 server that accepts the client sends a session ticket; the ticket is how
        // the client learns that its certificate was taken, so it must not be turned away.
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    } else {
        // Must come after the caFile step: for a server this list replaces that one rather than
        // adding to it.
        if (!settings.clientCaFile.isEmpty())
            configuration.setCaCertificates(settings.clientCaCertificates);
        switch (settings.clientCertificates) {
        case ClientCertificates::NotAsked:
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            break;
        // QueryPeer asks for a certificate but lets the handshake go on without a valid one;
        // VerifyPeer below does not.
        case ClientCertificates::Requested:
            configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
            break;
        case ClientCertificates::Required:
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            break;
        }
    }
    return configuration;
}

QList<QByteArray> alpnFromText(const QString &text) {
    QList<QByteArray> protocols;
    const QStringList parts = text.split(u',');
    // "h2, ,http/1.1" gives h2 and http/1.1: the blank middle part trims to nothing and is
    // skipped.
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            protocols << name.toUtf8();
    }
    return protocols;
}

QString alpnText(const QList<QByteArray> &protocols) {
    QStringList names;
    for (const QByteArray &protocol : protocols)
        names << QString::fromUtf8(protocol);
    return names.join(QStringLiteral(","));
}

QString sha256Fingerprint(const QSslCertificate &certificate) {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    // Two hex digits per byte: the 32-byte digest has 64 digits, so 32 pairs.
    for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(u':');
}

QString protocolName(QSsl::SslProtocol protocol) {
    switch (protocol) {
    case QSsl::TlsV1_2:
        return QStringLiteral("TLSv1.2");
    case QSsl::TlsV1_3:
        return QStringLiteral("TLSv1.3");
    case QSsl::DtlsV1_2:
        return QStringLiteral("DTLSv1.2");
    // Ranges such as TlsV1_2OrLater, the default lowestProtocol, end here too, since they name no
    // single version.
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace quay
