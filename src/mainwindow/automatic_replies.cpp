// SPDX-License-Identifier: MIT
#include "mainwindow/automatic_replies.h"

#include "mainwindow/main_window.h"
#include "network/socket_control.h"

#include <QTimer>

namespace quay {

AutomaticReplies::AutomaticReplies(Conversation &conversation, SocketControl &socket,
                                   MainWindow &window)
    : conversation_(conversation), socket_(socket), window_(window) {
    conversation_.addObserver(this);
}

AutomaticReplies::~AutomaticReplies() { conversation_.removeObserver(this); }

void AutomaticReplies::setRules(const std::vector<ReplyRuleText> &rules, bool on) {
    on_ = on && !rules.empty();
    matcher_.setRules(on ? rules : std::vector<ReplyRuleText>{});
}

void AutomaticReplies::connectionStarted() {
    ++connection_;
    matcher_.connectionStarted();
}

void AutomaticReplies::received(const Piece &piece) {
    if (!on_)
        return;
    const std::string_view bytes = conversation_.receivedBytes().substr(
        static_cast<std::size_t>(piece.offset), static_cast<std::size_t>(piece.length));
    for (const DueReply &reply : matcher_.arrived(bytes))
        sendWhenDue(reply);
}

void AutomaticReplies::sendWhenDue(const DueReply &reply) {
    // Sent from the event loop, not from inside the arrival: a failed send may end the
    // connection, which must not happen while the conversation is telling of its bytes.
    QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this,
                       [this, bytes = reply.bytes, connection = connection_] {
                           if (connection == connection_ && socket_.state() == SocketControl::Connected)
                               window_.sendBytes(bytes);
                       });
}

} // namespace quay
