// SPDX-License-Identifier: MIT
#pragma once

#include "network/socket_control.h"

#include <QPointer>

namespace quay {

// While it lives, a new client waits in the system's queue: a command whose dialog is open
// (Save, Send File) acts on the connection it was chosen on, and a new client's connection would
// clear what it works on or take the place of the connection it is for. A window that goes with
// the command under way may have let go of its socket first.
class HeldConnectionRequests {
public:
    explicit HeldConnectionRequests(SocketControl &socket) : socket_(&socket) {
        socket_->holdConnectionRequests(true);
    }
    ~HeldConnectionRequests() {
        if (socket_)
            socket_->holdConnectionRequests(false);
    }
    HeldConnectionRequests(const HeldConnectionRequests &) = delete;
    HeldConnectionRequests &operator=(const HeldConnectionRequests &) = delete;

private:
    QPointer<SocketControl> socket_;
};

} // namespace quay
