// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/main_window.h"

#include <QHostAddress>

class QAction;
class QLabel;
class QLineEdit;

namespace quay {

// Quaystand's main window: listens on one port, holds one client at a time, and listens again
// on the same port when that client's connection ends.
class ServerWindow : public MainWindow {
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 23;
    // The lamp while nothing listens (after a failed listen): neither the red of a server that
    // waits for a client nor the green of one that holds a client.
    static constexpr QRgb kLampNotListening = StatusLamp::kGrey;
    // The program's name: caption, message-box titles, suggested save name. The product name of
    // the build shows in the About box only.
    static constexpr char kTitle[] = "Quaystand";

    // Production always starts on port 23 on every interface; tests pass port 0 (the system
    // picks a free one, which the port box then shows) and the loopback address.
    explicit ServerWindow(int startPort = kDefaultPort,
                          const QHostAddress &listenAddress = QHostAddress::Any,
                          QWidget *parent = nullptr);

    void startListening();
    void connectionRequested(qintptr requestId);
    // The client's connection ended: the socket's close event, and the watchdog.
    void connectionClosed();
    // Disconnect: the user ends the client's connection.
    void disconnectByUser();
    void applyPort();
    void listenPortEdited();
    void disableSessionButtons();
    void enableSessionButtons();

    // Why the latest listen failed, in words for the user; empty while the server listens or
    // holds a client.
    QString listenFailure() const { return listenFailure_; }

signals:
    // Listening failed (at start, by Apply, or when listening again after a client): nothing
    // listens now, for this reason.
    void listenFailed(const QString &reason);

protected:
    void watchdogTick() override;
    void sendFailed(const std::string &description) override;
    void sendLineEdited() override;
    void startConnectionFace() override;

private:
    void buildHeaderBand();
    void showListeningFace();  // lamp red, port box editable
    // Nothing listens: the lamp, the header band and Apply say so; Apply takes any port.
    void showNotListeningFace(const QString &reason);
    void setPortBoxEditable(bool editable);
    // Back to listening (sckListen_Close), after the event that ended the connection.
    void endConnection(ConnectionEvent::Kind how);
    // A client came while one is connected: false when it was turned away.
    bool makeRoomFor(qintptr requestId);

    QLabel *listenPortLabel = nullptr;
    QLineEdit *listenPortBox = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *disconnectButton = nullptr;
    QLabel *notListeningLabel = nullptr; // in the header band while nothing listens
    QAction *stayOpen_ = nullptr;        // Connection > Stay Open After the Peer's FIN

    const int startPort_;
    QString listenFailure_;
};

} // namespace quay
