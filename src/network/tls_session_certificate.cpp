// SPDX-License-Identifier: MIT
#include "network/tls_session_certificate.h"

#include "core/failure.h"

#include <QHostInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace quay {

namespace {

// Qt offers no way to make a key or a certificate, so this one place speaks to OpenSSL, the
// library Qt's TLS backend runs on.
template <typename T, void (*Free)(T *)>
struct Freer {
    // The freeing function is part of the type, so these pointers need no deleter passed in, and
    // whatever is held is released when a step throws.
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
// BIO_free returns an int and so does not fit Freer's void function parameter; this wrapper drops
// the result.
void freeBio(BIO *bio) { BIO_free(bio); }
using Bio = std::unique_ptr<BIO, Freer<BIO, freeBio>>;

// Reports the oldest queued error, then empties the queue so that leftovers are not blamed on a
// later OpenSSL call in this thread.
[[noreturn]] void failOpenSsl(const char *step) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    throw Failure(std::string("Cannot make the session certificate: ") + step + ": " + text);
}

void require(bool ok, const char *step) {
    if (!ok)
        failOpenSsl(step);
}

// The value is in OpenSSL's configuration syntax. The certificate is given as both issuer and
// subject because it signs itself.
void addExtension(X509 *certificate, int id, const std::string &value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str()));
    require(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so the local extension is still freed here; -1 appends it at the
    // end.
    require(X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

QByteArray pemOf(const Bio &bio) {
    char *data = nullptr;
    // The data belongs to the BIO, so it is copied into the byte array before the BIO goes.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// Fills in every field first and signs last, because the signature covers them all and a later
// change would make it invalid.
Certificate certificateFor(EVP_PKEY *key, const QStringList &hostNames) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate");
    X509 *x = certificate.get();
    // Versions count from zero: 2 means X.509 v3, which the extensions below require.
    require(X509_set_version(x, 2) == 1, "version");
    // A random serial, so that clients that pinned an earlier session's certificate see a new one.
    BIGNUM *serial = BN_new();
    require(serial && BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x));
    BN_free(serial);
    // Offsets are in seconds from now. Starting 3600 seconds back lets a client whose clock is
    // somewhat slow accept the certificate; the end is 2592000 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    require(X509_set_pubkey(x, key) == 1, "public key");
    // This points into the certificate, so the entry added below changes it directly and nothing
    // is freed here.
    X509_NAME *name = X509_get_subject_name(x);
    const QByteArray commonName = hostNames.value(0, QStringLiteral("localhost")).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.constData()),
                               -1, -1, 0);
    // Issuer equal to subject is what makes it self-signed.
    require(X509_set_issuer_name(x, name) == 1, "issuer");
    std::string names;
    for (const QString &host : hostNames)
        names += "DNS:" + host.toStdString() + ",";
    names += "IP:127.0.0.1,IP:::1";
    addExtension(x, NID_subject_alt_name, names);
    addExtension(x, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, NID_ext_key_usage, "serverAuth");
    // Success returns the signature's size, not 1.
    require(X509_sign(x, key, EVP_sha256()) > 0, "signature");
    return certificate;
}

} // namespace

// Makes a P-256 key, has certificateFor sign a certificate with it, and carries both over to Qt as
// PEM text, written by OpenSSL into memory and parsed again by Qt's classes.
SessionCertificate makeSessionCertificate(const QStringList &hostNames) {
    const Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    const Certificate certificate = certificateFor(key.get(), hostNames);

    const Bio certificatePem(BIO_new(BIO_s_mem()));
    const Bio keyPem(BIO_new(BIO_s_secmem())); // cleared when freed
    require(certificatePem && keyPem, "memory");
    require(PEM_write_bio_X509(certificatePem.get(), certificate.get()) == 1, "certificate text");
    // Without a cipher the key is written unencrypted, so QSslKey needs no passphrase to read it.
    require(PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
            "key text");
    QByteArray keyText = pemOf(keyPem);
    SessionCertificate made{QSslCertificate(pemOf(certificatePem), QSsl::Pem),
                            QSslKey(keyText, QSsl::Ec, QSsl::Pem)};
    keyText.fill('\0'); // the key's text lived only to be read back
    // Qt's constructors do not throw on text they cannot read but leave a null object, so both are
    // tested.
    if (made.certificate.isNull() || made.key.isNull())
        throw Failure("Cannot make the session certificate: Qt could not read it back");
    return made;
}

QStringList localHostNames() {
    // localhost stays first because makeSessionCertificate takes the first name as the common
    // name.
    QStringList names{QStringLiteral("localhost")};
    const QString own = QHostInfo::localHostName();
    // A host that is itself called localhost is not listed twice.
    if (!own.isEmpty() && own != names.first())
        names << own;
    return names;
}

} // namespace quay
