// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/main_window.h"
#include "support/wait.h"

#include <QTcpSocket>

#include <string>

namespace quay::test {

// Sends bytes from a test peer and waits until the window's raw buffer has grown by them. The
// deadline grows with the bytes: a sanitized build on a busy machine takes a flood in many times
// slower than a user's build.
inline bool peerSends(QTcpSocket &peer, const MainWindow &window, const std::string &bytes) {
    const std::size_t before = window.conversation().receivedBytes().size();
    peer.write(bytes.data(), static_cast<qint64>(bytes.size()));
    peer.flush();
    const int deadlineMs = 5000 + static_cast<int>(bytes.size() >> 20) * 1000;
    return waitUntil([&] { return window.conversation().receivedBytes().size() >= before + bytes.size(); },
                     deadlineMs);
}

// What a test peer has received, once it holds count bytes (or the deadline passed).
inline std::string peerReceives(QTcpSocket &peer, std::size_t count) {
    std::string received;
    waitUntil([&] {
        received += peer.readAll().toStdString();
        return received.size() >= count;
    });
    return received;
}

} // namespace quay::test
