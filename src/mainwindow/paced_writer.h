// SPDX-License-Identifier: MIT
#pragma once

#include "core/paced_bytes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

namespace quay {

class SocketControl;

// Hands a window's sends to its socket at the pace set: at once without a pace, or else a step at
// a time with the pace's pause after each, from a precise timer while the event loop runs. What
// is sent while earlier bytes still wait for their turn goes out behind them, in order.
class PacedWriter : public QObject {
public:
    // Told of the bytes of each step as the socket takes them.
    using Sent = std::function<void(std::string_view bytes)>;
    // A step that the event loop sent failed, with this description.
    using Failed = std::function<void(const std::string &description)>;

    // While held (a file going out) the steps wait, so that none lands in the middle of it.
    using Held = std::function<bool()>;

    PacedWriter(SocketControl &socket, Sent sent, Failed failed, Held held, QObject *parent);

    const Pace &pace() const { return pace_; }
    void setPace(const Pace &pace);

    // Sends bytes, or queues them behind those that wait. The first step goes out at once, and
    // its failure (a socket that refuses the data) reaches the caller, with nothing left waiting.
    void write(const std::string &bytes);
    // Bytes still waiting for their turn; none without a pace.
    std::size_t waitingBytes() const { return waiting_.size() - taken_; }
    // What waits is for a connection that has ended: it is never sent.
    void dropWaiting();

private:
    void sendStep();
    void stepFromTimer();

    SocketControl &socket_;
    Sent sent_;
    Failed failed_;
    Held held_;
    Pace pace_;
    PacedBytes steps_{pace_};
    std::string waiting_;
    std::size_t taken_ = 0; // bytes at the front of waiting_ already sent
    QTimer pause_;
};

} // namespace quay
