#pragma once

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

} // namespace quay
