// SPDX-License-Identifier: MIT
#include "core/traffic_text.h"

#include "core/byte_rules.h"
#include "core/byte_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace quay {

namespace {

// Counts line ends character by character: CR LF, a lone CR and a lone LF each end a line, the
// end falling after its last character.
struct LineCounter {
    std::int64_t lines = 0;
    bool pendingCr = false;
};

// The line ends of count bytes at `at` (at most kKeptBlock, with kKeptBlock readable there) that
// Hide Character Codes shows as themselves or drops, taken into the index pass's counts as
// showing them one by one would; false, changing nothing, when the block holds a byte that needs
// a look of its own (a 255, or with hideAnsi an escape) or a dropped byte right after a CR,
// which would come between the CR and a LF joined to it.
bool keptLines(const unsigned char *at, std::int64_t count, bool hideAnsi, bool &pendingCr,
               bool &first, bool &firstIsLf, std::int64_t &display, std::int64_t &lines,
               std::int64_t &lineStart, std::int64_t &longest) {
    const std::uint64_t valid = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const KeptBlock block = keptBlock(at, hideAnsi);
    const std::uint64_t kept = block.kept & valid;
    const std::uint64_t crs = block.carriageReturns & valid;
    const std::uint64_t lfs = block.lineFeeds & valid;
    if (count <= 0 || (block.special & valid) != 0 || ((crs << 1) & ~kept & valid) != 0
        || (kept & 1) == 0)
        return false;
    if (first) {
        firstIsLf = (lfs & 1) != 0;
        first = false;
    }
    // A LF right after a CR ends the CR's line: it is no end of its own.
    std::uint64_t joined = lfs & (crs << 1);
    if (pendingCr) {
        pendingCr = false;
        ++lines;
        lineStart = (lfs & 1) != 0 ? display + 1 : display;
        joined |= lfs & 1;
    }
    // Where every byte is kept (the common case) a byte's position needs no count.
    const bool allKept = kept == valid;
    const auto positionOf = [&](int bit) {
        return display + (allKept ? bit : std::popcount(kept & ((std::uint64_t{1} << bit) - 1)));
    };
    const std::uint64_t ends = (crs | lfs) & ~joined;
    if (allKept && std::popcount(ends) > 8) {
        // Many short lines: the first ends the line before the block, the others are runs of
        // the bytes between their ends; a CR at the block's end waits for the next byte.
        const int first = std::countr_zero(ends);
        const int last = 63 - std::countl_zero(ends);
        longest = std::max(longest, display + first - lineStart);
        const std::uint64_t between = ~std::uint64_t{0} << (first + 1) & ((std::uint64_t{1} << last) - 1);
        longest = std::max(longest, longestRun(between & ~(crs | lfs), std::popcount(ends)));
        const bool waits = (crs >> last & 1) != 0 && last + 1 == count;
        lines += std::popcount(ends) - (waits ? 1 : 0);
        pendingCr = waits;
        const int closed = waits ? 63 - std::countl_zero(ends & ~(std::uint64_t{1} << last)) : last;
        lineStart = display + closed + ((crs >> closed & 1) != 0 && (lfs >> (closed + 1) & 1) != 0 ? 2 : 1);
        display += count;
        return true;
    }
    for (std::uint64_t endsLeft = ends; endsLeft != 0; endsLeft &= endsLeft - 1) {
        const int bit = std::countr_zero(endsLeft);
        const std::int64_t position = positionOf(bit);
        longest = std::max(longest, position - lineStart);
        if ((lfs >> bit & 1) != 0) {
            ++lines;
            lineStart = position + 1;
        } else if (bit + 1 == count) {
            pendingCr = true; // the next byte decides
        } else {
            ++lines;
            lineStart = (lfs >> (bit + 1) & 1) != 0 ? position + 2 : position + 1;
        }
    }
    display += allKept ? count : std::popcount(kept);
    return true;
}

// Whether the bytes from `at` (up to end) have two line feeds among their first kAnsiBlock.
bool shortLinesAt(const unsigned char *at, const unsigned char *end) {
    const unsigned char *blockEnd = at + std::min<std::ptrdiff_t>(end - at, kAnsiBlock);
    const void *first = std::memchr(at, '\n', static_cast<std::size_t>(blockEnd - at));
    if (first == nullptr)
        return false;
    const auto *next = static_cast<const unsigned char *>(first) + 1;
    return std::memchr(next, '\n', static_cast<std::size_t>(blockEnd - next)) != nullptr;
}

} // namespace

// Walks the characters of the text from a checkpoint, handing each to visit(position, char,
// colour) until visit returns false or the text ends. Colours are only worked out when asked for.
class TrafficText::Walker {
public:
    Walker(const TrafficText &text, bool colors) : text_(text), colors_(colors) {}

    template <typename Visit>
    void run(const Checkpoint &from, Visit &&visit) {
        bool inSequence = from.inSequence;
        std::uint8_t skip = from.skip;
        std::int64_t raw = from.raw;
        for (std::size_t index = from.piece; index < text_.pieces_.size(); ++index) {
            const Piece &piece = text_.pieces_[index];
            if (index != from.piece) {
                raw = piece.rawStart;
                inSequence = false;
                skip = 0;
            }
            const bool first = index == from.piece;
            // Without colours there is no marker match to take up.
            const std::uint8_t partial = first && colors_ ? from.partial : 0;
            position_ = first ? from.display - partial : piece.displayStart;
            pieceFrom_ = at_ = raw;
            if (!walkPiece(piece, raw, inSequence, skip, partial, first ? from.openMarker : -1,
                           visit))
                return;
            done_ += piece.rawEnd - raw;
        }
    }

