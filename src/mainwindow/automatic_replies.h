// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"
#include "core/reply_rules.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace quay {

class MainWindow;
class SocketControl;

// Answers arrivals by the rules of automatic replies: each arrival of the conversation goes
// through a ReplyMatcher, and each reply it calls for is sent as a send of the window's (in the
// record and, with Show Sent Data, in the view). A reply without delay goes out at the next turn
// of the event loop, outside the arrival's handling; a reply due on a connection that has ended
// is dropped.
class AutomaticReplies : public QObject, private ConversationObserver {
public:
    AutomaticReplies(Conversation &conversation, SocketControl &socket, MainWindow &window);
    ~AutomaticReplies() override;

    // The rules from now on; with on false none replies.
    void setRules(const std::vector<ReplyRuleText> &rules, bool on);
    // A new connection: every rule may reply once again.
    void connectionStarted();

private:
    void received(const Piece &piece) override;
    void sendWhenDue(const DueReply &reply);

    Conversation &conversation_;
    SocketControl &socket_;
    MainWindow &window_;
    ReplyMatcher matcher_;
    bool on_ = false;
    std::uint64_t connection_ = 0; // counts connections, so that a late reply knows its own
};

} // namespace quay
