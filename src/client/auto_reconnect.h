// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QAction;

namespace quay {

// Connection > Reconnect Automatically (off at start): when a connection ends by the peer or an
// attempt fails, the next attempt is made after a wait, 1 s at first and twice as long after each
// failed attempt, 30 s at most, until one connects or the user unticks the item or disconnects.
// The waits are timers: the window goes on answering meanwhile.
class AutoReconnect : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFirstWait{1000};
    static constexpr std::chrono::milliseconds kLongestWait{30000};

    // attempt makes the next attempt: its number since the last connection (1, 2, ...) and the
    // wait before it.
    using Attempt = std::function<void(int number, std::chrono::milliseconds waited)>;
    AutoReconnect(QAction &option, Attempt attempt, QObject *parent);

    // The connection ended by the peer, or the attempt failed: the next one is due, when ticked.
    void ended();
    // A connection was made: the next end starts with the first wait again.
    void connected();
    // The user took over (Disconnect, or Connect by hand): no attempt waits any more.
    void cancel();
    bool attemptWaits() const { return timer_.isActive(); }

    // Tests wait less than a second.
    void setWaits(std::chrono::milliseconds first, std::chrono::milliseconds longest);

private:
    QAction &option_;
    Attempt attempt_;
    QTimer timer_;
    std::chrono::milliseconds first_ = kFirstWait;
    std::chrono::milliseconds longest_ = kLongestWait;
    std::chrono::milliseconds next_ = kFirstWait; // the wait before the next attempt
    int attempts_ = 0;                            // since the last connection
};

} // namespace quay
