// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>

namespace quay {

class SocketControl;

// Feeds what a socket receives into a conversation: each data arrival is read straight onto
// the end of the received bytes, a chunk at a time. When memory runs out, the chunk is neither
// taken in nor thrown away: the socket stops reading, so that TCP holds the peer back and
// nothing it sends is lost, until the conversation is cleared and the memory is back. While
// the conversation is shown anew the socket reads nothing either; what waits is taken in after.
// One per socket; it also notes the connection's ends in the conversation's record, and tells
// the conversation what the system takes of the bytes sent, which then count as sent.
class SocketFeed : public QObject, private ConversationObserver {
    Q_OBJECT

public:
    // Failures of an arrival are logged as procedure of owner (a window's objectName()).
    SocketFeed(SocketControl &socket, Conversation &conversation, const QObject &owner,
               const char *procedure);
    ~SocketFeed() override;

    // Notes the two ends of the socket's connection in the record, once, while it is connected:
    // a capture needs them after it has ended.
    void noteEndpoints();
    // A TLS session was established: the capture's comment names it.
    void noteTlsSession();
    // The two ends of the socket's connection as the wire knows them, while it is connected.
    std::optional<SessionEndpoints> endpoints() const;
    // A new connection: what the last one left unread because memory ran out is not its own.
    void forgetHeldBytes() { heldBack_.clear(); }

    // The most one arrival takes in: one turn of the event loop reads and indexes this much at
    // most during a flood, a few milliseconds' work.
    static constexpr std::size_t kArrivalBytes = 1024 * 1024;

signals:
    // Memory ran out taking an arrival in, and the socket has stopped reading (logged once).
    void memoryRanOut();

private:
    void receive();
    void systemTook(qint64 bytes);
    std::size_t read(char *into, std::size_t count);
    void holdBack();
    void readOn();
    // The socket reads while nothing holds it: memory, or a re-render under way.
    void updateReading();

    void cleared() override;
    void reRenderStarted() override { updateReading(); }
    void reRenderEnded() override { updateReading(); }

    SocketControl &socket_;
    Conversation &conversation_;
    const QObject &owner_;
    const char *procedure_;
    bool receiving_ = false; // an arrival is being taken in: another announced meanwhile waits
    // Memory ran out: the socket reads nothing until the conversation is cleared, and the chunk
    // fetched but not taken in waits here, in room kept for one arrival (holding it back needs
    // no memory).
    bool readingPaused_ = false;
    std::string heldBack_;
};

} // namespace quay
