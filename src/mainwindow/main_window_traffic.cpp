// SPDX-License-Identifier: MIT
// The window's conversation, wired to the socket (SocketFeed) and to the view
// (ConversationDisplay), which shows it with the View options (ViewOptions); and the record's
// steps the window takes itself.
#include "mainwindow/main_window.h"

#include "app/trap.h"
#include "core/connection_event.h"
#include "dialogs/message_box.h"
#include "mainwindow/find_box.h"
#include "mainwindow/socket_feed.h"
#include "mainwindow/view_options.h"
#include "network/socket_control.h"
#include "view/traffic_view.h"

#include <QPushButton>

namespace quay {

void MainWindow::wireConversation() {
    // The display first: it is the observer that can refuse an arrival for want of memory.
    display_ = std::make_unique<ConversationDisplay>(conversation_, *trafficView,
                                                     [this] { return viewOptions_->shown(); }, *this);
    feed_ = std::make_unique<SocketFeed>(*socket_, conversation_, *this,
                                         variant_.dataArrivalProcedure);
    connect(feed_.get(), &SocketFeed::memoryRanOut, this, [this] { tellMemoryRanOut(); },
            Qt::QueuedConnection);
    // Nothing more can go out on this connection once its sending side is closed: the send
    // buttons (and with them Enter and the saved messages) say so rather than fail unseen.
    connect(socket_, &SocketControl::sendingSideClosed, this, [this] {
        sendButton->setEnabled(false);
        sendCrLfButton->setEnabled(false);
    });
    // Queued: a handshake's end is told before the socket says it connected, and the line
    // belongs after the connection's own.
    connect(socket_, &SocketControl::tlsEvent, this, [this](const QString &text) {
        if (!recordsTlsNews(text))
            return;
        QMetaObject::invokeMethod(this, [this, text] {
            ConnectionEvent event = ConnectionEvent::of(ConnectionEvent::Kind::Tls);
            event.reason = text.toStdString();
            recordEvent(event, "sckTls_Event");
        }, Qt::QueuedConnection);
    });
    connect(socket_, &SocketControl::peerClosedSending, this, [this] {
        recordEvent(ConnectionEvent::of(ConnectionEvent::Kind::PeerClosedSending), "sckPeerSendingSide_Close");
    });
    // While the view is being rebuilt, a Find chosen meanwhile waits for the whole new text.
    connect(display_.get(), &ConversationDisplay::rebuildStarted, this, [this] {
        findBox->setTextBeingRebuilt(true);
        setBusy(true);
    });
    connect(display_.get(), &ConversationDisplay::rebuildEnded, this, [this](bool finished) {
        setBusy(false);
        findBox->setTextBeingRebuilt(false);
        emit reRenderEnded(finished);
    });
}

void MainWindow::tellMemoryRanOut() {
    showMessage(this,
                QStringLiteral("There is no memory left for more received data, so %1 has "
                               "stopped reading from the connection. Nothing is lost: the peer "
                               "waits until you make room.\n\nSave the window's text with File > "
                               "Save..., then choose View > Clear Window to read on.")
                    .arg(variant_.title),
                variant_.title, QMessageBox::Warning);
}

bool MainWindow::reRendering() const { return display_->reRendering(); }

// The ends are read from the socket while it is connected: the capture needs them after it ends.
void MainWindow::noteSessionEndpoints() { feed_->noteEndpoints(); }

void MainWindow::recordEvent(const ConnectionEvent &event, const char *procedure) {
    trap(this, procedure, [&] { conversation_.addEvent(event); });
}

ConnectionEvent MainWindow::connectedEvent() const {
    const QString address = socket_->remoteHostIP();
    ConnectionEvent event = ConnectionEvent::of(ConnectionEvent::Kind::Connected);
    // A peer that reset the connection before it was taken has no address left to ask.
    event.peer = address.isEmpty() ? "a peer that has gone"
                                   : peerName(address.toStdString(), socket_->remotePort());
    event.localPort = socket_->localPort();
    event.accepted = socket_->acceptedConnection();
    event.endpoints = feed_->endpoints();
    return event;
}

// Recorded as sent once the system takes the bytes (see SocketFeed).
void MainWindow::recordSend(std::string_view bytes) {
    noteSessionEndpoints();
    conversation_.queueSent(bytes);
}

} // namespace quay
