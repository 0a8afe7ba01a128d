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

    QGroupBox *fraSocketInformation = nullptr;
    QGroupBox *fraRemote = nullptr;
    QGroupBox *fraOther = nullptr;
    QLabel *lblLocalIpValue = nullptr;
    QLabel *lblLocalHostnameValue = nullptr;
    QLabel *lblLocalPortValue = nullptr;
    QLabel *lblRemoteIpValue = nullptr;
    QLabel *lblRemoteHostnameValue = nullptr;
    QLabel *lblRemotePortValue = nullptr;
    QLabel *lblProtocolValue = nullptr;
    QLabel *lblSocketHandleValue = nullptr;
    QLabel *lblSocketStateValue = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    void Form_Load(const SocketControl &socket);
};

} // namespace quay
