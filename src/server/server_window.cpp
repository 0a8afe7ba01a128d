// SPDX-License-Identifier: MIT
#include "server/server_window.h"

#include "server/listen_failure.h"

#include "app/trap.h"
#include "core/failure.h"
#include "core/leading_number.h"
#include "dialogs/message_box.h"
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

namespace quay {

namespace {

// Runs a server that serves one client at a time through a single socket, which either listens or
// holds the client. Start and Apply go through startListening; a connection request closes the
// listener and makes the same socket the connection, and connectionClosed makes it a listener
// again. Lamp, buttons and port box are changed along with the socket, and listenFailure_ holds
// the reason while nothing listens. catchFailure is used where the window can go on with another
// face after a failure, while trap wraps the handlers as a whole.
MainWindowVariant serverVariant() {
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

ServerWindow::ServerWindow(int startPort, const QHostAddress &listenAddress, QWidget *parent)
    : MainWindow(serverVariant(), parent), startPort_(startPort) {
    socket().setListenAddress(listenAddress);
    buildHeaderBand();
    setFocusOrder({listenPortBox, applyButton, disconnectButton});

    connect(&socket(), &SocketControl::connectionRequest, this,
            [this](qintptr id) { connectionRequested(id); });
    connect(&socket(), &SocketControl::closed, this, [this] { connectionClosed(); });
    stayOpen_ = addStayOpenOption(connectionMenu());
    connect(stayOpen_, &QAction::toggled, this, [this](bool on) {
        socket().setPeerHalfCloseKept(on);
        if (on && disconnectButton->isEnabled())
            trap(this, "mnuConnectionStayOpen_Click", [&] { socket().listenAlongside(); });
    });

    const auto *tls = new TlsCommands(*connectionMenu().menu(), socket(), TlsRole::Server, *clientArea,
                                      variant_.title, *this);
    anchorInClientArea(tls->mark(), Qt::RightEdge); // under the picture
    // Ticking or clearing Use TLS listens anew on the same port; a client held stays as it is,
    // and the next listen is the new kind.
    connect(tls, &TlsCommands::useTlsChanged, this, [this] {
        if (!disconnectButton->isEnabled())
            connectionClosed();
    });

    startUp();
}

void ServerWindow::buildHeaderBand() {
    listenPortLabel = addHeaderLabel(QStringLiteral("Listen Port:"), QStringLiteral("lblServerPort"),
                                   {8, 11});

    listenPortBox = new PortBox(clientArea);
    pressDefaultOnEnterIn(listenPortBox);
    listenPortBox->setObjectName(QStringLiteral("txtServerPort"));
    listenPortBox->setGeometry(72, 8, 41, 20);
    listenPortBox->setMaxLength(5);
    listenPortBox->setToolTip(QStringLiteral("The port number to listen for connections."));
    listenPortLabel->setBuddy(listenPortBox); // the label names the box for a screen reader
    connect(listenPortBox, &QLineEdit::textChanged, this, [this] { listenPortEdited(); });

    applyButton = addButton(QStringLiteral("Apply"), QStringLiteral("Apply the port change."),
                        QStringLiteral("cmdSave"), QRect(128, 8, 73, 23), clientArea);
    connect(applyButton, &QPushButton::clicked, this, [this] { applyPort(); });

    disconnectButton = addButton(QStringLiteral("Disconnect"), QStringLiteral("Close the open socket."),
                              QStringLiteral("cmdDisconnect"), QRect(488, 8, 73, 23), clientArea);
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnectByUser(); });
    anchorInClientArea(disconnectButton, Qt::RightEdge); // with the lamp, at the band's right

