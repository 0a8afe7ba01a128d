// SPDX-License-Identifier: MIT
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

namespace quay {

struct SessionCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate and its key, made now and held in memory only, for a server that was
// given no certificate of its own: valid for these names, for 127.0.0.1 and for ::1, from an
// hour ago for thirty days. Throws Failure when OpenSSL cannot make one.
SessionCertificate makeSessionCertificate(const QStringList &hostNames);

// This machine's names that a client may use: "localhost" and the host's own name.
QStringList localHostNames();

} // namespace quay
