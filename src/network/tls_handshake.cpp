// SPDX-License-Identifier: MIT
#include "network/tls_handshake.h"

#include <QSocketNotifier>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay {

namespace {

// Drives one socket through its TLS handshake and turns the outcome into signals and readable
// text. A client peeks at the server's first bytes through a duplicate descriptor while the socket
// encrypts; a server peeks at the client's bytes first, then either starts encryption or reports a
// plain client. The socket's signals and two timers all act on stage_, which moves forward only
// and decides which of them still count. Success ends in finishSettling and failure in fail, and
// both ignore a second call. The text methods read the live socket together with the errors, alert
// and first bytes gathered on the way.
constexpr std::size_t kFirstBytesShown = 16;
// A ClientHello fits one record of at most 16 KiB; the server waits for all of it.
constexpr std::size_t kLargestRecord = 5 + 16384 + 256;

// 1500 ms reads as "1.5" and 10000 ms as "10".
QString seconds(std::chrono::milliseconds time) {
    return QString::number(static_cast<double>(time.count()) / 1000.0);
}

// The bytes as hex, and as text where they read as text ("220 ready").
QString shownBytes(const std::string &bytes) {
    // hexBytes gets the whole string, so it can mark a cut with "..."; the text half just ends
    // after 16 characters.
    const std::string head = bytes.substr(0, kFirstBytesShown);
    QString text = QString::fromStdString(hexBytes(bytes, kFirstBytesShown));
    QString printable;
    for (const char c : head)
        printable += (c >= 0x20 && c < 0x7f) ? QChar(QLatin1Char(c)) : QChar(u'.');
    return QStringLiteral("%1 (\"%2\")").arg(text, printable);
}

QString joined(const QStringList &parts) { return parts.join(QStringLiteral(", ")); }

QStringList certificateLines(const QSslCertificate &certificate, int number) {
    QStringList names;
    // The map is walked by iterator because the key, the kind of name, is needed as well as the
    // value.
    const auto alternates = certificate.subjectAlternativeNames();
    for (auto it = alternates.cbegin(); it != alternates.cend(); ++it)
        names << (it.key() == QSsl::IpAddressEntry ? QStringLiteral("IP:") : QStringLiteral("DNS:"))
                     + it.value();
    const QString prefix = QStringLiteral("Certificate %1 ").arg(number);
    return {prefix + QStringLiteral("subject: ") + certificate.subjectDisplayName(),
            prefix + QStringLiteral("issuer: ") + certificate.issuerDisplayName(),
            prefix + QStringLiteral("valid: %1 to %2")
                         .arg(certificate.effectiveDate().toUTC().toString(Qt::ISODate),
                              certificate.expiryDate().toUTC().toString(Qt::ISODate)),
            prefix + QStringLiteral("SAN: ") + (names.isEmpty() ? QStringLiteral("none") : joined(names)),
            prefix + QStringLiteral("SHA-256: ") + sha256Fingerprint(certificate)};
}

} // namespace

// The socket is held by reference and must outlive the handshake's work, while the settings are
// this object's own copy. Watching begins here and not in start(), because the notifier has to
// exist before the socket's own.
TlsHandshake::TlsHandshake(QSslSocket &socket, qintptr descriptor, const TlsSettings &settings,
                           TlsRole role, const QString &verifyName,
                           std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), socket_(socket), settings_(settings), role_(role),
      verifyName_(verifyName), timeout_(timeout) {
    if (role_ == TlsRole::Client)
        watchServerBytes(descriptor);
}

TlsHandshake::~TlsHandshake() { stopWatchingServerBytes(); }