    // In the free stretch of the band between Apply and the socket picture.
    notListeningLabel = addHeaderLabel(QStringLiteral("Not listening"),
                                       QStringLiteral("lblNotListening"), {216, 11});
    notListeningLabel->hide();
}

void ServerWindow::startConnectionFace() {
    socket().setLocalPort(startPort_);
    // The socket has its port before the box does, so listenPortEdited finds both equal and does
    // not offer Apply.
    listenPortBox->setText(QString::number(socket().localPort()));
    listenPortBox->setSelection(0, listenPortBox->text().size());
    disableSessionButtons();
    setPortBoxEditable(true);
    startListening();
    // Port 0 lets the system pick the port (tests start so): the box shows the one it picked.
    if (startPort_ == 0 && socket().state() == SocketControl::Listening) {
        listenPortBox->setText(QString::number(socket().localPort()));
        listenPortBox->setSelection(0, listenPortBox->text().size());
    }
}

void ServerWindow::startListening() {
    // The message gets the number as typed, the socket a clamped one: 99999 becomes 65536 and -5
    // becomes -1. Both lie just outside 0 to 65535, so they stay out of range without straining
    // the conversion to an integer.
    const double port = readLeadingNumber(listenPortBox->text().toStdString());
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        // The former listener goes first and is not brought back: if the new port fails, nothing
        // listens at all.
        socket().close();
        // Beyond any port is out of range, however far beyond.
        socket().setLocalPort(roundToInt32(std::clamp(port, -1.0, 65536.0)));
        socket().listen();
    });
    if (!failure) {
        showListeningFace();
        return;
    }
    const QString message = listenFailureMessage(*failure, port);
    // The face is set before the message, so the window already shows the failure when the message
    // appears.
    showNotListeningFace(message);
    showMessage(this, message, variant_.title, QMessageBox::Information);
}

void ServerWindow::connectionRequested(qintptr requestId) {
    // With Stay Open After the Peer's FIN the listener stays open while a client is connected
    // (listenAlongside), and one that comes meanwhile is seen here.
    if (disconnectButton->isEnabled() && !makeRoomFor(requestId))
        return;
    trap(this, "sckListen_ConnectionRequest", [&] {
        socket().close();
        try {
            socket().accept(requestId);
        } catch (...) {
            // Serving no one silently would leave the server deaf: listen again, then report.
            if (const auto relisten = catchFailure([&] { socket().listen(); }))
                showNotListeningFace(listenFailureMessage(*relisten, socket().localPort()));
            throw;
        }
        setPortBoxEditable(false);
        clearSession();
        recordEvent(connectedEvent(), "sckListen_ConnectionRequest");
        setLampGreen(true);
        applyButton->setEnabled(false);
        enableSessionButtons();
        sendLine->setFocus();
        // A connection that stays open after its peer's FIN must not keep the next client out.
        if (stayOpen_->isChecked())
            socket().listenAlongside();
    });
}

// One client at a time: a client that comes while one is connected is turned away, and the
// event names it. But a connection whose peer has finished sending is most likely one whose
// program has exited or crashed (the system sends its FIN): it ends, and the new client, quite
// possibly the same program started again, is taken.
bool ServerWindow::makeRoomFor(qintptr requestId) {
    const char *procedure = "sckListen_ConnectionRequest";
    if (socket().state() != SocketControl::Connected) {
        connectionClosed(); // it ended, and the watchdog has not told it yet
        return true;
    }
    if (socket().peerFinishedSending()) {
        recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::ClosedForNewClient), procedure);
        return true;
    }
    ConnectionEvent refused = ConnectionEvent::of(ConnectionEvent::Kind::ClientRefused);
    const QString address = socket().requestPeerIP(requestId);
    refused.peer = address.isEmpty() ? "a peer that has gone"
                                     : peerName(address.toStdString(), socket().requestPeerPort(requestId));
    recordEvent(refused, procedure);
    trap(this, procedure, [&] { socket().refuse(requestId); });
    return false;
}

void ServerWindow::connectionClosed() {
    endConnection(socket().connectionWasReset() ? ConnectionEvent::Kind::PeerReset
                                                : ConnectionEvent::Kind::PeerClosed);
}

void ServerWindow::disconnectByUser() { endConnection(ConnectionEvent::Kind::ClosedByUser); }

void ServerWindow::endConnection(ConnectionEvent::Kind how) {
    // Only a connection that was held ends: Disconnect is enabled while one is.
    if (disconnectButton->isEnabled())
        recordEvent(ConnectionEvent::of(how), "sckListen_Close");
    trap(this, "sckListen_Close", [&] {
        disableSessionButtons();
        socket().close();
        // Nothing is connected any more, whatever follows: the window must not keep a connected
        // face. A failure to listen again is logged, and the window says nothing listens.
        if (const auto relisten = catchFailure([&] { socket().listen(); })) {
            showNotListeningFace(listenFailureMessage(*relisten, socket().localPort()));
            throw Failure(relisten->description, relisten->number);
        }
        showListeningFace();
    });
}

