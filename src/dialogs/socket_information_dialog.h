// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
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
    QLineEdit *localIpValue = nullptr;
    QLineEdit *localHostNameValue = nullptr;
    QLineEdit *localPortValue = nullptr;
    QLineEdit *remoteIpValue = nullptr;
    QLineEdit *remoteHostNameValue = nullptr;
    QLineEdit *remotePortValue = nullptr;
    QLineEdit *protocolValue = nullptr;
    QLineEdit *socketHandleValue = nullptr;
    QLineEdit *socketStateValue = nullptr;
    QPushButton *closeButton = nullptr;
    QGroupBox *tlsFrame = nullptr;       // only while there is TLS to tell
    QPlainTextEdit *tlsValue = nullptr;

private:
    void loadValues(const SocketControl &socket);
    void addTlsFrame(const QStringList &report);
};

} // namespace quay
