// SPDX-License-Identifier: MIT
#include "mainwindow/paced_writer.h"

#include "core/failure.h"
#include "network/socket_control.h"

#include <optional>
#include <utility>

namespace quay {

PacedWriter::PacedWriter(SocketControl &socket, Sent sent, Failed failed, Held held,
                         QObject *parent)
    : QObject(parent), socket_(socket), sent_(std::move(sent)), failed_(std::move(failed)),
      held_(std::move(held)) {
    // A pause of a millisecond must stay one: a coarse timer may stretch it twentyfold.
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, &PacedWriter::stepFromTimer);
}

void PacedWriter::setPace(const Pace &pace) {
    pace_ = pace;
    steps_ = PacedBytes(pace);
}

void PacedWriter::write(const std::string &bytes) {
    const bool idle = waitingBytes() == 0 && !pause_.isActive();
    if (idle && !pace_.isOn()) {
        socket_.sendData(bytes);
        sent_(bytes);
        return;
    }
    waiting_.append(bytes);
    if (idle)
        sendStep();
}

void PacedWriter::dropWaiting() {
    pause_.stop();
    waiting_.clear();
    taken_ = 0;
    steps_ = PacedBytes(pace_);
}

// Sends the bytes up to the end of the next step, and starts the pause that follows it.
void PacedWriter::sendStep() {
    const std::string_view rest = std::string_view(waiting_).substr(taken_);
    std::size_t length = 0;
    bool pause = false;
    while (length < rest.size() && !pause) {
        const PacedBytes::Step step = steps_.next(rest.substr(length));
        length += step.length;
        pause = step.pauseAfter;
    }
    const std::string bytes(rest.substr(0, length));
    try {
        socket_.sendData(bytes);
    } catch (...) {
        dropWaiting();
        throw;
    }
    taken_ += length;
    if (waitingBytes() == 0) {
        waiting_.clear();
        taken_ = 0;
    }
    if (pause)
        pause_.start(pace_.delay);
    sent_(bytes);
}

void PacedWriter::stepFromTimer() {
    if (waitingBytes() == 0)
        return;
    // The connection the bytes were for has gone: they were never sent, and no failure is due.
    if (socket_.state() != SocketControl::Connected) {
        dropWaiting();
        return;
    }
    if (held_()) {
        pause_.start(pace_.delay);
        return;
    }
    const std::optional<CaughtFailure> failure = catchFailure([this] { sendStep(); });
    if (failure)
        failed_(failure->description);
}

} // namespace quay