    // The bytes walked before the one whose characters are being visited.
    std::int64_t bytesWalked() const { return done_ + at_ - pieceFrom_; }
    // Where the marker that the character being visited belongs to begins; -1 outside a marker
    // and in a walk without colours.
    std::int64_t markerStart() const { return marker_; }

private:
    template <typename Visit>
    bool walkPiece(const Piece &piece, std::int64_t raw, bool inSequence, std::uint8_t skip,
                   std::uint8_t partial, std::int64_t openMarker, Visit &visit) {
        if (piece.kind == Literal) {
            const char *chars = text_.literal_.data();
            for (std::int64_t i = raw; i < piece.rawEnd; ++i) {
                at_ = i;
                if (!visit(position_++, chars[i], piece.textColor))
                    return false;
            }
            return true;
        }

        const auto *bytes = reinterpret_cast<const unsigned char *>(text_.sourceOf(piece).data());
        const bool converted = piece.kind == Converted;
        piece_ = &piece;
        marker_ = -1;
        // A walk from a checkpoint in a long stretch of plain text takes up the marker match
        // there: the characters of "CHR(" just before it (held, and handed out first), or an
        // open "CHR(" whose colour depends on a ")" after it in the piece.
        match_ = partial;
        std::copy_n(kMarkerOpen.begin(), partial, held_.begin());
        if (openMarker >= 0) {
            match_ = piece.lastClose >= openMarker + static_cast<std::int64_t>(kMarkerOpen.size())
                ? kInside : kDone;
            if (match_ == kInside)
                marker_ = openMarker;
        }
        for (std::int64_t i = raw; i < piece.rawEnd; ++i) {
            at_ = i;
            const unsigned char c = bytes[i];
            if (piece.hideAnsi && piece.ansiRemoves(bytes, i, inSequence))
                continue;
            if (!converted) {
                const bool dropped = lowCharDropped(c, skip);
                if (!dropped && !visit(position_++, static_cast<char>(c), piece.textColor))
                    return false;
                continue;
            }
            const ConvertedByte &shown = kByteRules[c].shown;
            for (unsigned k = 0; k < shown.length; ++k)
                if (!put(shown.text[k], visit))
                    return false;
        }
        return flushHeld(piece.textColor, visit);
    }

    // One character of a converted piece through the marker colouring: a "CHR(" whose ")"
    // comes later in the piece turns the marker colour up to that ")". The characters of a
    // "CHR(" being matched are held until the match is decided.
    template <typename Visit>
    bool put(char c, Visit &visit) {
        const Piece &piece = *piece_;
        if (!colors_)
            return visit(position_++, c, std::uint8_t{0});
        if (match_ == kInside) {
            const bool closes = c == ')';
            if (closes)
                match_ = 0;
            const bool going = visit(position_++, c, piece.markerColor);
            if (closes)
                marker_ = -1;
            return going;
        }
        if (match_ == kDone)
            return visit(position_++, c, piece.textColor);
        if (c == kMarkerOpen[match_]) {
            held_[match_++] = c;
            if (match_ < kMarkerOpen.size())
                return true;
            const std::int64_t open = position_; // the "C" is the next position to visit
            const bool closed = piece.lastClose >= open + static_cast<std::int64_t>(kMarkerOpen.size());
            const std::uint8_t color = closed ? piece.markerColor : piece.textColor;
            match_ = closed ? kInside : kDone;
            marker_ = closed ? open : -1;
            for (char h : held_)
                if (!visit(position_++, h, color))
                    return false;
            return true;
        }
        if (!flushHeld(piece.textColor, visit))
            return false;
        if (c == kMarkerOpen[0]) {
            held_[match_++] = c;
            return true;
        }
        return visit(position_++, c, piece.textColor);
    }

    template <typename Visit>
    bool flushHeld(std::uint8_t color, Visit &visit) {
        if (match_ >= kMarkerOpen.size())
            return true;
        const std::size_t held = match_;
        match_ = 0;
        for (std::size_t k = 0; k < held; ++k)
            if (!visit(position_++, held_[k], color))
                return false;
        return true;
    }

    static constexpr std::size_t kInside = 4; // between a "CHR(" and its ")"
    static constexpr std::size_t kDone = 5;   // no ")" left in the piece: nothing more to colour

    const TrafficText &text_;
    const bool colors_;
    const Piece *piece_ = nullptr;
    std::int64_t position_ = 0;
    std::size_t match_ = 0; // characters of "CHR(" matched, or kInside / kDone
    std::int64_t marker_ = -1; // where the marker being visited begins, -1 outside one
    std::int64_t pieceFrom_ = 0; // where the walk through the current piece began
    std::int64_t at_ = 0;        // the byte being walked
    std::int64_t done_ = 0;      // bytes walked in the pieces before
    std::array<char, 4> held_{};
};

TrafficText::TrafficText() = default;

bool TrafficText::Piece::ansiRemoves(const unsigned char *bytes, std::int64_t &i,
                                     bool &inSequence) const {
    return quay::ansiRemoves(bytes, i, rawEnd, lastLetter, inSequence);
}

const std::string &TrafficText::sourceOf(const Piece &piece) const {
    return piece.kind == Literal ? literal_ : *sources_[indexOf(piece.source)];
}

std::int64_t TrafficText::displayEnd(std::size_t piece) const {
    return piece + 1 < pieces_.size() ? pieces_[piece + 1].displayStart : length_;
}

std::int64_t TrafficText::memoryUse() const {
    return static_cast<std::int64_t>(sizeof *this + pieces_.size() * sizeof(Piece)
                                     + checkpoints_.size() * sizeof(Checkpoint) + literal_.size());
}

std::int64_t TrafficText::longestLine() const {
    return std::max(longestClosed_, pendingCr_ ? 0 : length_ - lastLineStart_);
}

void TrafficText::clear() {
    literal_.clear();
    literal_.shrink_to_fit();
    pieces_.clear();
    pieces_.shrink_to_fit();
    checkpoints_.clear();
    checkpoints_.shrink_to_fit();
    length_ = 0;
    ends_ = 0;
    pendingCr_ = false;
    lastLineStart_ = 0;
    longestClosed_ = 0;
    appendedFrom_ = {-1, -1};
    appendedTo_ = {};
    resume_.reset();
}

std::int64_t TrafficText::appendBytes(ByteSource source, std::int64_t rawStart,
                                      std::int64_t rawLength, DisplayFilters filters,
                                      std::uint8_t textColor, std::uint8_t markerColor) {
    return appendBytesInSlices(source, rawStart, rawLength, filters, textColor, markerColor,
                               rawLength);
}

std::int64_t TrafficText::indexMore(std::int64_t sliceBytes) {
    if (!resume_)
        return 0;
    const std::int64_t before = length_;
    const std::int64_t from = resume_->raw;
    indexSlice(pieces_.size() - 1, from,
               std::min(pieces_.back().rawEnd, from + std::max<std::int64_t>(1, sliceBytes)));
    return length_ - before;
}

