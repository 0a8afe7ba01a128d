// SPDX-License-Identifier: MIT
#include "client/client_window.h"

#include "client/auto_reconnect.h"
#include "client/failure_line.h"
#include "client/host_text.h"
#include "client/second_click_guard.h"

#include "app/trap.h"
#include "core/failure.h"
#include "core/leading_number.h"
#include "mainwindow/close_sending_side.h"
#include "mainwindow/connection_menu.h"
#include "mainwindow/tls_commands.h"
#include "network/socket_control.h"
#include "view/traffic_view.h"
#include "widgets/lamp_reason.h"
#include "widgets/port_box.h"
#include "widgets/shapes.h"

#include "build_settings.h"

#include <QAction>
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

// The free stretch of the header band between the port box and the socket picture, the band's
// height: the line that says why an attempt failed.
constexpr QRect kFailureLineRoom(360, 0, 100, 41);

} // namespace

ClientWindow::ClientWindow(QWidget *parent) : MainWindow(clientVariant(), parent) {
    buildHeaderBand();
    setFocusOrder({hostBox, portBox, failureLine, connectButton, disconnectButton});
    QAction *reconnectOption = connectionMenu().addOption(QStringLiteral("&Reconnect Automatically"),
                                                          QStringLiteral("mnuConnectionReconnect"));
    reconnect_ = new AutoReconnect(
        *reconnectOption,
        [this](int number, std::chrono::milliseconds waited) {
            ConnectionEvent attempt = ConnectionEvent::of(ConnectionEvent::Kind::Attempt);
            attempt.peer = (hostOfBoxText(hostBox->text()) + u':' + portBox->text()).toStdString();
            attempt.reason = "automatic attempt " + std::to_string(number) + ", after "
                             + QString::number(waited.count() / 1000.0).toStdString() + " s";
            startAttempt(attempt);
        },
        this);
    // Reconnecting is for a server that has gone; one that shut down its sending side may have,
    // and nothing else would tell: its FIN then ends the connection.
    QAction *stayOpen = addStayOpenOption(connectionMenu());
    const auto keepHalfClose = [this, stayOpen, reconnectOption] {
        socket().setPeerHalfCloseKept(stayOpen->isChecked() && !reconnectOption->isChecked());
    };
    connect(stayOpen, &QAction::toggled, this, keepHalfClose);
    connect(reconnectOption, &QAction::toggled, this, keepHalfClose);

    connect(&socket(), &SocketControl::closed, this, [this] { connectionClosed(); });
    connect(&socket(), &SocketControl::connected, this, [this] { connectionMade(); });
    // Use TLS and TLS Settings take effect at the next Connect.
    const auto *tls = new TlsCommands(*connectionMenu().menu(), socket(), TlsRole::Client, *clientArea,
                                      variant_.title, *this);
    anchorInClientArea(tls->mark(), Qt::RightEdge); // under the picture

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
    // With the lamp, at the band's right.
    anchorInClientArea(connectButton, Qt::RightEdge);
    anchorInClientArea(disconnectButton, Qt::RightEdge);
    // The user ended it: an attempt still under way did not fail.
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnectByUser(); });
    new SecondClickGuard({connectButton, disconnectButton}, this);

    failureLine = new FailureLine(kFailureLineRoom, clientArea);
    failureLine->setObjectName(QStringLiteral("lblFailureReason"));
    // The free stretch grows with the band.
    anchorInClientArea(failureLine, Qt::LeftEdge | Qt::RightEdge);
    pressDefaultOnEnterIn(failureLine);
}

void ClientWindow::startConnectionFace() {
    hostBox->setText(QStringLiteral("localhost"));
    portBox->setText(QStringLiteral("23"));
    hostBox->setSelection(0, hostBox->text().size());
    disableSendButtons();
    socket().close();
}

void ClientWindow::connectToServer() {
    reconnect_->cancel(); // the user's own attempt
    startAttempt(std::nullopt);
}

