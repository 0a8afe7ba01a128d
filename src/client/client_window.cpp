// SPDX-License-Identifier: MIT
#include "client/client_window.h"

#include "client/host_text.h"
#include "client/second_click_guard.h"

#include "app/trap.h"
#include "core/failure.h"
#include "core/leading_number.h"
#include "network/socket_control.h"
#include "view/traffic_view.h"
#include "widgets/lamp_reason.h"
#include "widgets/port_box.h"
#include "widgets/shapes.h"

#include "build_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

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
    connect(&socket(), &SocketControl::connected, this,
            [this] { setLampState(StatusLamp::State::Connected); });

    startUp();
}

void ClientWindow::buildHeaderBand() {
    hostLabel = addHeaderLabel(QStringLiteral("Server:"), QStringLiteral("lblServer"), {8, 11});

    hostBox = new QLineEdit(clientArea);
    pressDefaultOnEnterIn(hostBox);
    hostBox->setObjectName(QStringLiteral("txtServer"));
    hostBox->setGeometry(56, 8, 201, 21);
    hostBox->setToolTip(QStringLiteral("Server hostname or IP address."));
    hostLabel->setBuddy(hostBox); // the labels name the boxes for a screen reader

    portLabel = addHeaderLabel(QStringLiteral("Port:"), QStringLiteral("lblPort"), {272, 11});

    portBox = new PortBox(clientArea);
    pressDefaultOnEnterIn(portBox);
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
    connect(disconnectButton, &QPushButton::clicked, this, [this] {
        // The user ended it: an attempt still under way did not fail.
        setLampState(StatusLamp::State::NotConnected);
        connectionClosed();
    });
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
        // A new attempt: the reason the last one failed no longer stands.
        lastAttemptFailure_.clear();
        showLampReason(*statusLamp, QString());
        clearSession();
        socket().close();
        const QString host = hostOfBoxText(hostBox->text());
        const double port = readLeadingNumber(portBox->text().toStdString());
        attemptTarget_ = {host, portBox->text(), static_cast<int>(std::nearbyint(std::clamp(port, -1.0, 65536.0)))};
        // The socket refuses a port outside 1..65535 or such a host name at once; the window then
        // stays idle, and the lamp says why.
        try {
            socket().connectToHost(host, port);
        } catch (const Failure &failure) {
            setLampState(StatusLamp::State::ConnectFailed);
            noteAttemptFailure(refusedAttemptReason(attemptTarget_, failure.what(), failure.number()));
            throw;
        }
        attemptClock_.start();
        setLampState(StatusLamp::State::Connecting);
        disconnectButton->show();
        connectButton->hide();
        enableSendButtons();
        sendLine->setFocus();
    });
}

void ClientWindow::connectionClosed() {
    trap(this, "sckConnect_Close", [&] {
        // An attempt that never reached the server ends as a failure, told once.
        const bool attemptFailed = statusLamp->state() == StatusLamp::State::Connecting
                                   && socket().state() != SocketControl::Connected;
        socket().close();
        setLampState(attemptFailed ? StatusLamp::State::ConnectFailed
                                   : StatusLamp::State::NotConnected);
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
    const bool underWay = isUnderWay(state);
    if (underWay && attemptClock_.elapsed() < connectTimeout_.count())
        return;
    // Read before the close, which drops the socket and what it knew of the failure.
    QString reason;
    if (underWay)
        reason = timedOutAttemptReason(attemptTarget_, connectTimeout_);
    else if (state == SocketControl::Error)
        reason = endedAttemptReason(attemptTarget_, socket().connectionError(),
                                    socket().connectionErrorText());
    connectionClosed();
    if (!reason.isEmpty())
        noteAttemptFailure(reason);
}

void ClientWindow::noteAttemptFailure(const QString &reason) {
    lastAttemptFailure_ = reason;
    showLampReason(*statusLamp, reason);
    emit attemptFailed(reason);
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
