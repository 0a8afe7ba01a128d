// SPDX-License-Identifier: MIT
#include "client/client_window.h"

#include "client/second_click_guard.h"

#include "core/leading_number.h"
#include "core/trim_spaces.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/shapes.h"
#include "windows/trap.h"

#include "build_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quay {

namespace {

MainWindowVariant clientVariant() {
    return {.title = QString::fromLatin1(ClientWindow::kTitle),
            .product = QString::fromLatin1(settings::kClientProduct),
            .socketName = QStringLiteral("sckConnect"),
            .frameName = QStringLiteral("fraData"),
            .viewMenuName = QStringLiteral("View"),
            .aboutCaption = QStringLiteral("&About"),
            .dataArrivalProcedure = "sckConnect_DataArrival",
            .moduleName = "mod" + std::string(ClientWindow::kTitle),
            .aboutSize = QSize(343, 160)};
}

bool isUnderWay(int state) {
    return state == SocketControl::ResolvingHost || state == SocketControl::HostResolved
           || state == SocketControl::Connecting;
}

} // namespace

ClientWindow::ClientWindow(QWidget *parent) : MainWindow(clientVariant(), parent) {
    buildHeaderBand();
    setFocusOrder({hostBox, portBox, connectButton, disconnectButton});

    connect(&socket(), &SocketControl::closed, this, [this] { connectionClosed(); });

    startUp();
}

void ClientWindow::buildHeaderBand() {
    hostLabel = addHeaderLabel(QStringLiteral("Server:"), QStringLiteral("lblServer"), {8, 11});

    hostBox = new QLineEdit(clientArea);
    hostBox->setObjectName(QStringLiteral("txtServer"));
    hostBox->setGeometry(56, 8, 201, 21);
    hostBox->setToolTip(QStringLiteral("Server hostname or IP address."));
    hostLabel->setBuddy(hostBox); // the labels name the boxes for a screen reader

    portLabel = addHeaderLabel(QStringLiteral("Port:"), QStringLiteral("lblPort"), {272, 11});

    portBox = new QLineEdit(clientArea);
    portBox->setObjectName(QStringLiteral("txtPort"));
    portBox->setGeometry(304, 8, 49, 21);
    portBox->setToolTip(QStringLiteral("The port number of the server."));
    portLabel->setBuddy(portBox);

    connectButton = addButton(QStringLiteral("Connect"), QStringLiteral("Connect to server."),
                           QStringLiteral("cmdConnect"), QRect(488, 8, 73, 23), clientArea);
    connect(connectButton, &QPushButton::clicked, this, [this] { connectToServer(); });

    // Same place as Connect; exactly one of the two is visible.
    disconnectButton = addButton(QStringLiteral("Disconnect"), QString(), QStringLiteral("cmdDisconnect"),
                              QRect(488, 8, 73, 23), clientArea);
    disconnectButton->hide();
    connect(disconnectButton, &QPushButton::clicked, this, [this] { connectionClosed(); });
    new SecondClickGuard({connectButton, disconnectButton}, this);
}

void ClientWindow::startConnectionFace() {
    hostBox->setText(QStringLiteral("localhost"));
    portBox->setText(QStringLiteral("23"));
    hostBox->setSelection(0, hostBox->text().size());
    disableSendButtons();
    socket().close();
}

void ClientWindow::connectToServer() {
    trap(this, "cmdConnect_Click", [&] {
        if (portBox->text().isEmpty() || hostBox->text().isEmpty())
            return;
        clearSession();
        socket().close();
        // The socket refuses a port outside 1..65535 at once; the window then stays idle.
        // Only the space character is trimmed: a tab typed into the host box stays in the name.
        const QString host = QString::fromStdString(trimSpaces(hostBox->text().toStdString()));
        socket().connectToHost(host,
                               readWholeNumber(portBox->text().toStdString()));
        attemptClock_.start();
        setLampGreen(true);
        disconnectButton->show();
        connectButton->hide();
        enableSendButtons();
        sendLine->setFocus();
    });
}

void ClientWindow::connectionClosed() {
    trap(this, "sckConnect_Close", [&] {
        socket().close();
        setLampGreen(false);
        connectButton->show();
        disconnectButton->hide();
        disableSendButtons();
        hostBox->setFocus();
    });
}

// The watchdog: the client learns of a failed or refused attempt, and of a connection that
// dropped without a close event, only here. An attempt still under way is left alone until the
// connect timeout: a host more than a tick away would otherwise never be reached.
void ClientWindow::watchdogTick() {
    if (disconnectButton->isHidden())
        return;
    const int state = socket().state();
    if (state == SocketControl::Connected)
        return;
    if (isUnderWay(state) && attemptClock_.elapsed() < kConnectTimeoutMs)
        return;
    connectionClosed();
}

void ClientWindow::sendFailed(const std::string &description) {
    if (socket().state() == SocketControl::Connected) {
        sendLine->setFocus();
        logFailure(objectName().toStdString(), "SendChars", description);
    } else {
        // Not connected (yet, or any more): the send ends the attempt or the connection.
        connectionClosed();
    }
}

void ClientWindow::focusEntered(QWidget *widget) {
    if (widget == hostBox || widget == portBox)
        setDefaultButton(connectButton);
}

void ClientWindow::disableSendButtons() {
    sendButton->setEnabled(false);
    sendCrLfButton->setEnabled(false);
}

void ClientWindow::enableSendButtons() {
    sendButton->setEnabled(true);
    sendCrLfButton->setEnabled(true);
}

} // namespace quay
