// SPDX-License-Identifier: MIT
#include "mainwindow/conversation_display.h"

#include "app/trap.h"
#include "core/connection_event.h"
#include "core/time_stamp.h"
#include "mainwindow/re_render_job.h"
#include "view/traffic_view.h"

#include <string>
#include <utility>

namespace quay {

ConversationDisplay::ConversationDisplay(Conversation &conversation, TrafficView &view,
                                         std::function<ShowOptions()> options,
                                         const QObject &owner)
    : conversation_(conversation), view_(view), options_(std::move(options)), owner_(owner) {
    view_.setConversation(&conversation_);
    conversation_.addObserver(this);
}

// The display's re-render ends with it, so that nothing waits for it.
ConversationDisplay::~ConversationDisplay() {
    conversation_.removeObserver(this);
    if (job_)
        job_->disconnect(this);
    if (conversation_.reRendering())
        conversation_.endReRender();
}

void ConversationDisplay::reRender() {
    if (ReRenderJob *old = job_.data()) {
        job_ = nullptr;
        old->disconnect(this);
        old->cancel();
        old->deleteLater();
    }
    emit rebuildStarted();
    view_.setDisplayVisible(false, QStringLiteral("Showing the received data anew..."));
    conversation_.startReRender(options_().parts);
    view_.clear();
    auto *job = new ReRenderJob(conversation_, *this, this);
    job_ = job;
    connect(job, &ReRenderJob::failed, this, [this](const QString &description) {
        logFailure(owner_.objectName().toStdString(), "SwitchView", description.toStdString());
    });
    connect(job, &ReRenderJob::finished, this, [this](bool completed) { end(completed); });
    job->start();
}

void ConversationDisplay::end(bool finished) {
    if (ReRenderJob *job = job_.data()) {
        job_ = nullptr;
        job->disconnect(this);
        job->cancel();
        job->deleteLater();
    }
    if (finished)
        view_.setSelStart(view_.length());
    view_.setDisplayVisible(true);
    if (conversation_.reRendering())
        conversation_.endReRender(); // what waits in the socket is taken in now
    emit rebuildEnded(finished);
}

void ConversationDisplay::show(const ShowStep &step, std::int64_t sliceBytes) {
    const DisplayFilters filters = options_().filters;
    switch (step.kind) {
    case ShowStep::Kind::Received:
        view_.appendBytesInSlices(ByteSource::Received, step.offset, step.length, filters,
                                  kTextColor, kMarkerColor, sliceBytes);
        break;
    case ShowStep::Kind::Sent:
        view_.appendBytesInSlices(ByteSource::Sent, step.offset, step.length, filters,
                                  kSentTextColor, kMarkerColor, sliceBytes);
        break;
    case ShowStep::Kind::TimeStamp: {
        // Each stamp starts a line: after text that has not ended its own, a line end comes first.
        std::string stamp = view_.textEndsAtLineStart() ? std::string() : std::string("\r\n");
        stamp += timeStamp(step.timeMicros);
        view_.appendText(stamp, kMarkerColor);
        break;
    }
    case ShowStep::Kind::Event:
        showEvent(conversation_.record().event(static_cast<std::uint64_t>(step.offset)),
                  step.timeMicros);
        break;
    }
}

void ConversationDisplay::showEvent(const ConnectionEvent &event, std::int64_t timeMicros) {
    std::string line = view_.textEndsAtLineStart() ? std::string() : std::string("\r\n");
    line += connectionEventLine(event, timeMicros);
    line += "\r\n";
    view_.appendText(line, kMarkerColor);
}

void ConversationDisplay::showMore(std::int64_t sliceBytes) { view_.appendMore(sliceBytes); }

bool ConversationDisplay::isShowing() const { return view_.isAppending(); }

void ConversationDisplay::showLive(const ShowStep &step, std::int64_t timeMicros, bool stamped) {
    const bool following = view_.isFollowing();
    if (stamped)
        show({.kind = ShowStep::Kind::TimeStamp, .timeMicros = timeMicros}, 0);
    show(step, step.length);
    if (following)
        view_.setSelStart(view_.length(), TrafficView::CaretView::KeepPlace);
}

// An arrival is shown while the display is suspended; when memory runs out the view is as it
// was and the conversation gives the arrival back.
void ConversationDisplay::received(const Piece &piece) {
    view_.setDisplayVisible(false);
    try {
        showLive({.kind = ShowStep::Kind::Received, .offset = piece.offset, .length = piece.length},
                 piece.timeMicros, options_().parts.times);
    } catch (...) {
        view_.setDisplayVisible(true);
        throw;
    }
    view_.setDisplayVisible(true);
}

void ConversationDisplay::sent(std::string_view bytes, std::int64_t timeMicros) {
    const ShowOptions options = options_();
    if (!options.parts.sends || !conversation_.keepsSentBytes() || bytes.empty())
        return;
    if (reRendering()) { // the conversation is shown anew from the record, which holds this send
        reRender();
        return;
    }
    const auto length = static_cast<std::int64_t>(bytes.size());
    const auto offset = static_cast<std::int64_t>(conversation_.sentBytes().size()) - length;
    showLive({.kind = ShowStep::Kind::Sent, .offset = offset, .length = length}, timeMicros,
             options.parts.times);
}

// An event is shown as it comes, as an arrival is; a re-render under way starts over, for the
// record it walks holds the event.
void ConversationDisplay::connectionEvent(const ConnectionEvent &event, std::int64_t timeMicros) {
    if (reRendering()) {
        reRender();
        return;
    }
    const bool following = view_.isFollowing();
    showEvent(event, timeMicros);
    if (following)
        view_.setSelStart(view_.length(), TrafficView::CaretView::KeepPlace);
}

// The view reads its pieces from the conversation's bytes until it is cleared; it is emptied
// before a re-render under way ends, so that what waits for the re-render finds it empty.
void ConversationDisplay::clearing() {
    view_.clear();
    if (job_)
        end(false);
}

} // namespace quay