void ServerWindow::watchdogTick() {
    // What arrived before the end is read first: the close event follows the last bytes.
    if (disconnectButton->isEnabled() && socket().state() != SocketControl::Connected
        && socket().bytesWaiting() == 0)
        connectionClosed();
}

void ServerWindow::applyPort() {
    trap(this, "cmdSave_Click", [&] {
        if (socket().state() == SocketControl::Connected) {
            showMessage(this, QStringLiteral("Cannot change the port while connected!"),
                        variant_.title, QMessageBox::Information);
        } else {
            startListening();
            // The box is rewritten from the socket's port: a typed 0080 becomes 80, and 0 becomes
            // the port the system picked.
            listenPortBox->setText(QString::number(socket().localPort()));
        }
        // After a failed listen Apply stays, so that one step (with any port, the same one
        // included) brings a listener back.
        if (!listenFailure_.isEmpty())
            return;
        // Needed although listenPortEdited can turn Apply off too: setText emits no textChanged
        // when the text stays the same.
        applyButton->setEnabled(false);
    });
}

void ServerWindow::listenPortEdited() {
    trap(this, "txtServerPort_Change", [&] {
        const double typed = readLeadingNumber(listenPortBox->text().toStdString());
        // While nothing listens, applying the port shown is a change too.
        const bool nothingListens = !listenFailure_.isEmpty();
        if ((typed == static_cast<double>(socket().localPort()) && !nothingListens) || isLoading()) {
            applyButton->setEnabled(false);
            if (defaultButton() == applyButton)
                setDefaultButton(nullptr);
        } else {
            applyButton->setEnabled(true);
            setDefaultButton(applyButton);
        }
    });
}

void ServerWindow::sendLineEdited() {
    trap(this, "cmbSend_Change", [&] {
        if (socket().state() == SocketControl::Connected && !isLoading()) {
            sendButton->setEnabled(true);
            sendCrLfButton->setEnabled(true);
            setDefaultButton(sendCrLfButton);
        }
    });
}

void ServerWindow::sendFailed(const std::string &description) {
    sendLine->setFocus();
    logFailure(objectName().toStdString(), "SendChars", description);
}

// Apply is turned off here too, so a caller that wants it on must enable it afterwards, as
// showNotListeningFace does.
void ServerWindow::disableSessionButtons() {
    applyButton->setEnabled(false);
    disconnectButton->setEnabled(false);
    sendButton->setEnabled(false);
    sendCrLfButton->setEnabled(false);
}

void ServerWindow::enableSessionButtons() {
    disconnectButton->setEnabled(true);
    sendButton->setEnabled(true);
    sendCrLfButton->setEnabled(true);
}

void ServerWindow::showListeningFace() {
    listenFailure_.clear();
    notListeningLabel->hide();
    notListeningLabel->setToolTip(QString());
    // From "Not listening" too: the lamp's colour, name and description say so again.
    setLampGreen(false);
    showLampReason(*statusLamp, QString());
    setPortBoxEditable(true);
}

void ServerWindow::showNotListeningFace(const QString &reason) {
    listenFailure_ = reason;
    setLampState(StatusLamp::State::NotListening);
    const QString said = QStringLiteral("Not listening. %1").arg(reason);
    showLampReason(*statusLamp, said);
    notListeningLabel->setToolTip(said);
    notListeningLabel->show();
    setPortBoxEditable(true);
    applyButton->setEnabled(true);
    setDefaultButton(applyButton);
    emit listenFailed(reason);
}

void ServerWindow::setPortBoxEditable(bool editable) {
    QPalette palette = listenPortBox->palette();
    // The colours come from the application's default palette, because the box's own Base is what
    // earlier calls have overwritten.
    const QColor background = editable ? QPalette().color(QPalette::Base)
                                       : QPalette().color(QPalette::Button);
    palette.setColor(QPalette::Active, QPalette::Base, background);
    palette.setColor(QPalette::Inactive, QPalette::Base, background);
    // The Disabled group counts as well: a box that is not editable is disabled below and is drawn
    // with that group's colours.
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    listenPortBox->setPalette(palette);
    listenPortBox->setEnabled(editable);
}

} // namespace quay
