// SPDX-License-Identifier: MIT
#pragma once

#include "client/attempt_failure.h"
#include "mainwindow/main_window.h"

#include <QElapsedTimer>

#include <chrono>
#include <optional>

class QLabel;
class QLineEdit;

namespace quay {

class AutoReconnect;
class FailureLine;

// Quaydial's main window: connects to the host and port typed into the header band, holds one
// connection at a time and returns to idle when it ends or fails.
class ClientWindow : public MainWindow {
    Q_OBJECT

public:
    // An attempt still resolving or connecting is given this long before the watchdog abandons it.
    static constexpr qint64 kConnectTimeoutMs = 10000;
    // The program's name: caption, message-box titles, suggested save name. The product name of
    // the build shows in the About box only.
    static constexpr char kTitle[] = "Quaydial";

    explicit ClientWindow(QWidget *parent = nullptr);

    void connectToServer();
    // The socket's close event (sckConnect_Close), and where the watchdog and a failed send end
    // the attempt or the connection: back to idle, saying why when it failed.
    void connectionClosed();
    // Disconnect: the user ends the connection or the attempt.
    void disconnectByUser();
    void disableSendButtons();
    void enableSendButtons();

    // Why the latest attempt or connection failed, in words for the user; empty while it has not
    // failed. Until the next attempt it is the line in the header band, which takes the focus
    // when it comes (a screen reader reads it out), and the lamp's tool tip and description.
    QString lastAttemptFailure() const { return lastAttemptFailure_; }
    // Tests give an attempt less time than kConnectTimeoutMs, to see it abandoned sooner.
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // Connection > Reconnect Automatically: tests wait less than its seconds between attempts.
    void setReconnectWaits(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // An automatic attempt waits for its time.
    bool reconnectWaits() const;

signals:
    // A connection attempt failed (at once or when it ended), or the connection it made was
    // reset by the server, for this reason.
    void attemptFailed(const QString &reason);

protected:
    // A TLS failure before the connection is made is told by the attempt's failure line.
    bool recordsTlsNews(const QString &text) const override {
        return connected_ || !text.startsWith(QStringLiteral("TLS: "));
    }
    void watchdogTick() override;
    void sendFailed(const std::string &description) override;
    void focusEntered(QWidget *widget) override;
    void startConnectionFace() override;

private:
    void buildHeaderBand();
    // The attempt of Connect, or an automatic one (told first by its event line, once the view
    // is emptied when it is to be).
    void startAttempt(const std::optional<ConnectionEvent> &automatic);
    void connectionMade();
    // Back to idle: the face of the close handler; a failure is told, an end by the user or the
    // server's orderly close is not.
    void returnToIdle(const QString &failure);
    // Why the attempt or connection failed, read from the socket before it is closed.
    QString failureReason() const;
    void noteAttemptFailure(const QString &reason);
    void clearAttemptFailure();
    // The attempt failed for this reason: into the record and the view.
    void recordAttemptFailure(const QString &reason);

    QLabel *hostLabel = nullptr;
    QLineEdit *hostBox = nullptr;
    QLabel *portLabel = nullptr;
    QLineEdit *portBox = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *disconnectButton = nullptr;
    FailureLine *failureLine = nullptr; // why the latest attempt failed, while that stands
    AutoReconnect *reconnect_ = nullptr;

    QElapsedTimer attemptClock_; // runs from the start of the latest connection attempt
    std::chrono::milliseconds connectTimeout_{kConnectTimeoutMs};
    AttemptTarget attemptTarget_;
    QString lastAttemptFailure_;
    bool connected_ = false; // the latest attempt made its connection, which has not ended yet
};

} // namespace quay