void TlsHandshake::start() {
    // The timer comes first because inspectFirstBytes, called at the end of start(), may stop it
    // straight away. It is one limit for the wait for first bytes and the handshake together.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TlsHandshake::onTimeout);
    timer_->start(timeout_);
    // Measures how long the handshake took, from which onEncrypted works out its settling time.
    clock_.start();
    connect(&socket_, &QSslSocket::encrypted, this, &TlsHandshake::onEncrypted);
    connect(&socket_, &QSslSocket::sslErrors, this, &TlsHandshake::onSslErrors);
    connect(&socket_, &QSslSocket::alertReceived, this,
            [this](QSsl::AlertLevel level, QSsl::AlertType, const QString &description) {
                onAlert(static_cast<int>(level), description);
            });
    connect(&socket_, &QSslSocket::errorOccurred, this, &TlsHandshake::onSocketError);
    connect(&socket_, &QSslSocket::disconnected, this, &TlsHandshake::onDisconnected);
    // All signals are connected by now, so nothing the socket reports while encryption starts is
    // missed.
    if (role_ == TlsRole::Client) {
        startClient();
        return;
    }
    stage_ = Stage::AwaitingFirstBytes;
    connect(&socket_, &QSslSocket::readyRead, this, &TlsHandshake::inspectFirstBytes);
    // Bytes that arrived before the connection above will not raise readyRead again, so what is
    // already buffered is looked at now.
    inspectFirstBytes();
}

void TlsHandshake::startClient() {
    // Configuration and name must be in place before encryption starts, since the first message
    // sent is built from them.
    socket_.setSslConfiguration(tlsConfiguration(settings_, role_));
    socket_.setPeerVerifyName(verifyName_);
    socket_.startClientEncryption();
}

void TlsHandshake::inspectFirstBytes() {
    // After a plain client is found readyRead stays connected, so later data also lands here and
    // must be left alone.
    if (stage_ != Stage::AwaitingFirstBytes)
        return;
    // Peeking leaves the bytes in the socket: the TLS engine needs the same hello again, and a
    // plain client's reader needs its data from the first byte. Each call therefore starts over
    // from byte 0.
    const QByteArray seen = socket_.peek(static_cast<qint64>(kLargestRecord));
    const std::string_view bytes(seen.constData(), static_cast<std::size_t>(seen.size()));
    switch (classifyFirstBytes(bytes)) {
    case FirstBytes::TooFew:
        return;
    case FirstBytes::Other:
        firstBytes_ = std::string(bytes.substr(0, kFirstBytesShown));
        // The stage changes before the signals, so a slot that asks delivers() already gets true.
        stage_ = Stage::Plain;
        timer_->stop();
        emit news(QStringLiteral("A plain client on a TLS port: no TLS handshake; its first bytes: %1")
                       .arg(shownBytes(firstBytes_)));
        emit plainClient();
        return;
    case FirstBytes::ClientHello:
        break;
    }
    const std::optional<std::size_t> length = firstRecordLength(bytes);
    // With a record length of 517, 300 bytes wait for the next readyRead and 517 go on. A header
    // that claims more than kLargestRecord (16645) would never be satisfied by the peek, so the
    // wait ends at that size too.
    if (!length || (bytes.size() < *length && bytes.size() < kLargestRecord))
        return; // the rest of the hello is on its way
    // The offer only feeds report(). When it cannot be parsed the handshake starts all the same,
    // and the TLS library judges the hello.
    offer_ = parseClientHello(bytes.substr(0, *length));
    startServer();
}

void TlsHandshake::startServer() {
    // From here on readyRead announces decrypted data, which is not to be examined as first bytes.
    disconnect(&socket_, &QSslSocket::readyRead, this, &TlsHandshake::inspectFirstBytes);
    stage_ = Stage::Handshaking;
    socket_.setSslConfiguration(tlsConfiguration(settings_, role_));
    socket_.startServerEncryption();
}

