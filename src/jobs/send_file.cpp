// SPDX-License-Identifier: MIT
#include "jobs/send_file.h"

#include "core/failure.h"
#include "network/socket_control.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quay {

namespace {

// Why what the path names cannot be sent, for anything but a regular file: a pipe or a device
// has no end to send up to, and opening one may wait for a writer or act on the device.
std::optional<QString> whyNoFile(mode_t mode) {
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

FileSender::FileSender(SocketControl &socket, const QString &path, PieceQueued pieceQueued,
                       QObject *parent)
    : Job(parent), socket_(&socket), path_(path), pieceQueued_(std::move(pieceQueued)) {
    // The socket's signals only ask for a step: it is taken from the event loop, never inside
    // them, so that nothing the send's end sets off runs while the socket is in the middle of
    // its own work.
    pumpSoon_.setSingleShot(true);
    pumpSoon_.setInterval(0);
    connect(&pumpSoon_, &QTimer::timeout, this, &FileSender::pump);
    connect(&socket, &SocketControl::bytesWritten, this, [this](qint64 bytes) {
        taken_ += bytes;
        pumpSoon();
    });
    connect(&socket, &SocketControl::closed, this, &FileSender::pumpSoon);
    // A connection ended from this side raises no event of the socket's: look now and then.
    connectionCheck_.setInterval(200);
    connect(&connectionCheck_, &QTimer::timeout, this, &FileSender::pump);
    // A pause of a millisecond or so must stay one: a coarse timer may stretch it by a twentieth
    // of a second.
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, &FileSender::pump);
}

void FileSender::setPace(const Pace &pace) {
    pace_ = pace;
    steps_ = PacedBytes(pace);
}

QString FileSender::fileName() const { return QFileInfo(path_).fileName(); }

// What the socket held before the file goes out first; the file's bytes follow, and nothing
// else is queued while they are sent (the window takes no input meanwhile). Once the send has let
// go of the socket, the count stays where it was.
qint64 FileSender::sentBytes() const { return std::clamp<qint64>(taken_ - ahead_, 0, queued_); }

void FileSender::start() {
    if (const std::optional<QString> refusal = open()) {
        fail(QStringLiteral("Cannot send %1: %2").arg(path_, *refusal));
        return;
    }
    size_ = file_.size();
    ahead_ = socket_ ? socket_->bytesToWrite() : 0;
    taken_ = 0;
    connectionCheck_.start();
    pumpSoon();
}

// Looks before it opens, and opens without waiting: a named pipe would otherwise hold the
// program until some other program opened it for writing. What the path names is looked at
// again once open, in case it changed in between.
std::optional<QString> FileSender::open() {
    const QByteArray path = QFile::encodeName(path_);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return systemReason(errno);
    if (const std::optional<QString> refusal = whyNoFile(status.st_mode))
        return refusal;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    std::optional<QString> refusal;
    if (::fstat(fd, &status) != 0)
        refusal = systemReason(errno);
    else
        refusal = whyNoFile(status.st_mode);
    if (refusal || !file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!refusal)
            refusal = file_.errorString();
        ::close(fd);
        return refusal;
    }
    return std::nullopt;
}

void FileSender::cancel() {
    if (isFinished())
        return;
    stop();
    finish(Outcome::Cancelled);
}

void FileSender::fail(const QString &description) {
    if (isFinished())
        return;
    stop();
    finish(Outcome::Failed, description);
}

void FileSender::stop() {
    pumpSoon_.stop();
    connectionCheck_.stop();
    pause_.stop();
    file_.close();
    if (socket_)
        socket_->disconnect(this);
    socket_ = nullptr;
}

// Told from inside the handler of the connection's end (or of the next connection's start): the
// socket is let go of now, and the failure is told from the event loop.
void FileSender::connectionEnded() {
    if (isFinished() || !socket_)
        return;
    stop();
    const QString description =
        QStringLiteral("The connection ended after %1 of %2 bytes of %3 were sent; the rest was "
                       "not sent")
            .arg(sentBytes())
            .arg(size_)
            .arg(fileName());
    QMetaObject::invokeMethod(this, [this, description] { fail(description); }, Qt::QueuedConnection);
}

void FileSender::pumpSoon() {
    if (socket_)
        pumpSoon_.start();
}

void FileSender::pump() {
    if (isFinished() || !socket_)
        return;
    if (socket_->state() != SocketControl::Connected) {
        connectionEnded();
        return;
    }
    SocketControl &socket = *socket_;
    const std::optional<CaughtFailure> failure = catchFailure([&] { queueSteps(socket); });
    if (failure) {
        fail(QString::fromStdString(failure->description));
        return;
    }
    // A handler of the progress may turn the event loop: the send may be over, and let go
    // of, by the time it returns.
    const QPointer<FileSender> alive(this);
    emit progressed(sentBytes(), size_);
    if (alive && !isFinished() && socket_ && sentBytes() == size_) {
        stop();
        finish(Outcome::Done);
    }
}

void FileSender::queueSteps(SocketControl &socket) {
    while (!pause_.isActive() && queued_ < size_ && socket.bytesToWrite() < kQueueLimit) {
        if (pieceTaken_ == piece_.size()) {
            piece_.resize(static_cast<std::size_t>(std::min(kPieceSize, size_ - queued_)));
            const qint64 got = file_.read(piece_.data(), static_cast<qint64>(piece_.size()));
            if (got < 0)
                throw Failure("Cannot read " + fileName().toStdString() + ": "
                              + file_.errorString().toStdString());
            if (got == 0)
                throw Failure(fileName().toStdString() + " became shorter while it was sent");
            piece_.resize(static_cast<std::size_t>(got));
            pieceTaken_ = 0;
        }
        const std::string_view rest = std::string_view(piece_).substr(pieceTaken_);
        const PacedBytes::Step step = steps_.next(rest);
        // Without a pace the step is the whole piece: it goes out without a copy.
        if (step.length == piece_.size())
            socket.sendData(piece_);
        else
            socket.sendData(std::string(rest.substr(0, step.length)));
        pieceQueued_(static_cast<std::uint64_t>(queued_), rest.substr(0, step.length));
        pieceTaken_ += step.length;
        queued_ += static_cast<qint64>(step.length);
        if (step.pauseAfter)
            pause_.start(pace_.delay);
    }
}

} // namespace quay
