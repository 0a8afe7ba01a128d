// SPDX-License-Identifier: MIT
#pragma once

#include "core/repeat_plan.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

namespace quay {

// Sends a text every interval from a precise timer, the given number of times or until stopped,
// each send from the event loop, so that the window answers between them. The text is asked for
// anew at each send (the send line's text as it was at the start, or a message as it is now).
class RepeatedSend : public QObject {
    Q_OBJECT

public:
    struct Steps {
        // The text of the next send as typed, tags unexpanded, one byte per character.
        std::function<std::string()> text;
        // Whether an earlier send is still going out (a file, or paced bytes): the send waits
        // for the next tick, so that nothing lands in the middle of it and nothing piles up.
        std::function<bool()> earlierSendUnderWay;
        // One send of the text (a <COUNT> in it already replaced), as Send makes one; false when
        // it failed or there is no connection to send over: the repeat stops there.
        std::function<bool(const std::string &typed)> send;
    };

    RepeatedSend(Steps steps, QObject *parent);

    // Starts the repeat; the first send goes out at once.
    void start(const RepeatPlan &plan);
    // Stops before the next send; nothing more goes out.
    void stop();

    bool isRunning() const { return timer_.isActive(); }
    std::uint64_t sentCount() const { return sent_; }
    const RepeatPlan &plan() const { return plan_; }

signals:
    // The repeat has ended: done, stopped or failed.
    void ended();

private:
    void sendNext();

    Steps steps_;
    RepeatPlan plan_;
    QTimer timer_;
    std::uint64_t sent_ = 0;
};

} // namespace quay