std::int64_t TrafficText::appendBytesInSlices(ByteSource source, std::int64_t rawStart,
                                              std::int64_t rawLength, DisplayFilters filters,
                                              std::uint8_t textColor, std::uint8_t markerColor,
                                              std::int64_t sliceBytes) {
    // A piece still being indexed is finished first: pieces are indexed in order.
    while (resume_)
        indexMore(pieces_.back().rawEnd);
    sliceBytes = std::max<std::int64_t>(1, sliceBytes);
    const bool hideAnsi = filters.hideAnsi;
    const std::string *bytes = sources_[indexOf(source)];
    if (bytes == nullptr || rawLength <= 0 || rawStart < 0
        || rawStart + rawLength > static_cast<std::int64_t>(bytes->size()))
        return 0;
    // Noted once the bytes are in, shown or not (a failure below leaves everything as it was).
    auto noteAppended = [&] {
        std::int64_t &from = appendedFrom_[indexOf(source)];
        from = from < 0 ? rawStart : std::min(from, rawStart);
        appendedTo_[indexOf(source)] = std::max(appendedTo_[indexOf(source)], rawStart + rawLength);
    };
    Piece piece;
    piece.source = source;
    piece.rawStart = rawStart;
    piece.rawEnd = rawStart + rawLength;
    piece.displayStart = length_;
    piece.kind = filters.hideCharCodes ? LowCharsStripped : Converted;
    piece.hideAnsi = hideAnsi;
    piece.textColor = textColor;
    piece.markerColor = markerColor;
    if (hideAnsi)
        piece.lastLetter = lastLetterIn(reinterpret_cast<const unsigned char *>(bytes->data()),
                                        rawStart, piece.rawEnd);
    const std::int64_t before = length_;
    // Bytes that show exactly as they would in a piece of their own continue the last piece:
    // a flood of small arrivals then costs no more than one large one.
    if (!pieces_.empty() && continues(pieces_.back(), piece)) {
        Piece &last = pieces_.back();
        const Piece old = last;
        last.rawEnd = piece.rawEnd;
        if (piece.lastLetter >= 0)
            last.lastLetter = piece.lastLetter;
        try {
            indexSlice(pieces_.size() - 1, old.rawEnd, std::min(piece.rawEnd, old.rawEnd + sliceBytes));
        } catch (...) {
            last = old;
            throw;
        }
        noteAppended();
        return length_ - before;
    }
    pieces_.push_back(piece);
    indexSlice(pieces_.size() - 1, piece.rawStart, std::min(piece.rawEnd, piece.rawStart + sliceBytes));
    noteAppended();
    return length_ - before;
}

// Whether next, right after last in the same source's bytes, shows the same joined to last as on
// its own: the same filters and colours, and nothing of last's carrying over (see
// Piece::endsClean).
bool TrafficText::continues(const Piece &last, const Piece &next) const {
    return last.kind == next.kind && last.kind != Literal && last.source == next.source
        && last.hideAnsi == next.hideAnsi
        && last.textColor == next.textColor && last.markerColor == next.markerColor
        && last.rawEnd == next.rawStart && last.endsClean;
}

// The marker match of a converted piece at any byte, worked out as the index pass needs it for
// a checkpoint that does not follow a ")" and for the piece's end. Between the last ")" and the
// byte asked for, every byte shown is printable and shows as one character, so the match is a
// walk over those bytes; it goes on from where it was last asked for, so that over a piece it
// walks each byte at most once.
class TrafficText::MarkerMatch {
public:
    MarkerMatch(const unsigned char *bytes, const MatchState &state)
        : bytes_(bytes), raw_(state.raw), display_(state.display), partial_(state.partial),
          openMarker_(state.openMarker) {}
    MatchState state() const {
        return {raw_, display_, static_cast<std::uint8_t>(partial_), openMarker_};
    }

    // A ")" ends the byte at raw - 1, its text ending at display: no match is under way there.
    void closedBefore(std::int64_t raw, std::int64_t display) {
        if (raw <= raw_)
            return;
        raw_ = raw;
        display_ = display;
        partial_ = 0;
        openMarker_ = -1;
    }

    // The match just before the byte at raw (no ")" shown between the last closedBefore and raw),
    // when every byte between shows as itself: in a piece without Hide ANSI Codes, or a stretch
    // of one without an escape.
    void advanceTo(std::int64_t raw) {
        if (raw_ < raw && openMarker_ < 0)
            plain(raw_, raw);
        raw_ = std::max(raw_, raw);
    }

    // Under Hide ANSI Codes the index pass keeps the match block by block: the block at `at` has
    // been gone through up to raw, its text ending at display, and the bytes it leaves after its
    // last one that ends a match are `tail`, with the "("s among them at `opens` (see AnsiBlock).
    void block(const unsigned char *at, const AnsiBlock &block, std::int64_t raw,
               std::int64_t display) {
        if (openMarker_ < 0 && block.tail != 0) {
            for (std::uint64_t opens = block.opens; opens != 0; opens &= opens - 1) {
                const int open = std::countr_zero(opens);
                const std::uint64_t before = block.tail & ((std::uint64_t{1} << open) - 1);
                if (endsWithMarkerStart(at, before)) {
                    openMarker_ = display - block.tailLength + std::popcount(before)
                        + 1 - static_cast<std::int64_t>(kMarkerOpen.size());
                    break;
                }
            }
            // A match under way ends with one of the letters of "CHR".
            if (openMarker_ < 0)
                partial_ = block.endsInMarkerLetter ? partialAfter(at, block.tail) : 0;
        }
        raw_ = std::max(raw_, raw);
        display_ = display;
    }

    std::uint8_t partial() const { return static_cast<std::uint8_t>(partial_); }
    std::int64_t openMarker() const { return openMarker_; }
    bool clean() const { return partial_ == 0 && openMarker_ < 0; }

private:
    // One shown character through the match.
    void step(char c) {
        if (c != kMarkerOpen[partial_]) {
            partial_ = c == kMarkerOpen[0] ? 1 : 0;
        } else if (++partial_ == kMarkerOpen.size()) {
            openMarker_ = display_ + 1 - static_cast<std::int64_t>(kMarkerOpen.size());
            partial_ = 0;
        }
        ++display_;
    }

