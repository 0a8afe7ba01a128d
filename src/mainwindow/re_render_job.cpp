// SPDX-License-Identifier: MIT
#include "mainwindow/re_render_job.h"

#include "core/conversation.h"
#include "core/failure.h"
#include "mainwindow/conversation_display.h"

#include <QElapsedTimer>

#include <algorithm>
#include <optional>

namespace quay {

ReRenderJob::ReRenderJob(Conversation &conversation, ConversationDisplay &display, QObject *parent)
    : QObject(parent), conversation_(conversation), display_(display) {
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &ReRenderJob::runSlice);
}

void ReRenderJob::start() {
    running_ = true;
    runSlice();
    if (running_)
        slices_.start();
}

void ReRenderJob::cancel() {
    if (running_)
        finish(false);
}

void ReRenderJob::runSlice() {
    bool done = false;
    const std::optional<CaughtFailure> failure = catchFailure([&] { done = showSlice(); });
    if (failure) {
        emit failed(QString::fromStdString(failure->description));
        finish(false);
        return;
    }
    emit progressed(done_, total());
    if (done)
        finish(true);
}

bool ReRenderJob::showSlice() {
    QElapsedTimer slice;
    slice.start();
    do {
        if (display_.isShowing()) {
            display_.showMore(kSliceBytes);
            const std::int64_t part = std::min(pieceLeft_, kSliceBytes);
            pieceLeft_ -= part;
            done_ += part;
        } else if (const std::optional<ShowStep> step = conversation_.nextReRenderStep()) {
            display_.show(*step, kSliceBytes);
            const std::int64_t part = std::min(step->length, kSliceBytes);
            pieceLeft_ = step->length - part;
            done_ += part;
        } else {
            done_ = total();
            return true;
        }
    } while (slice.nsecsElapsed() < conversation_.reRenderSliceNanoseconds());
    return false;
}

void ReRenderJob::finish(bool completed) {
    slices_.stop();
    running_ = false;
    emit finished(completed);
}

// Sends are kept only while they are shown.
std::int64_t ReRenderJob::total() const {
    return static_cast<std::int64_t>(conversation_.receivedBytes().size()
                                     + conversation_.sentBytes().size());
}

} // namespace quay
