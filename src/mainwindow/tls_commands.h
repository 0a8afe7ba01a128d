// SPDX-License-Identifier: MIT
#pragma once

#include "network/tls_settings.h"

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace quay {

class SocketControl;

// Connection > Use TLS, TLS Settings... and Start TLS Now: whether the window's connections
// speak TLS, and how; and STARTTLS, the handshake begun on a live plain connection. While TLS is on, a small "TLS" mark stands in the header band; its tool tip holds the
// latest TLS news of the connection. A server without a certificate of its own gets a session
// certificate the first time TLS is ticked.
class TlsCommands : public QObject {
    Q_OBJECT

public:
    TlsCommands(QMenu &connectionMenu, SocketControl &socket, TlsRole role, QWidget &headerBand,
                const QString &title, QWidget &window);

    QAction *useTlsAction() const { return useTls_; }
    QAction *settingsAction() const { return settingsItem_; }
    QAction *startTlsAction() const { return startTls_; }
    QLabel *mark() const { return mark_; }

signals:
    // Use TLS was ticked or cleared (the socket already has the new settings).
    void useTlsChanged(bool on);

private:
    void setUseTls(bool on);
    void showSettings();
    bool ensureServerCertificate();
    void showNews(const QString &text);
    void startTlsNow();

    SocketControl &socket_;
    const TlsRole role_;
    const QString title_;
    QWidget &window_;
    TlsSettings settings_;
    QAction *useTls_ = nullptr;
    QAction *settingsItem_ = nullptr;
    QAction *startTls_ = nullptr;
    QLabel *mark_ = nullptr;
};

} // namespace quay