    // The shown characters of "CHR" that the bytes at `shown` (bits of the block at `at`, each a
    // character) end with, oldest first, after those the match held before the block.
    std::size_t lastShown(const unsigned char *at, std::uint64_t shown, std::array<char, 3> &chars) const {
        std::size_t count = 0;
        for (; shown != 0 && count < chars.size(); ++count) {
            const int last = 63 - std::countl_zero(shown);
            chars[chars.size() - 1 - count] = static_cast<char>(at[last]);
            shown &= ~(std::uint64_t{1} << last);
        }
        return count;
    }

    // Whether the characters before a "(" (at `before`, then those before the block) are "CHR".
    bool endsWithMarkerStart(const unsigned char *at, std::uint64_t before) const {
        std::array<char, 3> chars{};
        const std::size_t count = lastShown(at, before, chars);
        const std::size_t held = chars.size() - count; // wanted from before the block
        return (held == 0 || partial_ == held)
            && std::equal(chars.begin() + static_cast<std::ptrdiff_t>(held), chars.end(),
                          kMarkerOpen.begin() + static_cast<std::ptrdiff_t>(held));
    }

    // The match after the characters at `shown`, with no whole "CHR(" among them: "CHR(" overlaps
    // no shift of itself, so the last three characters alone decide it.
    std::size_t partialAfter(const unsigned char *at, std::uint64_t shown) const {
        std::array<char, 3> chars{};
        const std::size_t count = lastShown(at, shown, chars);
        std::size_t partial = count == chars.size() ? 0 : partial_;
        for (std::size_t k = chars.size() - count; k < chars.size(); ++k)
            partial = chars[k] == kMarkerOpen[partial] ? partial + 1 : chars[k] == kMarkerOpen[0] ? 1 : 0;
        return partial;
    }

    // Bytes [from, to) that all show as themselves: a search instead of a step per byte. "CHR("
    // overlaps no shift of itself, so after no whole match the last three bytes alone give the
    // partial one.
    void plain(std::int64_t from, std::int64_t to) {
        const auto *chars = reinterpret_cast<const char *>(bytes_);
        const auto few = static_cast<std::int64_t>(kMarkerOpen.size());
        for (; from < to && (partial_ > 0 || to - from < few) && openMarker_ < 0; ++from)
            step(chars[from]);
        if (from >= to || openMarker_ >= 0)
            return;
        const std::string_view text(chars + from, static_cast<std::size_t>(to - from));
        const std::size_t found = text.find(kMarkerOpen);
        if (found != std::string_view::npos) {
            openMarker_ = display_ + static_cast<std::int64_t>(found);
            display_ += static_cast<std::int64_t>(found + kMarkerOpen.size());
            return;
        }
        const std::int64_t tail = std::max(from, to - static_cast<std::int64_t>(kMarkerOpen.size() - 1));
        display_ += tail - from;
        for (std::int64_t k = tail; k < to; ++k)
            step(chars[k]);
    }

    const unsigned char *bytes_;
    std::int64_t raw_;
    std::int64_t display_;
    std::size_t partial_ = 0;
    std::int64_t openMarker_ = -1;
};

// The index pass over the last piece from byte `from` on (its start, or where it was continued):
// its checkpoints, and the text's length and lines after it. A new piece that shows nothing is
// dropped again; on a failure everything is as it was.
//
// A checkpoint falls at least every kCheckpointBytes bytes, and every kCheckpointLines line ends
// once kCheckpointLineBytes bytes have passed, whatever the bytes are: inside an ANSI sequence
// being removed, with a CR waiting for its LF, in plain text with no ")" (the checkpoint then
// carries the marker match). So no walk from a checkpoint crosses more than kCheckpointSpan bytes.
void TrafficText::indexPiece(std::size_t pieceIndex, std::int64_t from) {
    resume_.reset();
    indexSlice(pieceIndex, from, pieces_[pieceIndex].rawEnd);
}

