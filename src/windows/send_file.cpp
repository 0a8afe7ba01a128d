// SPDX-License-Identifier: MIT
#include "windows/send_file.h"

#include "core/failure.h"
#include "platform/socket_control.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quay {

// Three events lead to pump(): the socket took bytes, the socket closed, or the timer fired. Each
// just asks pump() to look at the present state, so an extra or late call does no harm.
FileSender::FileSender(SocketControl &socket, const QString &path, PieceQueued pieceQueued,
                       QObject *parent)
    : QObject(parent), socket_(socket), file_(path), pieceQueued_(std::move(pieceQueued)) {
    connect(&socket_, &SocketControl::bytesWritten, this, &FileSender::pump);
    connect(&socket_, &SocketControl::closed, this, &FileSender::pump);
    // A connection ended from this side raises no event of the socket's: look now and then.
    connectionCheck_.setInterval(200);
    connect(&connectionCheck_, &QTimer::timeout, this, &FileSender::pump);
}

QString FileSender::fileName() const { return QFileInfo(file_.fileName()).fileName(); }

// What was handed to the socket less what still waits there: 4 MiB queued with 1 MiB waiting gives
// 3 MiB. The floor of 0 covers a socket queue that also holds bytes from elsewhere.
qint64 FileSender::sentBytes() const {
    return std::max<qint64>(0, queued_ - socket_.bytesToWrite());
}

void FileSender::start() {
    if (!file_.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open %1: %2").arg(file_.fileName(), file_.errorString()));
        return;
    }
    if (file_.isSequential()) {
        fail(QStringLiteral("%1 is no regular file").arg(file_.fileName()));
        return;
    }
    // The size is fixed here, so bytes appended to the file later are not sent. An empty file
    // skips the loop in pump() and can finish within start(), so finished must be connected
    // before.
    size_ = file_.size();
    // Started before pump(), because pump() may end the send and stop the timer; the other order
    // would leave it running.
    connectionCheck_.start();
    pump();
}

void FileSender::cancel() {
    if (!done_)
        finish(Outcome::Cancelled, {});
}

void FileSender::fail(const QString &description) {
    if (!done_)
        finish(Outcome::Failed, description);
}

void FileSender::connectionEnded() {
    fail(QStringLiteral("The connection ended after %1 of %2 bytes of %3 were sent; the rest was "
                        "not sent")
             .arg(sentBytes())
             .arg(size_)
             .arg(fileName()));
}

void FileSender::pump() {
    if (done_)
        return;
    if (socket_.state() != SocketControl::Connected) {
        connectionEnded();
        return;
    }
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        // The limit is tested before a piece is added, so the queue can pass it by less than one
        // piece.
        while (queued_ < size_ && socket_.bytesToWrite() < kQueueLimit) {
            piece_.resize(static_cast<std::size_t>(std::min(kPieceSize, size_ - queued_)));
            const qint64 got = file_.read(piece_.data(), static_cast<qint64>(piece_.size()));
            if (got < 0)
                throw Failure("Cannot read " + fileName().toStdString() + ": "
                              + file_.errorString().toStdString());
            // Without this the loop would spin forever, as queued_ would no longer grow towards
            // size_.
            if (got == 0)
                throw Failure(fileName().toStdString() + " became shorter while it was sent");
            // A read may give less than was asked for; only the bytes read go out, and the next
            // turn carries on after them.
            piece_.resize(static_cast<std::size_t>(got));
            socket_.sendData(piece_);
            pieceQueued_(static_cast<std::uint64_t>(queued_), piece_);
            queued_ += got;
        }
    });
    if (failure) {
        fail(QString::fromStdString(failure->description));
        return;
    }
    // A modal progress window turns the event loop as it shows the progress: the send may have
    // ended, and its owner let go of it, meanwhile.
    const QPointer<FileSender> alive(this);
    emit progressed(sentBytes(), size_);
    // alive comes first because the members are gone once a receiver has deleted this object.
    // Queuing the last piece is not the end: the socket must have drained too.
    if (alive && queued_ == size_ && socket_.bytesToWrite() == 0)
        finish(Outcome::Sent, {});
}

// A send ends once: whatever ends it later finds it ended.
void FileSender::finish(Outcome outcome, const QString &description) {
    if (done_)
        return;
    // Set before the signal, so that a receiver calling cancel(), or a nested pump(), finds the
    // send ended.
    done_ = true;
    connectionCheck_.stop();
    file_.close();
    emit finished(outcome, description);
}

} // namespace quay
