// SPDX-License-Identifier: MIT
#include "platform/sliced_copy.h"

#include "core/tags.h"

#include <algorithm>
#include <utility>

namespace quay {

namespace {

// Characters or bytes made in one step: well under a millisecond's work, so that a slice ends
// close to its deadline.
constexpr std::int64_t kPiece = std::int64_t{256} << 10;

} // namespace

SlicedCopy::SlicedCopy(Kind kind, std::int64_t count, Read read, std::int64_t limit)
    : kind_(kind), count_(count), read_(std::move(read)), limit_(limit) {
    // A byte makes one character at least; Copy's line ends only ever make fewer.
    if (count_ > limit_) {
        state_ = State::TooLarge;
        return;
    }
    if (kind_ == Kind::Characters)
        characters_.emplace(static_cast<qsizetype>(count_));
    if (count_ == 0)
        state_ = State::Done;
}

std::int64_t SlicedCopy::nextPieceEnd() const { return std::min(count_, at_ + kPiece); }

SlicedCopy::State SlicedCopy::step(Clock::time_point deadline) {
    while (state_ == State::Working) {
        if (kind_ == Kind::Characters)
            stepCharacters();
        else
            stepTags();
        if (Clock::now() >= deadline)
            break;
    }
    return state_;
}

void SlicedCopy::stepCharacters() {
    const std::int64_t end = nextPieceEnd();
    read_(at_, end, [this](std::string_view piece) {
        characters_->append(piece);
        return true;
    });
    at_ = end;
    if (at_ == count_)
        state_ = State::Done;
}

// A piece of bytes and the first byte after it, which decides whether a "<" at the piece's end
// could start a tag.
void SlicedCopy::stepTags() {
    const std::int64_t end = nextPieceEnd();
    piece_.clear();
    read_(at_, std::min(count_, end + 1), [this](std::string_view part) {
        piece_.append(part);
        return true;
    });
    const std::string_view bytes = std::string_view(piece_).substr(0, static_cast<std::size_t>(end - at_));
    const std::string_view after = std::string_view(piece_).substr(bytes.size());
    if (counting_) {
        tagLength_ += static_cast<std::int64_t>(tagTextLength(bytes, after));
        if (tagLength_ > limit_) {
            state_ = State::TooLarge;
            return;
        }
        at_ = end;
        if (at_ == count_) {
            counting_ = false;
            at_ = 0;
            tags_.reserve(static_cast<qsizetype>(tagLength_));
        }
        return;
    }
    const std::string text = bytesAsTags(bytes, after);
    tags_.append(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
    at_ = end;
    if (at_ == count_)
        state_ = State::Done;
}

QString SlicedCopy::take() {
    return kind_ == Kind::Characters ? characters_->take() : std::move(tags_);
}

} // namespace quay