// A slice of the pass ends at `until` (or just past it, inside an ANSI sequence's start) with
// the walk's state kept in resume_ and the text's length and lines committed, so that the text
// reads as far as it is indexed; the next slice goes on from there exactly as the one pass would.
// What only the piece's end decides (a piece that shows nothing, its first line's count, whether
// it ends clean) is settled by its last slice.
void TrafficText::indexSlice(std::size_t pieceIndex, std::int64_t from, std::int64_t until) {
    Piece &piece = pieces_[pieceIndex];
    const bool resumed = resume_.has_value();
    IndexResume state = resumed ? *resume_
                                : IndexResume{.raw = from,
                                              .firstRaw = from,
                                              .firstCheckpoint = checkpoints_.size(),
                                              .startLength = length_,
                                              .startLines = ends_,
                                              .startPendingCr = pendingCr_,
                                              .startLineStart = lastLineStart_,
                                              .startLongest = longestClosed_,
                                              .match = {from, length_}};
    const bool continued = state.firstRaw > piece.rawStart;
    const std::size_t checkpointsBefore = checkpoints_.size();
    const std::int64_t startLines = state.startLines;
    const bool startPendingCr = state.startPendingCr;
    std::int64_t reached = until; // where this slice stopped

    std::int64_t display = length_;
    std::int64_t lines = ends_;
    bool pendingCr = pendingCr_;
    std::int64_t lineStart = lastLineStart_;
    std::int64_t longest = longestClosed_;
    std::int64_t lastClose = continued || resumed ? piece.lastClose : -1;
    bool firstIsLf = state.firstIsLf;
    bool endsClean = false;

    try {
        if (!continued && !resumed)
            checkpoints_.push_back({display, lines, piece.rawStart,
                                    static_cast<std::uint32_t>(pieceIndex)});
        std::int64_t checkpointRaw = checkpoints_.back().raw;
        std::int64_t checkpointLines = checkpoints_.back().lines;
        auto checkpointDue = [&](std::int64_t raw) {
            const std::int64_t bytes = raw - checkpointRaw;
            return bytes >= kCheckpointBytes
                || (lines - checkpointLines >= kCheckpointLines && bytes >= kCheckpointLineBytes);
        };
        auto addCheckpoint = [&](const Checkpoint &checkpoint) {
            checkpoints_.push_back(checkpoint);
            checkpointRaw = checkpoint.raw;
            checkpointLines = checkpoint.lines;
        };
        const auto index = static_cast<std::uint32_t>(pieceIndex);

        const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
        if (piece.kind == Converted) {
            // Its text never starts with a LF: a CR the text ended with stands alone.
            if (pendingCr) {
                pendingCr = false;
                ++lines;
                lineStart = display;
            }
            // The hot loop of the receive pipeline and of a re-render: stretches without a line
            // feed are summed without a branch per byte, under Hide ANSI Codes in blocks whose
            // sequences are found from masks of their bytes.
            const auto *end = bytes + until;
            const unsigned char *at = bytes + from;
            bool inSequence = state.inSequence;
            MarkerMatch match(bytes, state.match);
            constexpr std::int64_t kLineContent = kByteRules['\n'].shown.length - 2; // "CHR(10)" before its CR LF
            // A checkpoint just before the byte at `at`. After a ")" no marker match is under
            // way; elsewhere the checkpoint carries the match.
            auto checkpointHere = [&] {
                const std::int64_t raw = at - bytes;
                Checkpoint checkpoint{display, lines, raw, index, inSequence};
                if (kByteRules[at[-1]].closeBack == 0 || inSequence) {
                    match.advanceTo(raw);
                    checkpoint.partial = match.partial();
                    checkpoint.openMarker = match.openMarker();
                }
                addCheckpoint(checkpoint);
            };
            while (at < end) {
                if (!inSequence && *at == '\n') {
                    // A run of line feeds, a line each, in steps that end where a checkpoint is
                    // due.
                    constexpr std::int64_t kShown = kByteRules['\n'].shown.length;
                    longest = std::max(longest, display + kLineContent - lineStart);
                    std::int64_t run = endOfRun(at + 1, end, '\n') - at;
                    if (run > 1)
                        longest = std::max(longest, kLineContent);
                    while (run > 0) {
                        const std::int64_t raw = at - bytes;
                        const std::int64_t sinceBytes = raw - checkpointRaw;
                        const std::int64_t sinceLines = lines - checkpointLines;
                        const std::int64_t due = std::min(kCheckpointBytes - sinceBytes,
                            std::max(kCheckpointLines - sinceLines, kCheckpointLineBytes - sinceBytes));
                        const std::int64_t step = std::max<std::int64_t>(1, std::min(run, due));
                        at += step;
                        run -= step;
                        display += step * kShown;
                        lines += step;
                        if (run > 0 && checkpointDue(at - bytes))
                            checkpointHere();
                    }
                    lineStart = display;
                    lastClose = display - kByteRules['\n'].closeBack;
                    match.closedBefore(at - bytes, display);
                } else if (const auto *stretchEnd = at + std::min<std::ptrdiff_t>(end - at, kCheckpointBytes / 4);
                           piece.hideAnsi ? inSequence || findEither(at, stretchEnd, '\n', kEscape) < stretchEnd
                                          : shortLinesAt(at, stretchEnd)) {
                    // Blocks whose sequences and line feeds are found from masks of their bytes,
                    // in steps that end where a checkpoint is due or a run of line feeds starts:
                    // under Hide ANSI Codes, and without it while lines are short (a stop at
                    // each line feed would cost more than the line; a block costs more than a
                    // plain scan of a long one).
                    if (!piece.hideAnsi)
                        match.advanceTo(at - bytes); // the blocks go on from a match up to date
                    while (at < stretchEnd) {
                        const std::int64_t count = std::min<std::int64_t>(kAnsiBlock, stretchEnd - at);
                        // Sequences start two or more bytes before the piece's last letter.
                        const std::int64_t startsBefore = piece.lastLetter - 1 - (at - bytes);
                        const AnsiBlock block = ansiBlock(at, count, startsBefore, inSequence);
                        inSequence = block.endsInSequence;
                        if (block.lineEnds > 0) {
                            longest = std::max({longest, display + block.firstLineEnd + kLineContent - lineStart,
                                                block.longestInside});
                            lines += block.lineEnds;
                            lineStart = display + block.lastLineStart;
                        }
                        display += block.shownLength;
                        if (block.lastClosing >= 0) {
                            const std::int64_t after = display - block.tailLength;
                            lastClose = after - kByteRules[at[block.lastClosing]].closeBack;
                            match.closedBefore(at + block.lastClosing + 1 - bytes, after);
                        }
                        at += count;
                        match.block(at - count, block, at - bytes, display);
                        if (checkpointDue(at - bytes) || (at < stretchEnd && !inSequence && *at == '\n')
                            || (!piece.hideAnsi && block.lineEnds < 2))
                            break;
                    }
                } else {
                    // Up to a line feed (under Hide ANSI Codes there is none, nor an escape)
                    // every byte shows as itself or its marker.
                    const unsigned char *stretch = at;
                    if (const void *lf = std::memchr(at, '\n', static_cast<std::size_t>(stretchEnd - at)))
                        stretchEnd = static_cast<const unsigned char *>(lf);
                    at = stretchEnd;
                    display += convertedLength(stretch, stretchEnd);
                    // Every byte after the last one with a ")" is printable: a character each.
                    if (const unsigned char *back = lastClosing(stretch, stretchEnd)) {
                        const std::int64_t after = display - (stretchEnd - 1 - back);
                        lastClose = after - kByteRules[*back].closeBack;
                        match.closedBefore(back + 1 - bytes, after);
                    }
                    // Under Hide ANSI Codes the blocks go on from a match kept up to date.
                    if (piece.hideAnsi)
                        match.advanceTo(at - bytes);
                }
                if (checkpointDue(at - bytes))
                    checkpointHere();
            }
            reached = at - bytes;
            if (reached < piece.rawEnd) {
                state.inSequence = inSequence;
                state.match = match.state();
            } else {
                match.advanceTo(piece.rawEnd);
                endsClean = match.clean();
            }
        } else {
            // Bytes shown as themselves (literal text, or what Hide Character Codes keeps).
            // Stretches without a byte that needs a look of its own (CR, LF, and for Hide
            // Character Codes 255 and the escape) are counted without a branch per byte.
            const bool stripped = piece.kind == LowCharsStripped;
            // Per byte value: 1 when shown, kSpecial when it needs that look of its own.
            constexpr std::uint8_t kSpecial = 2;
            std::array<std::uint8_t, 256> kind{};
            for (int c = 0; c < 256; ++c) {
                const bool special = c == '\r' || c == '\n'
                    || (stripped && (c == kTelnetCommand || (piece.hideAnsi && c == kEscape)));
                kind[c] = special ? kSpecial
                    : (!stripped || kByteRules[static_cast<std::size_t>(c)].kept) ? 1 : 0;
            }
            bool inSequence = state.inSequence;
            std::uint8_t skip = state.skip;
            bool first = state.first;
            auto showOne = [&](unsigned char c) {
                if (first) {
                    firstIsLf = c == '\n';
                    first = false;
                }
                if (pendingCr) {
                    pendingCr = false;
                    ++lines;
                    lineStart = c == '\n' ? display + 1 : display;
                } else if (c == '\n') {
                    ++lines;
                    longest = std::max(longest, display - lineStart);
                    lineStart = display + 1;
                }
                if (c == '\r') {
                    pendingCr = true;
                    longest = std::max(longest, display - lineStart);
                }
                ++display;
            };
            std::int64_t i = from;
            for (; i < until;) {
                if (skip == 0 && !inSequence && kind[bytes[i]] != kSpecial) {
                    const std::int64_t stretchEnd = std::min(until, i + kCheckpointBytes / 4);
                    std::int64_t shown = 0, at = i;
                    for (; at < stretchEnd; ++at) {
                        const std::uint8_t k = kind[bytes[at]];
                        if (k == kSpecial)
                            break;
                        shown += k;
                    }
                    if (shown > 0) {
                        // Neither a CR nor a LF: a CR before it stands alone.
                        showOne(0);
                        display += shown - 1;
                    }
                    i = at;
                } else if (skip == 0 && !inSequence && (bytes[i] == '\r' || bytes[i] == '\n')
                           && i + 1 < until && bytes[i + 1] == bytes[i]) {
                    // A run of CRs or of LFs: the first by the rules above, the others a line
                    // each (a CR ends the line of the CR before it), in steps that end where a
                    // checkpoint is due.
                    const unsigned char c = bytes[i];
                    showOne(c);
                    ++i;
                    const std::int64_t sinceBytes = i - checkpointRaw;
                    const std::int64_t sinceLines = lines - checkpointLines;
                    const std::int64_t due = std::min(kCheckpointBytes - sinceBytes,
                        std::max(kCheckpointLines - sinceLines, kCheckpointLineBytes - sinceBytes));
                    const std::int64_t stepEnd = std::min(until, i + std::max<std::int64_t>(0, due));
                    const std::int64_t step = endOfRun(bytes + i, bytes + stepEnd, c) - (bytes + i);
                    lines += step;
                    display += step;
                    lineStart = c == '\n' ? display : display - 1;
                    i += step;
                } else if (const std::int64_t count = std::min(kKeptBlock, kCheckpointBytes - (i - checkpointRaw));
                           stripped && skip == 0 && !inSequence && (bytes[i] == '\r' || bytes[i] == '\n')
                           && until - i >= kKeptBlock
                           && keptLines(bytes + i, count, piece.hideAnsi, pendingCr, first, firstIsLf,
                                        display, lines, lineStart, longest)) {
                    // Short lines under Hide Character Codes, a block of them at a time.
                    i += count;
                } else {
                    const unsigned char c = bytes[i];
                    const bool removed = (stripped && piece.hideAnsi && piece.ansiRemoves(bytes, i, inSequence))
                        || (stripped && lowCharDropped(c, skip));
                    if (!removed)
                        showOne(c);
                    ++i;
                }
                if (checkpointDue(i)) {
                    Checkpoint checkpoint{display, lines, i, index, inSequence, skip};
                    checkpoint.pendingCr = pendingCr;
                    addCheckpoint(checkpoint);
                }
            }
            reached = i;
            state.inSequence = inSequence;
            state.skip = skip;
            state.first = first;
            endsClean = stripped && skip == 0;
        }
        // Under Hide ANSI Codes the next bytes joined to these must not start or end a sequence
        // that these hold: none of these may end in an escape, or hold an ESC "[" with no letter
        // after it (the bytes before the last letter all had theirs).
        if (reached >= piece.rawEnd && endsClean && piece.hideAnsi) {
            const std::int64_t searchFrom = std::max({piece.rawStart, state.firstRaw - 1, piece.lastLetter - 1});
            const std::string_view tail(reinterpret_cast<const char *>(bytes) + searchFrom,
                                        static_cast<std::size_t>(piece.rawEnd - searchFrom));
            endsClean = bytes[piece.rawEnd - 1] != kEscape && tail.find("\x1b[") == std::string_view::npos;
        }
    } catch (...) {
        checkpoints_.resize(checkpointsBefore);
        if (!continued && !resumed)
            pieces_.pop_back();
        throw;
    }

    piece.lastClose = lastClose;
    length_ = display;
    ends_ = lines;
    pendingCr_ = pendingCr;
    lastLineStart_ = lineStart;
    longestClosed_ = longest;
    if (reached < piece.rawEnd) {
        state.raw = reached;
        state.firstIsLf = firstIsLf;
        resume_ = state;
        return;
    }
    resume_.reset();
    if (!continued && display == piece.displayStart) {
        checkpoints_.resize(state.firstCheckpoint);
        pieces_.pop_back();
        length_ = state.startLength;
        ends_ = state.startLines;
        pendingCr_ = state.startPendingCr;
        lastLineStart_ = state.startLineStart;
        longestClosed_ = state.startLongest;
        return;
    }
    // A CR the text ended with, followed by this piece's first character: its end counts before
    // the piece unless that character is a LF (the pair then ends after the LF).
    if (!continued)
        checkpoints_[state.firstCheckpoint].lines = startLines + (startPendingCr && !firstIsLf ? 1 : 0);
    piece.endsClean = endsClean;
}

