#pragma once

#include <QObject>

#include <exception>
#include <string>

namespace quay {

// Writes one error-log line for a failure of procedure in owner (a window's objectName() or a
// module's name).
void LogFailure(const std::string &owner, const char *procedure, const std::string &description);

// Runs body with its failures trapped: a failure is logged under procedure and swallowed, so that
// no exception leaves an event handler. Returns whether body ran to its end.
template <typename Body>
bool Trap(const std::string &owner, const char *procedure, Body &&body) {
    try {
        body();
        return true;
    } catch (const std::exception &failure) {
        LogFailure(owner, procedure, failure.what());
    } catch (...) {
        LogFailure(owner, procedure, "Unexpected failure");
    }
    return false;
}

template <typename Body>
bool Trap(const QObject *owner, const char *procedure, Body &&body) {
    return Trap(owner->objectName().toStdString(), procedure, std::forward<Body>(body));
}

} // namespace quay
