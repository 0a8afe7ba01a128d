// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QRect>
#include <QTcpSocket>

#include <optional>

namespace quay::test {

// The smallest VNC viewer that lets a test look at a program started on Qt's "vnc" platform and
// press keys there, as a user at that screen would. Speaks RFB 3.3 with raw pixels only.
class VncScreen {
public:
    // Connects to the program's VNC server on 127.0.0.1, retrying while the program starts.
    bool connectTo(quint16 port, int timeoutMs = 10000);

    // The smallest rectangle holding every pixel the program has painted: where its windows are.
    // Empty when nothing is painted yet; nothing on a protocol failure.
    std::optional<QRect> paintedArea();

    void pressEnter();

private:
    bool handshake();
    std::optional<QByteArray> read(qint64 count);
    void sendKey(quint32 keySym, bool down);

    QTcpSocket socket_;
    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 0;
    bool bigEndian_ = false;
};

} // namespace quay::test
