// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace quay {

class SocketControl;

// frmSocketInformation: a snapshot of a main window's socket, read once when the dialog is
// made. The window makes a new one for every opening, so each opening shows fresh values.
class SocketInformationDialog : public QDialog {
    Q_OBJECT

public:
    SocketInformationDialog(const SocketControl &socket, QWidget *owner);

    QGroupBox *localFrame = nullptr;
    QGroupBox *remoteFrame = nullptr;
    QGroupBox *otherFrame = nullptr;
    QLabel *localIpValue = nullptr;
    QLabel *localHostNameValue = nullptr;
    QLabel *localPortValue = nullptr;
    QLabel *remoteIpValue = nullptr;
    QLabel *remoteHostNameValue = nullptr;
    QLabel *remotePortValue = nullptr;
    QLabel *protocolValue = nullptr;
    QLabel *socketHandleValue = nullptr;
    QLabel *socketStateValue = nullptr;
    QPushButton *closeButton = nullptr;

private:
    void loadValues(const SocketControl &socket);
};

} // namespace quay