const TrafficText::Checkpoint &TrafficText::checkpointBefore(std::int64_t position) const {
    const auto after = std::partition_point(checkpoints_.begin(), checkpoints_.end(),
        [position](const Checkpoint &checkpoint) { return checkpoint.display <= position; });
    return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

const TrafficText::Checkpoint &TrafficText::checkpointBeforeLine(std::int64_t line) const {
    const auto after = std::partition_point(checkpoints_.begin(), checkpoints_.end(),
        [line](const Checkpoint &checkpoint) { return checkpoint.lines < line; });
    return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

// The checkpoint before position, moved on through a converted piece to the last byte before
// position after which a walk can start: one whose text ends with a ")", so that no marker match
// is under way. Finding it costs a sum over the bytes, much less than walking their characters.
TrafficText::Checkpoint TrafficText::closestCheckpoint(std::int64_t position) const {
    const Checkpoint &from = checkpointBefore(position);
    const Piece &piece = pieces_[from.piece];
    if (piece.kind != Converted)
        return from;
    const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
    Checkpoint best = from;
    std::int64_t display = from.display, lines = from.lines;
    bool inSequence = from.inSequence;
    for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
        const unsigned char c = bytes[raw];
        if (piece.hideAnsi && piece.ansiRemoves(bytes, raw, inSequence))
            continue;
        const ByteRule &rule = kByteRules[c];
        if (display + rule.shown.length > position)
            break;
        display += rule.shown.length;
        lines += c == '\n' ? 1 : 0;
        if (rule.closeBack != 0)
            best = {display, lines, raw + 1, from.piece, false, 0};
    }
    return best;
}

std::int64_t TrafficText::lineStart(std::int64_t line) const {
    line = std::min(line, lineCount() - 1);
    if (line <= 0 || length_ == 0)
        return 0;
    Checkpoint from = checkpointBeforeLine(line);
    // Through converted pieces line by line feed, summing lengths.
    for (;;) {
        const Piece &piece = pieces_[from.piece];
        if (piece.kind != Converted || piece.hideAnsi)
            break;
        const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
        std::int64_t display = from.display, lines = from.lines;
        for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
            display += kByteRules[bytes[raw]].shown.length;
            if (bytes[raw] == '\n' && ++lines == line)
                return display;
        }
        if (from.piece + 1 >= pieces_.size())
            return length_;
        from = checkpointBefore(pieces_[from.piece + 1].displayStart);
    }
    std::int64_t result = length_; // a CR at the very end: its line starts at the end
    LineCounter counter{from.lines, from.pendingCr};
    auto found = [&](std::int64_t start) {
        if (++counter.lines != line)
            return false;
        result = start;
        return true;
    };
    Walker(*this, false).run(from, [&](std::int64_t position, char c, std::uint8_t) {
        if (counter.pendingCr) {
            counter.pendingCr = false;
            if (found(c == '\n' ? position + 1 : position))
                return false;
            if (c == '\n')
                return true;
        }
        if (c == '\r')
            counter.pendingCr = true;
        else if (c == '\n' && found(position + 1))
            return false;
        return true;
    });
    return result;
}