void ClientWindow::startAttempt(const std::optional<ConnectionEvent> &automatic) {
    trap(this, "cmdConnect_Click", [&] {
        if (portBox->text().isEmpty() || hostBox->text().isEmpty())
            return;
        // A new attempt: the reason the last one failed no longer stands.
        clearAttemptFailure();
        clearSession();
        if (automatic)
            recordEvent(*automatic, "cmdConnect_Click");
        socket().close();
        const QString host = hostOfBoxText(hostBox->text());
        const double port = readLeadingNumber(portBox->text().toStdString());
        attemptTarget_ = {host, portBox->text(), static_cast<int>(std::nearbyint(std::clamp(port, -1.0, 65536.0)))};
        // The socket refuses a port outside 1..65535 or such a host name at once; the window then
        // stays idle, and the lamp says why.
        try {
            socket().connectToHost(host, port);
        } catch (const Failure &failure) {
            const QString reason = refusedAttemptReason(attemptTarget_, failure.what(), failure.number());
            recordAttemptFailure(reason);
            noteAttemptFailure(reason);
            reconnect_->ended();
            throw;
        }
        attemptClock_.start();
        setLampState(StatusLamp::State::Connecting);
        disconnectButton->show();
        connectButton->hide();
        // The send buttons wait for the connection (connectionMade); the line takes typing now.
        sendLine->setFocus();
    });
}

void ClientWindow::connectionMade() {
    connected_ = true;
    reconnect_->connected();
    recordEvent(connectedEvent(), "sckConnect_Connect");
    setLampState(StatusLamp::State::Connected);
    enableSendButtons();
}

void ClientWindow::connectionClosed() {
    const QString reason = failureReason();
    if (!connected_)
        recordAttemptFailure(reason.isEmpty() ? QStringLiteral("it ended before it connected.") : reason);
    else if (socket().connectionWasReset())
        recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::PeerReset), "sckConnect_Close");
    else
        recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::PeerClosed), "sckConnect_Close");
    returnToIdle(reason);
    reconnect_->ended();
}

void ClientWindow::setReconnectWaits(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    reconnect_->setWaits(first, longest);
}

bool ClientWindow::reconnectWaits() const { return reconnect_->attemptWaits(); }

void ClientWindow::disconnectByUser() {
    reconnect_->cancel();
    recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::ClosedByUser), "sckConnect_Close");
    // The user ended it: an attempt still under way did not fail.
    returnToIdle(QString());
}

void ClientWindow::recordAttemptFailure(const QString &reason) {
    recordEvent(ConnectionEvent::attemptFailed(reason.toStdString()), "sckConnect_Close");
}

void ClientWindow::returnToIdle(const QString &failure) {
    connected_ = false;
    trap(this, "sckConnect_Close", [&] {
        socket().close();
        if (failure.isEmpty())
            setLampState(StatusLamp::State::NotConnected);
        connectButton->show();
        disconnectButton->hide();
        disableSendButtons();
        if (failure.isEmpty())
            hostBox->setFocus();
        else
            noteAttemptFailure(failure); // the line that says why takes the focus
    });
}

QString ClientWindow::failureReason() const {
    // A server that took the connection and reset it did not refuse it, however soon it reset.
    if (socket().connectionWasReset())
        return QStringLiteral("The connection was reset by the peer.");
    if (socket().state() == SocketControl::Error)
        return endedAttemptReason(attemptTarget_, socket().connectionError(),
                                  socket().connectionErrorText());
    return {};
}

// The watchdog: the client learns of a failed or refused attempt, and of a connection that
// dropped without a close event, only here. An attempt still under way is left alone until the
// connect timeout: a host more than a tick away would otherwise never be reached.
void ClientWindow::watchdogTick() {
    if (disconnectButton->isHidden())
        return;
    const int state = socket().state();
    // What arrived before the end is read first: the close event follows the last bytes.
    if (state == SocketControl::Connected || socket().bytesWaiting() > 0)
        return;
    const bool underWay = isUnderWay(state);
    if (underWay && attemptClock_.elapsed() < connectTimeout_.count())
        return;
    if (underWay) {
        const QString reason = timedOutAttemptReason(attemptTarget_, connectTimeout_);
        recordAttemptFailure(reason);
        returnToIdle(reason);
        reconnect_->ended();
    } else
        connectionClosed();
}

void ClientWindow::noteAttemptFailure(const QString &reason) {
    lastAttemptFailure_ = reason;
    setLampState(StatusLamp::State::ConnectFailed);
    showLampReason(*statusLamp, reason);
    failureLine->showReason(reason);
    // A screen reader reads out what takes the focus, whatever had it; so the reason is heard
    // once, and the keyboard is where the news is (Enter there connects again).
    failureLine->setFocus();
    emit attemptFailed(reason);
}

void ClientWindow::clearAttemptFailure() {
    lastAttemptFailure_.clear();
    showLampReason(*statusLamp, QString());
    failureLine->clearReason();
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
    if (widget == hostBox || widget == portBox || widget == failureLine)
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