void TlsHandshake::onEncrypted() {
    stopWatchingServerBytes();
    // A TLS 1.3 client finishes before the server has looked at its certificate; the server's
    // answer (a session ticket, data, or an alert) comes after. Until then the client waits,
    // for twice the handshake's time at least, so that a refusal is not told as a session.
    if (role_ == TlsRole::Client && socket_.sessionProtocol() == QSsl::TlsV1_3) {
        // Settling still counts as unfinished: an alert, an error or a disconnect in this stage
        // becomes a failure, not a lost session.
        stage_ = Stage::Settling;
        connect(&socket_, &QSslSocket::newSessionTicketReceived, this, &TlsHandshake::finishSettling);
        connect(&socket_, &QSslSocket::readyRead, this, &TlsHandshake::finishSettling);
        settleTimer_ = new QTimer(this);
        settleTimer_->setSingleShot(true);
        connect(settleTimer_, &QTimer::timeout, this, &TlsHandshake::finishSettling);
        // A handshake of 400 ms settles for 800 ms; one of 40 ms gets the minimum of 250 ms.
        settleTimer_->start(std::max<qint64>(250, 2 * clock_.elapsed()));
        return;
    }
    finishSettling();
}

void TlsHandshake::finishSettling() {
    // A ticket, data and the settle timer can each lead here, and the first one wins. The test
    // also keeps a handshake that has failed from being declared established afterwards.
    if (stage_ != Stage::Handshaking && stage_ != Stage::Settling)
        return;
    stage_ = Stage::Established;
    timer_->stop();
    if (settleTimer_)
        settleTimer_->stop();
    emit news(establishedText());
    emit established();
}

void TlsHandshake::onSslErrors(const QList<QSslError> &errors) {
    // Kept before they are ignored, so establishedText and report can still name them.
    errors_ = errors;
    // Ignoring works only while the socket is emitting sslErrors, so this slot must run directly
    // and not through a queued connection.
    if (settings_.connectEvenIfUnverified && role_ == TlsRole::Client)
        socket_.ignoreSslErrors(errors);
    // Otherwise the socket ends the handshake, and onSocketError says why.
}

void TlsHandshake::onAlert(int level, const QString &description) {
    // Stored first because the reason built below quotes it. A warning is only remembered, and
    // once bytes flow even a fatal alert no longer turns the stage to Failed.
    alert_ = description;
    if (level == static_cast<int>(QSsl::AlertLevel::Fatal) && !delivers())
        fail(reasonOfHandshakeError());
}

void TlsHandshake::onSocketError() {
    // Errors before the first bytes are judged are left to onDisconnected or the timer, and errors
    // after the handshake are not this class's to report.
    if (stage_ == Stage::Handshaking || stage_ == Stage::Settling)
        fail(reasonOfHandshakeError());
}

void TlsHandshake::onDisconnected() {
    // Also covers a client that leaves before its hello is complete. When an error has been
    // handled already, the stage is Failed and nothing happens.
    if (stage_ == Stage::Handshaking || stage_ == Stage::Settling || stage_ == Stage::AwaitingFirstBytes)
        fail(reasonOfHandshakeError());
}

void TlsHandshake::onTimeout() {
    // The timer is stopped on reaching Plain, Established or Failed, so just the waiting stages
    // need a text. A hello that arrived in part still counts as awaiting first bytes.
    const QString what = stage_ == Stage::AwaitingFirstBytes
                             ? QStringLiteral("the client sent no TLS handshake within %1 seconds")
                             : QStringLiteral("the handshake did not finish within %1 seconds");
    fail(QStringLiteral("TLS: ") + what.arg(seconds(timeout_)) + u'.');
}

