// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"

#include <QObject>

#include <optional>
#include <string>
#include <utility>

namespace quay {

// Writes one error-log line for a failure of procedure in owner (a window's objectName() or a
// module's name).
void logFailure(const std::string &owner, const char *procedure, const std::string &description);

// Runs body with its failures trapped: a failure is logged under procedure and swallowed, so that
// no exception leaves an event handler. Returns whether body ran to its end. A handler that must
// look at the failure first uses catchFailure and logs it with logFailure.
template <typename Body>
bool trap(const std::string &owner, const char *procedure, Body &&body) {
    const std::optional<CaughtFailure> failure = catchFailure(std::forward<Body>(body));
    if (failure)
        logFailure(owner, procedure, failure->description);
    return !failure;
}

template <typename Body>
bool trap(const QObject *owner, const char *procedure, Body &&body) {
    return trap(owner->objectName().toStdString(), procedure, std::forward<Body>(body));
}

} // namespace quay
