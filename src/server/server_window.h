// SPDX-License-Identifier: MIT
#pragma once

#include "windows/main_window.h"

#include <QHostAddress>

class QLabel;
class QLineEdit;

namespace quay {

// Quaystand's main window: listens on one port, holds one client at a time, and listens again
// on the same port when that client's connection ends.
class ServerWindow : public MainWindow {
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 23;
    // The program's name: caption, message-box titles, suggested save name. The product name of
    // the build shows in the About box only.
    static constexpr char kTitle[] = "Quaystand";

    // Production always starts on port 23 on every interface; tests pass port 0 (the system
    // picks a free one, which the port box then shows) and the loopback address.
    explicit ServerWindow(int startPort = kDefaultPort,
                          const QHostAddress &listenAddress = QHostAddress::Any,
                          QWidget *parent = nullptr);

    QLabel *listenPortLabel = nullptr;
    QLineEdit *listenPortBox = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *disconnectButton = nullptr;

    void startListening();
    void connectionRequested(qintptr requestId);
    void connectionClosed();
    void applyPort();
    void listenPortEdited();
    void disableSessionButtons();
    void enableSessionButtons();

protected:
    void watchdogTick() override;
    void sendFailed(const std::string &description) override;
    void sendLineEdited() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void startConnectionFace() override;

private:
    void buildHeaderBand();
    void showListeningFace();  // lamp red, port box editable
    void setPortBoxEditable(bool editable);

    const int startPort_;
};

} // namespace quay
