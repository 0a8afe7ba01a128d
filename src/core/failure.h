// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace quay {

// The one failure type of the programs: a description written for a person and a number.
// Handlers catch it (and any std::exception), log one line and carry on.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string &description, int number = 0)
        : std::runtime_error(description), number_(number) {}

    int number() const { return number_; }

private:
    int number_;
};

// Number of the failure a cancelled Save As dialog reports.
inline constexpr int kCancelErrorNumber = 32755;

// What a caught failure said: its description and its number (0 for failures without one).
struct CaughtFailure {
    std::string description;
    int number = 0;
};

// Runs body and hands back the failure it threw, if any, so that no exception leaves it. The one
// place where failures are caught; the callers decide what a failure means (log it, tell the
// user, end a connection).
template <typename Body>
std::optional<CaughtFailure> catchFailure(Body &&body) {
    try {
        body();
        return std::nullopt;
    } catch (const Failure &failure) {
        return CaughtFailure{failure.what(), failure.number()};
    } catch (const std::exception &failure) {
        return CaughtFailure{failure.what()};
    } catch (...) {
        return CaughtFailure{"Unexpected failure"};
    }
}

} // namespace quay