QString TlsHandshake::reasonOfHandshakeError() const {
    const QString peer = role_ == TlsRole::Client ? QStringLiteral("server") : QStringLiteral("client");
    QStringList parts;
    // Errors the user chose to ignore cannot have ended the handshake, so they are not given as
    // its reason.
    if (!errors_.isEmpty() && !(settings_.connectEvenIfUnverified && role_ == TlsRole::Client)) {
        QStringList named;
        for (const QSslError &error : errors_)
            named << error.errorString();
        parts << QStringLiteral("the certificate does not verify: ") + named.join(QStringLiteral("; "));
    }
    if (!alert_.isEmpty())
        parts << QStringLiteral("the %1 sent the alert \"%2\"").arg(peer, alert_);
    if (!firstBytes_.empty() && classifyFirstBytes(firstBytes_) == FirstBytes::Other)
        parts << QStringLiteral("the %1 did not answer in TLS; its first bytes: %2")
                     .arg(peer, shownBytes(firstBytes_));
    // The socket's own error is used only when nothing more telling was seen. UnknownSocketError
    // is what a socket holds when no error was set, so a bare disconnect is told as a close by the
    // peer.
    if (parts.isEmpty()) {
        const bool closed = socket_.error() == QAbstractSocket::RemoteHostClosedError
                            || socket_.error() == QAbstractSocket::UnknownSocketError;
        parts << (closed ? QStringLiteral("the %1 closed the connection during the handshake").arg(peer)
                         : socket_.errorString());
    }
    return QStringLiteral("TLS: ") + parts.join(QStringLiteral("; ")) + u'.';
}

void TlsHandshake::fail(const QString &reason) {
    // One breakdown often arrives as alert, error and disconnect in turn; the first reason is kept
    // and told once.
    if (stage_ == Stage::Failed)
        return;
    // Stage and reason are set at once, so hasFailed() and failure() answer correctly before the
    // queued signals go out.
    stage_ = Stage::Failed;
    failure_ = reason;
    if (timer_)
        timer_->stop();
    if (settleTimer_)
        settleTimer_->stop();
    stopWatchingServerBytes();
    // Told once the socket's own call has returned: this may run inside OpenSSL's callback, and
    // the socket must not be ended under it.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            emit news(reason);
            emit failed(reason);
        },
        Qt::QueuedConnection);
}

void TlsHandshake::watchServerBytes(qintptr descriptor) {
    // The duplicate refers to the same connection, so it sees the same incoming bytes, yet it can
    // be closed without closing the socket's descriptor. If it cannot be made, the handshake goes
    // on without the server's first bytes in its failure text.
    peekDescriptor_ = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
    if (peekDescriptor_ == -1)
        return;
    // Registered before the socket's own notifier, so it runs first and peeks before Qt reads.
    peekNotifier_ = new QSocketNotifier(peekDescriptor_, QSocketNotifier::Read, this);
    connect(peekNotifier_, &QSocketNotifier::activated, this, &TlsHandshake::peekServerBytes);
}

