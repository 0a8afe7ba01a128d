// SPDX-License-Identifier: MIT
#pragma once

#include "network/tls_client_hello.h"
#include "network/tls_settings.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

class QSocketNotifier;
class QSslSocket;
class QTimer;

namespace quay {

// One connection's TLS handshake, watched from start to end so that what happened is told
// truthfully: a handshake that does not finish in time, every certificate error (ignored only
// when the user chose so, and kept), the peer's alert, and a TLS 1.3 server that turns down the
// client's certificate after the client thought it was done. A server first looks at the
// client's first bytes: a ClientHello starts the handshake, anything else is a plain client,
// whose bytes then flow unencrypted.
class TlsHandshake : public QObject {
    Q_OBJECT

public:
    enum class Stage { AwaitingFirstBytes, Handshaking, Settling, Established, Plain, Failed };

    // verifyName: the name sent for SNI and checked (client only). Made before the socket takes
    // the descriptor, so that a client sees the server's first bytes before the socket reads
    // them: a server that answers in plain text is shown with what it said.
    TlsHandshake(QSslSocket &socket, qintptr descriptor, const TlsSettings &settings,
                 TlsRole role, const QString &verifyName, std::chrono::milliseconds timeout,
                 QObject *parent = nullptr);
    ~TlsHandshake() override;

    void start();

    Stage stage() const { return stage_; }
    // Application bytes flow: the session is established, or the client turned out plain.
    bool delivers() const { return stage_ == Stage::Established || stage_ == Stage::Plain; }
    bool hasFailed() const { return stage_ == Stage::Failed; }
    QString failure() const { return failure_; }
    // The session's facts for Socket Information, a line each ("Protocol: TLSv1.3" ...).
    QStringList report() const;
    // "TLS established: TLSv1.3, TLS_AES_256_GCM_SHA384, ALPN h2".
    QString establishedText() const;
    // "TLS TLSv1.3, TLS_AES_256_GCM_SHA384, peer certificate SHA-256 AB:..."; the keys are not
    // to be had through Qt, so this is all a capture can say. Empty unless established.
    QString captureComment() const;

signals:
    void established();
    void plainClient();
    void failed(const QString &reason);
    // A line for the connection's record: established, a plain client, a failure.
    void news(const QString &text);

private:
    void startClient();
    void inspectFirstBytes();
    void startServer();
    void onEncrypted();
    void onSslErrors(const QList<QSslError> &errors);
    void onAlert(int level, const QString &description);
    void onSocketError();
    void onTimeout();
    void watchServerBytes(qintptr descriptor);
    void stopWatchingServerBytes();
    void onDisconnected();
    void finishSettling();
    void peekServerBytes();
    void fail(const QString &reason);
    QString reasonOfHandshakeError() const;

    QSslSocket &socket_;
    const TlsSettings settings_;
    const TlsRole role_;
    const QString verifyName_;
    const std::chrono::milliseconds timeout_;
    Stage stage_ = Stage::Handshaking;
    QTimer *timer_ = nullptr;
    QTimer *settleTimer_ = nullptr;
    QElapsedTimer clock_;
    QList<QSslError> errors_;     // every verification error, also those ignored
    QString alert_;               // the peer's last alert
    QString failure_;
    std::optional<ClientHelloOffer> offer_; // server: what the client's hello offered
    std::string firstBytes_;      // the peer's first bytes, as far as seen (plain or not TLS)
    int peekDescriptor_ = -1;     // client: a second descriptor to see the server's first bytes
    QSocketNotifier *peekNotifier_ = nullptr;
};

} // namespace quay
