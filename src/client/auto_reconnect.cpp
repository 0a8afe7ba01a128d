// SPDX-License-Identifier: MIT
#include "client/auto_reconnect.h"

#include <QAction>

#include <algorithm>
#include <utility>

namespace quay {

// A single-shot timer spaces the attempts: ended() starts it, its timeout calls attempt_, and the
// owner reports the outcome through connected() or ended().
AutoReconnect::AutoReconnect(QAction &option, Attempt attempt, QObject *parent)
    : QObject(parent), option_(option), attempt_(std::move(attempt)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const std::chrono::milliseconds waited = next_;
        // By default the waits run 1, 2, 4, 8, 16, then 30 s. Set before attempt_ runs, since an
        // attempt refused at once calls ended() from inside it.
        next_ = std::min(next_ * 2, longest_);
        attempt_(++attempts_, waited);
    });
    connect(&option_, &QAction::toggled, this, [this](bool on) {
        if (!on)
            cancel();
    });
}

void AutoReconnect::ended() {
    if (option_.isChecked())
        timer_.start(next_);
}

void AutoReconnect::connected() {
    next_ = first_;
    attempts_ = 0;
}

void AutoReconnect::cancel() {
    timer_.stop();
    connected();
}

void AutoReconnect::setWaits(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    first_ = first;
    longest_ = longest;
    next_ = first;
}

} // namespace quay
