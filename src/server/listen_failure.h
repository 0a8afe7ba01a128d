// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"

#include <QString>

namespace quay {

// What the user is told when the server cannot listen on the port (the box's number, as read):
// the cause, and what to do about it.
QString listenFailureMessage(const CaughtFailure &failure, double port);

} // namespace quay
