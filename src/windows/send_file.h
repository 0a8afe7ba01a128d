// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quay {

class SocketControl;

// Streams one file's bytes, exactly as they are, into the connected socket: a piece at a time,
// topping up the socket's queue as the system takes what was queued, so that memory stays the
// same whatever the file's size and the event loop keeps running between pieces.
class FileSender : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Sent, Cancelled, Failed };

    // Told of each piece as it is queued: its offset in the file and its bytes.
    using PieceQueued = std::function<void(std::uint64_t offset, std::string_view bytes)>;

    // The most bytes read from the file at once, and the most left queued in the socket.
    static constexpr qint64 kPieceSize = qint64{1} << 20;
    static constexpr qint64 kQueueLimit = 4 * kPieceSize;

    FileSender(SocketControl &socket, const QString &path, PieceQueued pieceQueued,
               QObject *parent = nullptr);

    // Opens the file and starts sending; a file that cannot be read fails at once.
    void start();
    // Stops queuing; what is queued already still goes out.
    void cancel();
    // Stops with a failure: the connection the file was for has gone.
    void connectionEnded();

    QString fileName() const; // without its folder
    qint64 size() const { return size_; }
    // Bytes the system has taken so far.
    qint64 sentBytes() const;

signals:
    void progressed(qint64 sent, qint64 size);
    void finished(FileSender::Outcome outcome, const QString &description);

private:
    void pump();
    void fail(const QString &description);
    void finish(Outcome outcome, const QString &description);

    SocketControl &socket_;
    QFile file_;
    PieceQueued pieceQueued_;
    QTimer connectionCheck_;
    std::string piece_;
    qint64 size_ = 0;
    qint64 queued_ = 0;
    bool done_ = false;
};

} // namespace quay
