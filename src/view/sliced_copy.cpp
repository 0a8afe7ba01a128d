// SPDX-License-Identifier: MIT
#include "view/sliced_copy.h"

#include "core/tags.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quay {

namespace {

// Characters or bytes made in one step: well under a millisecond's work, so that a slice ends
// close to its deadline.
constexpr std::int64_t kPiece = std::int64_t{256} << 10;

} // namespace

SlicedCopy::SlicedCopy(Kind kind, std::int64_t count, Read read, std::int64_t limit,
                       QObject *parent)
    : Job(parent), kind_(kind), count_(count), read_(std::move(read)), limit_(limit) {
    slices_.setSingleShot(true);
    // Each run restarts this single-shot timer only if work is left.
    connect(&slices_, &QTimer::timeout, this, [this] { makeUntil(Clock::now() + sliceTime_); });
}

// The deadline is never reached, so the loop in makeUntil ends only when the text is whole or the
// job has ended, and the timer is not started.
void SlicedCopy::makeAtOnce() { makeUntil(Clock::time_point::max()); }

void SlicedCopy::startInSlices(Clock::duration sliceTime) {
    sliceTime_ = sliceTime;
    makeUntil(Clock::now() + sliceTime_);
}

void SlicedCopy::cancel() {
    // A job that has already ended keeps its state, and finish() is not called a second time.
    if (state_ == State::Working)
        end(State::Cancelled);
}

std::int64_t SlicedCopy::nextPieceEnd() const { return std::min(count_, at_ + kPiece); }

void SlicedCopy::makeUntil(Clock::time_point deadline) {
    try {
        if (!prepared_) {
            prepared_ = true;
            // A byte makes one character at least; Copy's line ends only ever make fewer.
            if (count_ > limit_) {
                end(State::TooLarge);
                return;
            }
            // Takes the room for the whole text up front, so a lack of memory tends to show here,
            // before any character is read.
            if (kind_ == Kind::Characters)
                characters_.emplace(static_cast<qsizetype>(count_));
        }
        while (state_ == State::Working && at_ < count_) {
            if (kind_ == Kind::Characters)
                stepCharacters();
            else
                stepTags();
            if (Clock::now() >= deadline)
                break;
        }
    } catch (const std::bad_alloc &) {
        // The partial text is let go before the failure is reported.
        characters_.reset();
        tags_ = QString();
        end(State::OutOfMemory);
        return;
    }
    if (state_ != State::Working)
        return;
    // With count_ at 0 the loop never runs and counting_ stays true, so an empty Copy as Tags is
    // let through here as Done.
    if (at_ == count_ && !(kind_ == Kind::Tags && counting_ && count_ > 0)) {
        end(State::Done);
        return;
    }
    // Counting, then making: Copy as Tags goes over its bytes twice.
    const bool twice = kind_ == Kind::Tags;
    // For 1,000,000 bytes, the first piece of the second pass reports 1,262,144 of 2,000,000, so
    // progress does not fall back when at_ returns to 0.
    emit progressed(twice && !counting_ ? count_ + at_ : at_, twice ? 2 * count_ : count_);
    slices_.start();
}

void SlicedCopy::stepCharacters() {
    const std::int64_t end = nextPieceEnd();
    read_(at_, end, [this](std::string_view piece) {
        characters_->append(piece);
        return true;
    });
    at_ = end;
}

// A piece of bytes and the first byte after it, which decides whether a "<" at the piece's end
// could start a tag.
void SlicedCopy::stepTags() {
    const std::int64_t end = nextPieceEnd();
    piece_.clear();
    // Of 300,000 bytes, the first step reads 262,145 and keeps the last for after; the second
    // reads up to the end, and after is empty.
    read_(at_, std::min(count_, end + 1), [this](std::string_view part) {
        piece_.append(part);
        return true;
    });
    const std::string_view bytes = std::string_view(piece_).substr(0, static_cast<std::size_t>(end - at_));
    const std::string_view after = std::string_view(piece_).substr(bytes.size());
    if (counting_) {
        tagLength_ += static_cast<std::int64_t>(namesTelnet_ ? tagTextLength(bytes, after, telnet_)
                                                             : tagTextLength(bytes, after));
        // Checked after every piece, so counting stops soon after the limit is passed.
        if (tagLength_ > limit_) {
            this->end(State::TooLarge);
            return;
        }
        at_ = end;
        if (at_ == count_) {
            // The second pass must start from the same place and framing as the first, or its text
            // would not match the length counted.
            counting_ = false;
            at_ = 0;
            telnet_ = first_;
            tags_.reserve(static_cast<qsizetype>(tagLength_));
        }
        return;
    }
    const std::string text = namesTelnet_ ? bytesAsTags(bytes, after, telnet_) : bytesAsTags(bytes, after);
    tags_.append(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
    at_ = end;
}

// state_ is set before finish(), so whoever is told of the end can already read state() and, when
// Done, call take().
void SlicedCopy::end(State state) {
    state_ = state;
    slices_.stop();
    switch (state) {
    case State::Done:
        finish(Outcome::Done);
        break;
    case State::Cancelled:
        finish(Outcome::Cancelled);
        break;
    case State::TooLarge:
        finish(Outcome::Failed, QStringLiteral("The text to copy is too large"));
        break;
    case State::OutOfMemory:
        finish(Outcome::Failed, QStringLiteral("There is no memory for the text to copy"));
        break;
    case State::Working:
        break;
    }
}

// Moves the text out, so it can be taken once. For characters it needs characters_, which is empty
// before the first step and after running out of memory.
QString SlicedCopy::take() {
    return kind_ == Kind::Characters ? characters_->take() : std::move(tags_);
}

} // namespace quay
