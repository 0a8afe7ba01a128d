// SPDX-License-Identifier: MIT
#include "e2e/vnc_screen.h"

#include "support/wait.h"

#include <QtEndian>

#include <cstring>

namespace quay::test {

namespace {

// Talks RFB to a program's screen over one blocking socket: connectTo opens the connection and
// handshake agrees on the format, which sets the size and pixel layout that paintedArea relies on.
// So connectTo must have returned true before paintedArea is called. Replies pass through read,
// which delivers exact byte counts and so keeps the stream in step.
constexpr int kReadTimeoutMs = 5000;
constexpr quint32 kReturnKeySym = 0xff0d;

QByteArray big16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

quint16 readBig16(const QByteArray &bytes, int at) {
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

quint32 readBig32(const QByteArray &bytes, int at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace

bool VncScreen::connectTo(quint16 port, int timeoutMs) {
    // Each try drops the previous one and gets 200 ms; the handshake runs once, on the connection
    // that succeeded, and is not retried.
    const bool connected = waitUntil(
        [&] {
            socket_.abort();
            socket_.connectToHost(QHostAddress::LocalHost, port);
            return socket_.waitForConnected(200);
        },
        timeoutMs);
    return connected && handshake();
}

bool VncScreen::handshake() {
    const auto version = read(12);
    if (!version || !version->startsWith("RFB "))
        return false;
    socket_.write("RFB 003.003\n");
    const auto security = read(4);
    if (!security || readBig32(*security, 0) != 1) // 1: no authentication
        return false;
    socket_.write(QByteArray(1, '\1')); // shared session

    const auto init = read(24);
    if (!init)
        return false;
    // The 24 bytes are width, height, 16 bytes of pixel format from offset 4 and the name's length
    // at 20. 32 bits per pixel give 4 bytes.
    width_ = readBig16(*init, 0);
    height_ = readBig16(*init, 2);
    bytesPerPixel_ = static_cast<unsigned char>(init->at(4)) / 8;
    bigEndian_ = init->at(6) != 0;
    if (!read(readBig32(*init, 20))) // the desktop's name
        return false;

    // Pixels in the server's own format, raw encoding only.
    socket_.write(QByteArray(4, '\0') + init->mid(4, 16));
    socket_.write(QByteArray("\x02\x00", 2) + big16(1) + QByteArray(4, '\0'));
    socket_.flush();
    return width_ > 0 && height_ > 0 && bytesPerPixel_ == 4;
}

// Asks for the whole screen, not just changes, so that each call sees windows painted long ago.
std::optional<QRect> VncScreen::paintedArea() {
    socket_.write(QByteArray("\x03\x00", 2) + big16(0) + big16(0) + big16(quint16(width_))
                  + big16(quint16(height_)));
    socket_.flush();

    const auto header = read(4);
    if (!header || header->at(0) != 0) // a frame-buffer update
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(width_) * bytesPerPixel_;
    // Zero-filled, so a pixel that no rectangle covers has top byte 0 and counts as unpainted.
    QByteArray frame(rowBytes * height_, '\0');
    for (int rect = readBig16(*header, 2); rect > 0; --rect) {
        const auto place = read(12);
        if (!place || readBig32(*place, 8) != 0) // raw encoding
            return std::nullopt;
        const int x = readBig16(*place, 0), y = readBig16(*place, 2);
        const int w = readBig16(*place, 4), h = readBig16(*place, 6);
        // The bounds are checked before the rows are copied, since the copy below would otherwise
        // write outside frame.
        const auto pixels = read(qint64(w) * h * bytesPerPixel_);
        if (!pixels || x + w > width_ || y + h > height_)
            return std::nullopt;
        for (int row = 0; row < h; ++row)
            std::memcpy(frame.data() + (y + row) * rowBytes + x * bytesPerPixel_,
                        pixels->constData() + qsizetype(row) * w * bytesPerPixel_,
                        std::size_t(w) * bytesPerPixel_);
    }

    // The screen's image starts out uninitialised; what Qt paints there is 32-bit RGB, whose
    // unused top byte is always 0xff.
    const int topByte = bigEndian_ ? 0 : 3;
    // Grows from empty by one pixel at a time: pixels at (10,5) and (20,8) give a rectangle at
    // (10,5), 11 wide and 4 high.
    QRect painted;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const char *pixel = frame.constData() + y * rowBytes + x * bytesPerPixel_;
            if (static_cast<unsigned char>(pixel[topByte]) == 0xff)
                painted |= QRect(x, y, 1, 1);
        }
    }
    return painted;
}

void VncScreen::pressEnter() {
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return; // the program has ended
    sendKey(kReturnKeySym, true);
    sendKey(kReturnKeySym, false);
    socket_.flush();
}

void VncScreen::sendKey(quint32 keySym, bool down) {
    QByteArray event(8, '\0');
    event[0] = 4;
    event[1] = down ? 1 : 0;
    qToBigEndian(keySym, event.data() + 4);
    socket_.write(event);
}

// The timeout applies to each wait, not to the whole read. A count of 0, as for an empty name,
// returns at once. On a timeout the bytes already taken are lost, so the connection cannot be used
// further.
std::optional<QByteArray> VncScreen::read(qint64 count) {
    QByteArray data;
    while (data.size() < count) {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(kReadTimeoutMs))
            return std::nullopt;
        data += socket_.read(count - data.size());
    }
    return data;
}

} // namespace quay::test