void TlsHandshake::peekServerBytes() {
    char bytes[kFirstBytesShown];
    // MSG_PEEK leaves the bytes for the socket to read, and MSG_DONTWAIT keeps the event loop from
    // blocking when they are already gone.
    const ssize_t got = ::recv(peekDescriptor_, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    // The sign is tested before the cast, since -1 would become a huge size. A longer peek
    // replaces the shorter one and is not appended to it.
    if (got > 0 && static_cast<std::size_t>(got) > firstBytes_.size())
        firstBytes_.assign(bytes, static_cast<std::size_t>(got));
    // Enough seen, or the end: the socket reads on alone.
    if (got <= 0 || firstBytes_.size() >= kFirstBytesShown
        || classifyFirstBytes(firstBytes_) == FirstBytes::ClientHello)
        stopWatchingServerBytes();
}

void TlsHandshake::stopWatchingServerBytes() {
    // Safe to repeat: the null pointer and -1 mark what is already released. The notifier is
    // disabled before its descriptor closes, so the event loop does not poll a closed one, and
    // deleted later because this may run inside its own activated signal.
    if (peekNotifier_) {
        peekNotifier_->setEnabled(false);
        peekNotifier_->deleteLater();
        peekNotifier_ = nullptr;
    }
    if (peekDescriptor_ != -1) {
        ::close(peekDescriptor_);
        peekDescriptor_ = -1;
    }
}

QString TlsHandshake::establishedText() const {
    const QByteArray alpn = socket_.sslConfiguration().nextNegotiatedProtocol();
    QString text = QStringLiteral("TLS established: %1, %2")
                       .arg(protocolName(socket_.sessionProtocol()), socket_.sessionCipher().name());
    if (!alpn.isEmpty())
        text += QStringLiteral(", ALPN ") + QString::fromUtf8(alpn);
    // Errors that did not prevent the session were ignored ones, so the text says so.
    if (!errors_.isEmpty()) {
        QStringList named;
        for (const QSslError &error : errors_)
            named << error.errorString();
        text += QStringLiteral("; certificate errors ignored: ") + named.join(QStringLiteral("; "));
    }
    return text;
}

QString TlsHandshake::captureComment() const {
    if (stage_ != Stage::Established)
        return {};
    // A server that got no certificate from its client has a null one here, written as "none".
    const QSslCertificate peer = socket_.peerCertificate();
    return QStringLiteral("TLS %1, %2, peer certificate SHA-256 %3")
        .arg(protocolName(socket_.sessionProtocol()), socket_.sessionCipher().name(),
             peer.isNull() ? QStringLiteral("none") : sha256Fingerprint(peer));
}

QStringList TlsHandshake::report() const {
    QStringList lines;
    // The stages without an outcome return their single line; Failed and Established go on to the
    // details below, so a failure also shows what was offered and which certificates were seen.
    switch (stage_) {
    case Stage::AwaitingFirstBytes:
        return {QStringLiteral("TLS: waiting for the client's handshake")};
    case Stage::Handshaking:
    case Stage::Settling:
        return {QStringLiteral("TLS: handshake under way")};
    case Stage::Plain:
        return {QStringLiteral("TLS: a plain client, no handshake; its first bytes: ")
                + shownBytes(firstBytes_)};
    case Stage::Failed:
        lines << failure_; // "TLS: ..." with the reason
        break;
    case Stage::Established: {
        const QSslCipher cipher = socket_.sessionCipher();
        const QByteArray alpn = socket_.sslConfiguration().nextNegotiatedProtocol();
        lines << QStringLiteral("Protocol: ") + protocolName(socket_.sessionProtocol())
              << QStringLiteral("Cipher: %1, %2 bits (of %3)")
                     .arg(cipher.name())
                     .arg(cipher.usedBits())
                     .arg(cipher.supportedBits())
              << QStringLiteral("ALPN: ")
                     + (alpn.isEmpty() ? QStringLiteral("none") : QString::fromUtf8(alpn));
        break;
    }
    }
    // Each side tells what the client offered: a client from its own settings, a server from the
    // hello it read. With no parsed hello those lines are left out.
    if (role_ == TlsRole::Client) {
        lines << QStringLiteral("SNI sent: ") + verifyName_
              << QStringLiteral("ALPN offered: ") + alpnText(settings_.alpn);
    } else if (offer_) {
        QStringList offered;
        for (const std::string &protocol : offer_->alpn)
            offered << QString::fromStdString(protocol);
        lines << QStringLiteral("SNI of the client: ")
                     + (offer_->serverName.empty() ? QStringLiteral("none")
                                                   : QString::fromStdString(offer_->serverName))
              << QStringLiteral("ALPN offered by the client: ")
                     + (offered.isEmpty() ? QStringLiteral("none") : joined(offered));
    }
    const QList<QSslCertificate> chain = socket_.peerCertificateChain();
    // The chain begins with the peer's own certificate, which becomes Certificate 1.
    for (qsizetype i = 0; i < chain.size(); ++i)
        lines << certificateLines(chain[i], static_cast<int>(i + 1));
    // Said only of an established session; a failed handshake may have ended before certificates
    // were exchanged.
    if (chain.isEmpty() && stage_ == Stage::Established)
        lines << QStringLiteral("Peer certificate: none");
    for (const QSslError &error : errors_)
        lines << (settings_.connectEvenIfUnverified ? QStringLiteral("Ignored error: ")
                                                    : QStringLiteral("Error: "))
                     + error.errorString();
    return lines;
}

} // namespace quay
