// SPDX-License-Identifier: MIT
#include "mainwindow/repeated_send.h"

#include "core/count_tag.h"

#include <utility>

namespace quay {

RepeatedSend::RepeatedSend(Steps steps, QObject *parent)
    : QObject(parent), steps_(std::move(steps)) {
    // A coarse timer may stretch an interval of a millisecond twentyfold.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RepeatedSend::sendNext);
}

void RepeatedSend::start(const RepeatPlan &plan) {
    stop();
    plan_ = plan;
    sent_ = 0;
    timer_.start(plan_.interval);
    sendNext();
}

void RepeatedSend::stop() {
    if (!timer_.isActive())
        return;
    timer_.stop();
    emit ended();
}

void RepeatedSend::sendNext() {
    if (!timer_.isActive() || steps_.earlierSendUnderWay())
        return;
    std::string typed = steps_.text();
    if (plan_.expandCount)
        typed = expandCountTag(typed, sent_ + 1);
    if (!steps_.send(typed)) {
        stop();
        return;
    }
    ++sent_;
    if (!plan_.untilStopped() && sent_ >= plan_.times)
        stop();
}

} // namespace quay
