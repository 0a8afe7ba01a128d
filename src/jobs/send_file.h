// SPDX-License-Identifier: MIT
#pragma once

#include "core/paced_bytes.h"
#include "jobs/job.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quay {

class SocketControl;

// Streams one file's bytes, exactly as they are, into the connected socket: a piece at a time,
// topping up the socket's queue as the system takes what was queued, so that memory stays the
// same whatever the file's size and the event loop keeps running between pieces. The sender is
// bound to the connection it was started on: once that ends (the socket says so, or
// connectionEnded() does) it lets go of the socket at once and finishes Failed, saying how many
// bytes the system had taken. It finishes Done once the system has taken the whole file.
// With a pace, the file goes out a step at a time, with the pace's pause after each step.
class FileSender : public Job {
    Q_OBJECT

public:
    // Told of each piece as it is handed to the socket: its offset in the file and its bytes.
    using PieceQueued = std::function<void(std::uint64_t offset, std::string_view bytes)>;

    // The most bytes read from the file at once, and the most left queued in the socket.
    static constexpr qint64 kPieceSize = qint64{1} << 20;
    static constexpr qint64 kQueueLimit = 4 * kPieceSize;

    FileSender(SocketControl &socket, const QString &path, PieceQueued pieceQueued,
               QObject *parent = nullptr);

    // How the file is spread out in time; set before start (off unless set).
    void setPace(const Pace &pace);
    // Opens the file and starts sending; a file that cannot be read, and anything but a regular
    // file (a folder, a named pipe, a device), fails at once, saying why.
    void start();
    // Stops queuing; what is queued already still goes out.
    void cancel() override;
    // The connection the file was for has gone: the socket is not touched again.
    void connectionEnded();

    QString fileName() const; // without its folder
    qint64 size() const { return size_; }
    // Bytes of the file the system has taken so far: what has been sent. Bytes queued in the
    // socket when its connection ends were never sent.
    qint64 sentBytes() const;
    // Bytes of the file handed to the socket so far: those sent, and those queued to follow them.
    qint64 queuedBytes() const { return queued_; }

private:
    // Opens the file for reading, never waiting; why not, when it cannot be sent.
    std::optional<QString> open();
    void pumpSoon();
    void pump();
    // Hands the socket the file's next steps, as far as its queue has room and no pause is due.
    void queueSteps(SocketControl &socket);
    void fail(const QString &description);
    // Lets go of the socket and the file; the send takes no more steps.
    void stop();

    QPointer<SocketControl> socket_;
    const QString path_;
    QFile file_;
    PieceQueued pieceQueued_;
    QTimer pumpSoon_;
    QTimer connectionCheck_;
    Pace pace_;
    PacedBytes steps_{pace_};
    QTimer pause_; // the pace's pause after a step
    std::string piece_;
    std::size_t pieceTaken_ = 0; // bytes of piece_ handed to the socket
    qint64 size_ = 0;
    qint64 queued_ = 0; // bytes of the file handed to the socket
    qint64 ahead_ = 0;  // bytes the socket held when the send started
    qint64 taken_ = 0;  // bytes the system has taken from the socket since
};

} // namespace quay