std::int64_t TrafficText::lineAt(std::int64_t position) const {
    position = std::clamp<std::int64_t>(position, 0, length_);
    if (length_ == 0)
        return 0;
    const Checkpoint from = closestCheckpoint(position);
    LineCounter counter{from.lines, from.pendingCr};
    Walker(*this, false).run(from, [&](std::int64_t at, char c, std::uint8_t) {
        if (counter.pendingCr) {
            counter.pendingCr = false;
            if (c == '\n') { // the pair ends after the LF
                if (at >= position)
                    return false;
                ++counter.lines;
                return true;
            }
            ++counter.lines; // a lone CR's line ended at `at`
        }
        if (at >= position)
            return false;
        if (c == '\r')
            counter.pendingCr = true;
        else if (c == '\n')
            ++counter.lines;
        return true;
    });
    if (counter.pendingCr)
        ++counter.lines; // the text ends with a lone CR and position is the end
    return std::min(counter.lines, lineCount() - 1);
}

void TrafficText::read(std::int64_t from, std::int64_t to, std::string &chars,
                       std::vector<std::uint8_t> *colors) const {
    lastReadWalk_ = 0;
    chars.clear();
    if (colors)
        colors->clear();
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length_);
    if (from >= to)
        return;
    chars.reserve(static_cast<std::size_t>(to - from));
    if (colors)
        colors->reserve(static_cast<std::size_t>(to - from));
    const Checkpoint start = closestCheckpoint(from);
    const std::int64_t skipped = start.raw - checkpointBefore(from).raw;
    bool first = true;
    Walker walker(*this, colors != nullptr);
    walker.run(start,
        [&](std::int64_t position, char c, std::uint8_t color) {
            if (position >= to)
                return false;
            if (position >= from) {
                if (first) {
                    lastReadWalk_ = skipped + walker.bytesWalked();
                    first = false;
                }
                chars.push_back(c);
                if (colors)
                    colors->push_back(color);
            }
            return true;
        });
}

void TrafficText::readInPieces(std::int64_t from, std::int64_t to,
                               const std::function<bool(std::string_view)> &visit) const {
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    constexpr std::int64_t kBlockBytes = 64 * 1024;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length_);
    if (from >= to)
        return;
    std::string buffer;
    buffer.reserve(kPieceSize + kBlockBytes * sizeof(ConvertedByte::text));
    bool going = true;
    // Takes the characters of [at, at + count) that fall in [from, to).
    auto take = [&](std::int64_t at, const char *chars, std::int64_t count) {
        const std::int64_t a = std::max(at, from), b = std::min(at + count, to);
        if (a < b)
            buffer.append(chars + (a - at), static_cast<std::size_t>(b - a));
        if (buffer.size() >= kPieceSize) {
            going = visit(buffer);
            buffer.clear();
        }
    };

    const Checkpoint &start = checkpointBefore(from);
    // Left unfilled: only what the conversion writes into it is read, and Find reads in many calls.
    constexpr auto kBlockChars = static_cast<std::size_t>(kBlockBytes) * sizeof(ConvertedByte::text);
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockChars);
    for (std::size_t index = start.piece; going && index < pieces_.size(); ++index) {
        const Piece &piece = pieces_[index];
        if (piece.displayStart >= to)
            break;
        const bool first = index == start.piece;
        if (piece.kind == Converted && !piece.hideAnsi) {
            // The common case converted in bulk, as convertData does it.
            const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
            std::int64_t position = first ? start.display : piece.displayStart;
            for (std::int64_t raw = first ? start.raw : piece.rawStart;
                 going && raw < piece.rawEnd && position < to;) {
                const std::int64_t end = std::min(piece.rawEnd, raw + kBlockBytes);
                char *write = block.get();
                for (; raw < end; ++raw) {
                    const ConvertedByte &shown = kByteRules[bytes[raw]].shown;
                    std::memcpy(write, shown.text, sizeof shown.text);
                    write += shown.length;
                }
                const std::int64_t count = write - block.get();
                take(position, block.get(), count);
                position += count;
            }
            continue;
        }
        const std::int64_t pieceEnd = displayEnd(index);
        const Checkpoint pieceStart{piece.displayStart, 0, piece.rawStart,
                                    static_cast<std::uint32_t>(index), false, 0};
        Walker(*this, false).run(first ? start : pieceStart,
            [&](std::int64_t position, char c, std::uint8_t) {
                if (position >= pieceEnd || position >= to)
                    return false;
                take(position, &c, 1);
                return going;
            });
    }
    if (going && !buffer.empty())
        visit(buffer);
}

