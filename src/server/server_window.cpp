#include "server/server_window.h"

#include "core/leading_number.h"
#include "platform/message_box.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/shapes.h"
#include "windows/trap.h"

#include "build_settings.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quay {

namespace {

MainWindowVariant ServerVariant() {
    const QString title = QString::fromLatin1(ServerWindow::kTitle);
    return {.title = title,
            .product = QString::fromLatin1(settings::kServerProduct),
            .socketName = QStringLiteral("sckListen"),
            .frameName = QStringLiteral("fraIncoming"),
            .viewMenuName = QStringLiteral("mnuView"),
            .aboutCaption = QStringLiteral("&About ") + title,
            .dataArrivalProcedure = "sckListen_DataArrival",
            .moduleName = "mod" + std::string(ServerWindow::kTitle),
            .aboutSize = QSize(345, 161)};
}

} // namespace

ServerWindow::ServerWindow(int startPort, QWidget *parent)
    : MainWindow(ServerVariant(), parent), startPort_(startPort) {
    buildHeaderBand();
    setFocusOrder({txtServerPort, cmdSave, cmdDisconnect});

    connect(&socket(), &SocketControl::connectionRequest, this,
            [this](qintptr id) { sckListen_ConnectionRequest(id); });
    connect(&socket(), &SocketControl::closed, this, [this] { sckListen_Close(); });

    startUp();
}

void ServerWindow::buildHeaderBand() {
    lblServerPort = addHeaderLabel(QStringLiteral("Listen Port:"), QStringLiteral("lblServerPort"),
                                   {8, 11});

    txtServerPort = new QLineEdit(clientArea);
    txtServerPort->setObjectName(QStringLiteral("txtServerPort"));
    txtServerPort->setGeometry(72, 8, 41, 20);
    txtServerPort->setMaxLength(5);
    txtServerPort->setToolTip(QStringLiteral("The port number to listen for connections."));
    txtServerPort->installEventFilter(this);
    lblServerPort->setBuddy(txtServerPort); // the label names the box for a screen reader
    connect(txtServerPort, &QLineEdit::textChanged, this, [this] { txtServerPort_Change(); });

    cmdSave = addButton(QStringLiteral("Apply"), QStringLiteral("Apply the port change."),
                        QStringLiteral("cmdSave"), QRect(128, 8, 73, 23), clientArea);
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });

    cmdDisconnect = addButton(QStringLiteral("Disconnect"), QStringLiteral("Close the open socket."),
                              QStringLiteral("cmdDisconnect"), QRect(488, 8, 73, 23), clientArea);
    connect(cmdDisconnect, &QPushButton::clicked, this, [this] { sckListen_Close(); });
}

void ServerWindow::startConnectionFace() {
    socket().setLocalPort(startPort_);
    txtServerPort->setText(QString::number(socket().localPort()));
    txtServerPort->setSelection(0, txtServerPort->text().size());
    DisableSessionButtons();
    setPortBoxEditable(true);
    StartListening();
}

void ServerWindow::StartListening() {
    try {
        socket().close();
        socket().setLocalPort(ReadWholeNumber(txtServerPort->text().toStdString()));
        socket().listen();
    } catch (...) {
        ShowMessage(this, QStringLiteral("The server port is being used by another application."),
                    variant_.title, QMessageBox::Information);
    }
}

void ServerWindow::sckListen_ConnectionRequest(qintptr requestId) {
    Trap(this, "sckListen_ConnectionRequest", [&] {
        socket().close();
        try {
            socket().accept(requestId);
        } catch (...) {
            // Serving no one silently would leave the server deaf: listen again, then report.
            try {
                socket().listen();
            } catch (...) {
                showListeningFace();
            }
            throw;
        }
        setPortBoxEditable(false);
        clearSession();
        setLampGreen(true);
        cmdSave->setEnabled(false);
        EnableSessionButtons();
        cmbSend->setFocus();
    });
}

void ServerWindow::sckListen_Close() {
    Trap(this, "sckListen_Close", [&] {
        DisableSessionButtons();
        socket().close();
        try {
            socket().listen();
        } catch (...) {
            // Nothing is connected any more: the window must not keep a connected face.
            showListeningFace();
            throw;
        }
        showListeningFace();
    });
}

void ServerWindow::Timer1_Timer() {
    if (cmdDisconnect->isEnabled() && socket().state() != SocketControl::Connected)
        sckListen_Close();
}

void ServerWindow::cmdSave_Click() {
    Trap(this, "cmdSave_Click", [&] {
        if (socket().state() == SocketControl::Connected) {
            ShowMessage(this, QStringLiteral("Cannot change the port while connected!"),
                        variant_.title, QMessageBox::Information);
        } else {
            StartListening();
            txtServerPort->setText(QString::number(socket().localPort()));
        }
        cmdSave->setEnabled(false);
    });
}

void ServerWindow::txtServerPort_Change() {
    Trap(this, "txtServerPort_Change", [&] {
        const double typed = ReadLeadingNumber(txtServerPort->text().toStdString());
        if (typed == static_cast<double>(socket().localPort()) || blnLoading) {
            cmdSave->setEnabled(false);
            if (defaultButton() == cmdSave)
                setDefaultButton(nullptr);
        } else {
            cmdSave->setEnabled(true);
            setDefaultButton(cmdSave);
        }
    });
}

void ServerWindow::cmbSend_Change() {
    Trap(this, "cmbSend_Change", [&] {
        if (socket().state() == SocketControl::Connected && !blnLoading) {
            cmdSend->setEnabled(true);
            cmdSendCRLF->setEnabled(true);
            setDefaultButton(cmdSendCRLF);
        }
    });
}

void ServerWindow::SendFailed(const std::string &description) {
    cmbSend->setFocus();
    LogFailure(objectName().toStdString(), "SendChars", description);
}

void ServerWindow::DisableSessionButtons() {
    cmdSave->setEnabled(false);
    cmdDisconnect->setEnabled(false);
    cmdSend->setEnabled(false);
    cmdSendCRLF->setEnabled(false);
}

void ServerWindow::EnableSessionButtons() {
    cmdDisconnect->setEnabled(true);
    cmdSend->setEnabled(true);
    cmdSendCRLF->setEnabled(true);
}

void ServerWindow::showListeningFace() {
    setLampGreen(false);
    setPortBoxEditable(true);
}

void ServerWindow::setPortBoxEditable(bool editable) {
    QPalette palette = txtServerPort->palette();
    const QColor background = editable ? QPalette().color(QPalette::Base)
                                       : QPalette().color(QPalette::Button);
    palette.setColor(QPalette::Active, QPalette::Base, background);
    palette.setColor(QPalette::Inactive, QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    txtServerPort->setPalette(palette);
    txtServerPort->setEnabled(editable);
}

// The port box takes digits, Backspace and a decimal point only; keys that type nothing
// (arrows, Delete, Tab, Enter) are not characters and pass.
bool ServerWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtServerPort && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typesCharacter = !key->text().isEmpty() && key->key() != Qt::Key_Delete
                                    && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab
                                    && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter
                                    && key->key() != Qt::Key_Escape;
        if (typesCharacter && !IsNumericKey(key->text().at(0).unicode(), true))
            return true;
    }
    return MainWindow::eventFilter(watched, event);
}

} // namespace quay