void TrafficText::forEachRun(
    std::int64_t from, std::int64_t to,
    const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit) const {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length_);
    if (from >= to)
        return;
    std::int64_t runStart = from, runLength = 0;
    std::uint8_t runColor = 0;
    Walker(*this, true).run(checkpointBefore(from),
        [&](std::int64_t position, char, std::uint8_t color) {
            if (position >= to)
                return false;
            if (position < from)
                return true;
            if (runLength > 0 && color == runColor) {
                ++runLength;
                return true;
            }
            if (runLength > 0)
                visit(runColor, runStart, runLength);
            runStart = position;
            runLength = 1;
            runColor = color;
            return true;
        });
    if (runLength > 0)
        visit(runColor, runStart, runLength);
}

void TrafficText::forEachMarker(
    std::int64_t from, std::int64_t to,
    const std::function<void(std::int64_t, std::int64_t)> &visit) const {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length_);
    if (from >= to)
        return;
    std::int64_t marker = -1;        // where the marker being gathered begins, -1 for none
    std::int64_t start = 0, end = 0; // its characters in [from, to) so far
    Walker walker(*this, true);
    walker.run(checkpointBefore(from), [&](std::int64_t position, char, std::uint8_t) {
        if (position >= to)
            return false;
        if (position < from)
            return true;
        if (walker.markerStart() != marker) {
            if (marker >= 0)
                visit(start, end - start);
            marker = walker.markerStart();
            start = position;
        }
        end = position + 1;
        return true;
    });
    if (marker >= 0)
        visit(start, end - start);
}

std::int64_t TrafficText::sourceOffset(std::int64_t position) const {
    if (position < 0 || position >= length_)
        return -1;
    const Checkpoint &from = checkpointBefore(position);
    const Piece &piece = pieces_[from.piece];
    if (piece.kind == Literal)
        return -1;
    // The filters' walk over the bytes, counting characters as the index pass does.
    const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
    std::int64_t display = from.display;
    bool inSequence = from.inSequence;
    std::uint8_t skip = from.skip;
    for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
        const std::int64_t at = raw;
        if (piece.hideAnsi && piece.ansiRemoves(bytes, raw, inSequence))
            continue;
        const std::int64_t shown = piece.kind == Converted ? kByteRules[bytes[at]].shown.length
                                   : lowCharDropped(bytes[at], skip) ? 0 : 1;
        display += shown;
        if (display > position)
            return at;
    }
    return piece.rawEnd - 1;
}

std::vector<SourceRange> TrafficText::sourceRanges(std::int64_t from, std::int64_t to) const {
    std::vector<SourceRange> ranges;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length_);
    if (from >= to)
        return ranges;
    const std::size_t first = checkpointBefore(from).piece;
    std::size_t end = first;
    std::array<std::size_t, 2> lastOfSource{pieces_.size(), pieces_.size()};
    for (; end < pieces_.size() && pieces_[end].displayStart < to; ++end)
        if (pieces_[end].kind != Literal)
            lastOfSource[indexOf(pieces_[end].source)] = end;
    std::array<std::int64_t, 2> taken{-1, -1}; // where each source's bytes taken so far end
    for (std::size_t index = first; index < end; ++index) {
        const Piece &piece = pieces_[index];
        if (piece.kind == Literal)
            continue;
        const std::size_t source = indexOf(piece.source);
        const std::int64_t pieceEnd = displayEnd(index);
        std::int64_t rawFrom = taken[source];
        if (rawFrom >= 0) {
            // Right after the bytes of this source taken before.
        } else if (from > piece.displayStart) {
            const std::int64_t before = sourceOffset(from - 1), at = sourceOffset(from);
            rawFrom = at != before ? before + 1 : at;
        } else {
            // After the last character of the piece of this source before, or from the first
            // byte appended.
            rawFrom = appendedFrom_[source];
            for (std::size_t back = index; back-- > 0;) {
                if (pieces_[back].kind != Literal && pieces_[back].source == piece.source) {
                    rawFrom = sourceOffset(displayEnd(back) - 1) + 1;
                    break;
                }
            }
        }
        std::int64_t rawTo;
        if (to < pieceEnd)
            rawTo = sourceOffset(to - 1) + 1;
        else if (index != lastOfSource[source])
            rawTo = piece.rawEnd;
        else if (to == length_)
            rawTo = appendedTo_[source];
        else
            rawTo = sourceOffset(pieceEnd - 1) + 1;
        rawTo = std::max(rawFrom, rawTo);
        taken[source] = rawTo;
        if (!ranges.empty() && ranges.back().source == piece.source && ranges.back().to == rawFrom)
            ranges.back().to = rawTo;
        else if (rawTo > rawFrom)
            ranges.push_back({piece.source, rawFrom, rawTo});
    }
    return ranges;
}

std::uint8_t TrafficText::colorAt(std::int64_t position) const {
    std::string chars;
    std::vector<std::uint8_t> colors;
    read(position, position + 1, chars, &colors);
    return colors.empty() ? 0 : colors.front();
}

void TrafficText::appendLiteral(std::string_view text, std::uint8_t color) {
    if (text.empty())
        return;
    while (resume_)
        indexMore(pieces_.back().rawEnd);
    const auto literalStart = static_cast<std::int64_t>(literal_.size());
    literal_.append(text);
    Piece piece;
    piece.rawStart = literalStart;
    piece.rawEnd = static_cast<std::int64_t>(literal_.size());
    piece.displayStart = length_;
    piece.textColor = color;
    pieces_.push_back(piece);
    try {
        indexPiece(pieces_.size() - 1, piece.rawStart);
    } catch (...) {
        literal_.resize(static_cast<std::size_t>(literalStart));
        throw;
    }
}

} // namespace quay
