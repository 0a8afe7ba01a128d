// SPDX-License-Identifier: MIT
// The traffic model's index pass: what a piece of bytes adds to the text's length, lines and
// checkpoints, walked in slices.
#include "core/traffic_text.h"

#include "core/byte_classes.h"
#include "core/byte_rules.h"
#include "core/byte_runs.h"
#include "core/telnet_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace quay {

namespace {

// Whether the bytes from `at` (up to end) have two line feeds among their first kAnsiBlock.
bool shortLinesAt(const unsigned char *at, const unsigned char *end) {
    const unsigned char *blockEnd = at + std::min<std::ptrdiff_t>(end - at, kAnsiBlock);
    const void *first = std::memchr(at, '\n', static_cast<std::size_t>(blockEnd - at));
    if (first == nullptr)
        return false;
    const auto *next = static_cast<const unsigned char *>(first) + 1;
    return std::memchr(next, '\n', static_cast<std::size_t>(blockEnd - next)) != nullptr;
}

constexpr bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

// What each byte value is to a piece shown as is: 1 when shown, 0 when dropped, kSpecial when it
// needs a look of its own (CR, LF, and under Hide Character Codes 255 and the escape).
using ShownKinds = std::array<std::uint8_t, 256>;
constexpr std::uint8_t kSpecial = 2;

constexpr ShownKinds shownKinds(bool stripped, bool hideAnsi) {
    ShownKinds kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        const bool special = isLineEnd(static_cast<unsigned char>(c))
            || (stripped && (c == kTelnetCommand || (hideAnsi && c == kEscape)));
        kinds[c] = special ? kSpecial : (!stripped || kByteRules[c].kept) ? 1 : 0;
    }
    return kinds;
}

// Literal text; Hide Character Codes; both filters.
constexpr ShownKinds kLiteralKinds = shownKinds(false, false);
constexpr ShownKinds kKeptKinds = shownKinds(true, false);
constexpr ShownKinds kKeptWithoutAnsiKinds = shownKinds(true, true);

} // namespace

// A slice of the index pass over a piece: the walks through its bytes, keeping the text's counts
// as they stand after each byte walked and adding the checkpoints that fall due. The counts go
// into the text with commit(), the walk's state into an IndexResume with keepState().
class TrafficText::IndexPass {
public:
    // goesOn: the slice goes on with a pass under way (a piece continued or resumed), whose last
    // checkpoint the text holds.
    IndexPass(TrafficText &text, std::size_t pieceIndex, const IndexResume &state, bool goesOn)
        : text_(text), piece_(text.pieces_[pieceIndex]),
          bytes_(reinterpret_cast<const unsigned char *>(text.sourceOf(piece_).data())),
          index_(static_cast<std::uint32_t>(pieceIndex)), firstRaw_(state.firstRaw),
          display_(text.length_), lines_(text.ends_), lineStart_(text.lastLineStart_),
          longest_(text.longestClosed_), pendingCr_(text.pendingCr_), firstIsLf_(state.firstIsLf),
          first_(state.first), inSequence_(state.inSequence), telnet_(state.telnet) {
        if (goesOn)
            followCheckpoint(text.checkpoints_.back());
    }

    // The first checkpoint of a piece of its own.
    void startPiece() { addCheckpoint({display_, lines_, piece_.rawStart, index_, false, telnet_}); }

    // Walk bytes [from, until) of a converted piece, or of one shown as is; return where the walk
    // stopped (until, or just past it inside an ANSI sequence's start).
    std::int64_t walkConverted(std::int64_t from, std::int64_t until);
    std::int64_t walkShownAsIs(std::int64_t from, std::int64_t until);

    // Once the walk has reached the piece's end: whether nothing of it carries over into bytes
    // joined to the piece (see Piece::endsClean).
    bool endsClean() const;

    void commit() const {
        text_.length_ = display_;
        text_.ends_ = lines_;
        text_.pendingCr_ = pendingCr_;
        text_.lastLineStart_ = lineStart_;
        text_.longestClosed_ = longest_;
    }
    void keepState(IndexResume &state) const {
        state.firstIsLf = firstIsLf_;
        state.first = first_;
        state.inSequence = inSequence_;
        state.telnet = telnet_;
    }

private:
    // The longest stretch of plain bytes taken in one step: it may run past a due checkpoint.
    static constexpr std::int64_t kStretchBytes = kCheckpointBytes / 4;

    // The walks below are defined inline, and those of a block of short lines always inlined:
    // they run a step or a byte at a time in the two walks above, which would otherwise pay a
    // call and a reload of the counts for each.

    // The walks of a converted piece: a run of line feeds; blocks of 64 bytes, under Hide ANSI
    // Codes and for short lines; a stretch of plain bytes.
    const unsigned char *walkLineFeeds(const unsigned char *at, const unsigned char *end);
    bool blocksPay(const unsigned char *at, const unsigned char *stretchEnd) const;
    const unsigned char *walkBlocks(const unsigned char *at, const unsigned char *stretchEnd);
    void takeBlock(const AnsiBlock &block);
    const unsigned char *walkPlain(const unsigned char *at, const unsigned char *stretchEnd);
    const unsigned char *walkTelnetByte(const unsigned char *at);
    void addConvertedCheckpoint(const unsigned char *at);

    // The walks of a piece shown as is: a stretch of bytes shown or dropped; a run of CRs or of
    // LFs; a block of short lines under Hide Character Codes; a byte that needs a look of its own.
    std::int64_t walkShownStretch(std::int64_t i, std::int64_t until, const ShownKinds &kinds);
    std::int64_t walkLineEndRun(std::int64_t i, std::int64_t until);
    [[gnu::always_inline]] bool walkKeptBlock(const unsigned char *at, std::int64_t count);
    [[gnu::always_inline]] void takeManyLineEnds(std::uint64_t ends, int endCount, std::uint64_t crs,
                                                 std::uint64_t lfs, std::int64_t count);
    [[gnu::always_inline]] void takeLineEnds(std::uint64_t ends, std::uint64_t kept, bool allKept,
                                             std::uint64_t lfs, std::int64_t count);
    std::int64_t walkOneByte(std::int64_t i, bool stripped);
    void showOne(unsigned char c);

    bool checkpointDue(std::int64_t raw) const {
        const std::int64_t bytes = raw - checkpointRaw_;
        return bytes >= kCheckpointBytes
            || (lines_ - checkpointLines_ >= kCheckpointLines && bytes >= kCheckpointLineBytes);
    }
    // How many more line ends, a byte each from raw on, until a checkpoint is due.
    std::int64_t lineEndsUntilCheckpoint(std::int64_t raw) const {
        const std::int64_t sinceBytes = raw - checkpointRaw_;
        const std::int64_t sinceLines = lines_ - checkpointLines_;
        return std::min(kCheckpointBytes - sinceBytes,
                        std::max(kCheckpointLines - sinceLines, kCheckpointLineBytes - sinceBytes));
    }
    void addCheckpoint(const Checkpoint &checkpoint) {
        text_.checkpoints_.push_back(checkpoint);
        followCheckpoint(checkpoint);
    }
    void followCheckpoint(const Checkpoint &checkpoint) {
        checkpointRaw_ = checkpoint.raw;
        checkpointLines_ = checkpoint.lines;
    }

    TrafficText &text_;
    Piece &piece_;
    const unsigned char *const bytes_;
    const std::uint32_t index_;
    const std::int64_t firstRaw_; // where the pass over the piece began
    std::int64_t display_;
    std::int64_t lines_;
    std::int64_t lineStart_;
    std::int64_t longest_;
    bool pendingCr_;
    bool firstIsLf_;
    bool first_;
    bool inSequence_;
    TelnetFrame telnet_;
    bool endsClean_ = false;
    std::int64_t checkpointRaw_ = 0;
    std::int64_t checkpointLines_ = 0;
};

// The hot loop of the receive pipeline and of a re-render: stretches without a line feed are
// summed without a branch per byte, under Hide ANSI Codes in blocks whose sequences are found
// from masks of their bytes.
std::int64_t TrafficText::IndexPass::walkConverted(std::int64_t from, std::int64_t until) {
    // Its text never starts with a LF: a CR the text ended with stands alone.
    if (pendingCr_) {
        pendingCr_ = false;
        ++lines_;
        lineStart_ = display_;
    }
    const unsigned char *at = bytes_ + from;
    const unsigned char *const end = bytes_ + until;
    while (at < end) {
        const unsigned char *stretchEnd = at + std::min<std::ptrdiff_t>(end - at, kStretchBytes);
        // Under Show Telnet Commands the stretches end where a command starts, and its bytes go
        // one at a time.
        if (piece_.showTelnet) {
            if (telnet_ != TelnetFrame::Data || *at == kTelnetCommand) {
                at = walkTelnetByte(at);
                if (checkpointDue(at - bytes_))
                    addConvertedCheckpoint(at);
                continue;
            }
            if (const void *command = std::memchr(at, kTelnetCommand, static_cast<std::size_t>(stretchEnd - at)))
                stretchEnd = static_cast<const unsigned char *>(command);
        }
        if (!inSequence_ && *at == '\n')
            at = walkLineFeeds(at, end);
        else if (blocksPay(at, stretchEnd))
            at = walkBlocks(at, stretchEnd);
        else
            at = walkPlain(at, stretchEnd);
        if (checkpointDue(at - bytes_))
            addConvertedCheckpoint(at);
    }
    // Each byte's text is its own: nothing but an ANSI sequence carries over (see endsClean).
    endsClean_ = true;
    return at - bytes_;
}

// A run of line feeds, a line each, in steps that end where a checkpoint is due.
inline const unsigned char *TrafficText::IndexPass::walkLineFeeds(const unsigned char *at,
                                                           const unsigned char *end) {
    longest_ = std::max(longest_, display_ + kLineFeedMarker - lineStart_);
    std::int64_t run = endOfRun(at + 1, end, '\n') - at;
    if (run > 1)
        longest_ = std::max(longest_, kLineFeedMarker);
    while (run > 0) {
        const std::int64_t step = std::max<std::int64_t>(1, std::min(run, lineEndsUntilCheckpoint(at - bytes_)));
        at += step;
        run -= step;
        display_ += step * kLineFeedShown;
        lines_ += step;
        if (run > 0 && checkpointDue(at - bytes_))
            addConvertedCheckpoint(at);
    }
    lineStart_ = display_;
    return at;
}

// Whether the stretch goes in blocks whose sequences and line feeds are found from masks of their
// bytes: under Hide ANSI Codes where it holds an escape or a line feed, and without it while lines
// are short (a stop at each line feed would cost more than the line; a block costs more than a
// plain scan of a long one).
inline bool TrafficText::IndexPass::blocksPay(const unsigned char *at, const unsigned char *stretchEnd) const {
    return piece_.hideAnsi ? inSequence_ || findEither(at, stretchEnd, '\n', kEscape) < stretchEnd
                           : shortLinesAt(at, stretchEnd);
}

// Blocks of the stretch, in steps that end where a checkpoint is due or a run of line feeds
// starts.
inline const unsigned char *TrafficText::IndexPass::walkBlocks(const unsigned char *at,
                                                        const unsigned char *stretchEnd) {
    while (at < stretchEnd) {
        const std::int64_t count = std::min<std::int64_t>(kAnsiBlock, stretchEnd - at);
        // Sequences start two or more bytes before the piece's last letter.
        const std::int64_t startsBefore = piece_.lastLetter - 1 - (at - bytes_);
        const AnsiBlock block = ansiBlock(at, count, startsBefore, inSequence_);
        inSequence_ = block.endsInSequence;
        takeBlock(block);
        at += count;
        if (checkpointDue(at - bytes_) || (at < stretchEnd && !inSequence_ && *at == '\n')
            || (!piece_.hideAnsi && block.lineEnds < 2))
            break;
    }
    return at;
}

// The characters and lines a block shows, into the counts.
inline void TrafficText::IndexPass::takeBlock(const AnsiBlock &block) {
    if (block.lineEnds > 0) {
        longest_ = std::max({longest_, display_ + block.firstLineEnd + kLineFeedMarker - lineStart_,
                             block.longestInside});
        lines_ += block.lineEnds;
        lineStart_ = display_ + block.lastLineStart;
    }
    display_ += block.shownLength;
}

// Up to a line feed (under Hide ANSI Codes there is none, nor an escape) every byte shows as
// itself or its marker.
inline const unsigned char *TrafficText::IndexPass::walkPlain(const unsigned char *at,
                                                       const unsigned char *stretchEnd) {
    if (const void *lf = std::memchr(at, '\n', static_cast<std::size_t>(stretchEnd - at)))
        stretchEnd = static_cast<const unsigned char *>(lf);
    display_ += convertedLength(at, stretchEnd);
    return stretchEnd;
}

// A byte of a telnet command, or the IAC that may start one (Hide ANSI Codes may remove either
// first): what it adds to the command's marker, which holds no line end.
inline const unsigned char *TrafficText::IndexPass::walkTelnetByte(const unsigned char *at) {
    std::int64_t i = at - bytes_;
    if (!(piece_.hideAnsi && ansiRemoves(bytes_, i, piece_.rawEnd, piece_.lastLetter, inSequence_)))
        display_ += convertedLength(bytes_[i], true, telnet_);
    return bytes_ + i + 1;
}

// A checkpoint just before the byte at `at`.
void TrafficText::IndexPass::addConvertedCheckpoint(const unsigned char *at) {
    addCheckpoint({display_, lines_, at - bytes_, index_, inSequence_, telnet_});
}

// Bytes shown as themselves (literal text, or what Hide Character Codes keeps). Stretches without
// a byte that needs a look of its own are counted without a branch per byte.
std::int64_t TrafficText::IndexPass::walkShownAsIs(std::int64_t from, std::int64_t until) {
    const bool stripped = piece_.kind == LowCharsStripped;
    const ShownKinds &kinds = !stripped ? kLiteralKinds : piece_.hideAnsi ? kKeptWithoutAnsiKinds : kKeptKinds;
    std::int64_t i = from;
    while (i < until) {
        const unsigned char c = bytes_[i];
        // No telnet command or ANSI sequence takes the byte.
        const bool settled = telnet_ == TelnetFrame::Data && !inSequence_;
        if (settled && kinds[c] != kSpecial)
            i = walkShownStretch(i, until, kinds);
        else if (settled && isLineEnd(c) && i + 1 < until && bytes_[i + 1] == c)
            i = walkLineEndRun(i, until);
        else if (const std::int64_t count = std::min(kKeptBlock, kCheckpointBytes - (i - checkpointRaw_));
                 stripped && settled && isLineEnd(c) && until - i >= kKeptBlock && walkKeptBlock(bytes_ + i, count))
            i += count;
        else
            i = walkOneByte(i, stripped);
        if (checkpointDue(i)) {
            Checkpoint checkpoint{display_, lines_, i, index_, inSequence_, telnet_};
            checkpoint.pendingCr = pendingCr_;
            addCheckpoint(checkpoint);
        }
    }
    // A telnet command under way goes on in the bytes joined to the piece as in the next piece.
    endsClean_ = stripped;
    return i;
}

// Bytes shown or dropped, none of them needing a look of its own: a count.
inline std::int64_t TrafficText::IndexPass::walkShownStretch(std::int64_t i, std::int64_t until,
                                                      const ShownKinds &kinds) {
    const std::int64_t stretchEnd = std::min(until, i + kStretchBytes);
    std::int64_t shown = 0, at = i;
    for (; at < stretchEnd; ++at) {
        const std::uint8_t kind = kinds[bytes_[at]];
        if (kind == kSpecial)
            break;
        shown += kind;
    }
    if (shown > 0) {
        // Neither a CR nor a LF: a CR before it stands alone.
        showOne(0);
        display_ += shown - 1;
    }
    return at;
}

// A run of CRs or of LFs: the first as showOne counts it, the others a line each (a CR ends the
// line of the CR before it), in steps that end where a checkpoint is due.
inline std::int64_t TrafficText::IndexPass::walkLineEndRun(std::int64_t i, std::int64_t until) {
    const unsigned char c = bytes_[i];
    showOne(c);
    ++i;
    const std::int64_t stepEnd = std::min(until, i + std::max<std::int64_t>(0, lineEndsUntilCheckpoint(i)));
    const std::int64_t step = endOfRun(bytes_ + i, bytes_ + stepEnd, c) - (bytes_ + i);
    lines_ += step;
    display_ += step;
    lineStart_ = c == '\n' ? display_ : display_ - 1;
    return i + step;
}

// Short lines under Hide Character Codes, a block at a time: the line ends of count bytes at `at`
// (at most kKeptBlock, with kKeptBlock readable there) that Hide Character Codes shows as
// themselves or drops, taken into the counts as showing them one by one would; false, changing
// nothing, when the block holds a byte that needs a look of its own (a 255, or under Hide ANSI
// Codes an escape) or a dropped byte right after a CR, which would come between the CR and a LF
// joined to it.
inline bool TrafficText::IndexPass::walkKeptBlock(const unsigned char *at, std::int64_t count) {
    const std::uint64_t valid = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const KeptBlock block = keptBlock(at, piece_.hideAnsi);
    const std::uint64_t kept = block.kept & valid;
    const std::uint64_t crs = block.carriageReturns & valid;
    const std::uint64_t lfs = block.lineFeeds & valid;
    if (count <= 0 || (block.special & valid) != 0 || ((crs << 1) & ~kept & valid) != 0
        || (kept & 1) == 0)
        return false;
    if (first_) {
        firstIsLf_ = (lfs & 1) != 0;
        first_ = false;
    }
    // A LF right after a CR ends the CR's line: it is no end of its own.
    std::uint64_t joined = lfs & (crs << 1);
    if (pendingCr_) {
        pendingCr_ = false;
        ++lines_;
        lineStart_ = (lfs & 1) != 0 ? display_ + 1 : display_;
        joined |= lfs & 1;
    }
    const std::uint64_t ends = (crs | lfs) & ~joined;
    if (const int endCount = std::popcount(ends); kept == valid && endCount > 8)
        takeManyLineEnds(ends, endCount, crs, lfs, count);
    else
        takeLineEnds(ends, kept, kept == valid, lfs, count);
    return true;
}

// Many short lines where every byte is kept: the first end closes the line before the block, the
// others close runs of the bytes between them; a CR at the block's end waits for the next byte.
inline void TrafficText::IndexPass::takeManyLineEnds(std::uint64_t ends, int endCount, std::uint64_t crs,
                                                     std::uint64_t lfs, std::int64_t count) {
    const int first = std::countr_zero(ends);
    const int last = 63 - std::countl_zero(ends);
    longest_ = std::max(longest_, display_ + first - lineStart_);
    const std::uint64_t between = ~std::uint64_t{0} << (first + 1) & ((std::uint64_t{1} << last) - 1);
    longest_ = std::max(longest_, longestRun(between & ~(crs | lfs), endCount));
    const bool waits = (crs >> last & 1) != 0 && last + 1 == count;
    lines_ += endCount - (waits ? 1 : 0);
    pendingCr_ = waits;
    const int closed = waits ? 63 - std::countl_zero(ends & ~(std::uint64_t{1} << last)) : last;
    lineStart_ = display_ + closed + ((crs >> closed & 1) != 0 && (lfs >> (closed + 1) & 1) != 0 ? 2 : 1);
    display_ += count;
}

// The line ends one by one, each at its place among the bytes kept.
inline void TrafficText::IndexPass::takeLineEnds(std::uint64_t ends, std::uint64_t kept, bool allKept,
                                          std::uint64_t lfs, std::int64_t count) {
    // Where every byte is kept (the common case) a byte's position needs no count.
    const auto positionOf = [&](int bit) {
        return display_ + (allKept ? bit : std::popcount(kept & ((std::uint64_t{1} << bit) - 1)));
    };
    for (std::uint64_t endsLeft = ends; endsLeft != 0; endsLeft &= endsLeft - 1) {
        const int bit = std::countr_zero(endsLeft);
        const std::int64_t position = positionOf(bit);
        longest_ = std::max(longest_, position - lineStart_);
        if ((lfs >> bit & 1) != 0) {
            ++lines_;
            lineStart_ = position + 1;
        } else if (bit + 1 == count) {
            pendingCr_ = true; // the next byte decides
        } else {
            ++lines_;
            lineStart_ = (lfs >> (bit + 1) & 1) != 0 ? position + 2 : position + 1;
        }
    }
    display_ += allKept ? count : std::popcount(kept);
}

// A byte that needs a look of its own, through the filters.
inline std::int64_t TrafficText::IndexPass::walkOneByte(std::int64_t i, bool stripped) {
    const unsigned char c = bytes_[i];
    const bool removed =
        (stripped && piece_.hideAnsi && ansiRemoves(bytes_, i, piece_.rawEnd, piece_.lastLetter, inSequence_))
        || (stripped && lowCharDropped(c, telnet_));
    if (!removed)
        showOne(c);
    return i + 1;
}

// A character shown as itself, into the line counts: CR LF, a lone CR and a lone LF each end a
// line.
inline void TrafficText::IndexPass::showOne(unsigned char c) {
    if (first_) {
        firstIsLf_ = c == '\n';
        first_ = false;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        ++lines_;
        lineStart_ = c == '\n' ? display_ + 1 : display_;
    } else if (c == '\n') {
        ++lines_;
        longest_ = std::max(longest_, display_ - lineStart_);
        lineStart_ = display_ + 1;
    }
    if (c == '\r') {
        pendingCr_ = true;
        longest_ = std::max(longest_, display_ - lineStart_);
    }
    ++display_;
}

// Under Hide ANSI Codes the next bytes joined to these must not start or end a sequence that
// these hold: none of these may end in an escape, or hold an escape and bracket with no letter
// after them (the bytes before the last letter all had theirs).
bool TrafficText::IndexPass::endsClean() const {
    if (!endsClean_ || !piece_.hideAnsi)
        return endsClean_;
    const std::int64_t searchFrom = std::max({piece_.rawStart, firstRaw_ - 1, piece_.lastLetter - 1});
    const std::string_view tail(reinterpret_cast<const char *>(bytes_) + searchFrom,
                                static_cast<std::size_t>(piece_.rawEnd - searchFrom));
    constexpr char kSequenceStart[] = {static_cast<char>(kEscape), static_cast<char>(kAnsiBracket)};
    return bytes_[piece_.rawEnd - 1] != kEscape
        && tail.find(std::string_view(kSequenceStart, sizeof kSequenceStart)) == std::string_view::npos;
}

// The index pass over the last piece from byte `from` on (its start, or where it was continued):
// its checkpoints, and the text's length and lines after it. A new piece that shows nothing is
// dropped again; on a failure everything is as it was.
//
// A checkpoint falls at least every kCheckpointBytes bytes, and every kCheckpointLines line ends
// once kCheckpointLineBytes bytes have passed, whatever the bytes are: inside an ANSI sequence
// being removed, with a CR waiting for its LF. So no walk from a checkpoint crosses more than
// kCheckpointSpan bytes.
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
                                              .telnet = piece.framesTelnet()
                                                  ? telnetAfter_[indexOf(piece.source)]
                                                  : TelnetFrame::Data};
    const bool continued = state.firstRaw > piece.rawStart;
    const bool startsPiece = !continued && !resumed;
    const std::size_t checkpointsBefore = checkpoints_.size();
    IndexPass pass(*this, pieceIndex, state, !startsPiece);
    std::int64_t reached = until; // where this slice stopped
    bool endsClean = false;
    try {
        if (startsPiece)
            pass.startPiece();
        reached = piece.kind == Converted ? pass.walkConverted(from, until) : pass.walkShownAsIs(from, until);
        endsClean = reached >= piece.rawEnd && pass.endsClean();
    } catch (...) {
        checkpoints_.resize(checkpointsBefore);
        if (startsPiece)
            pieces_.pop_back();
        throw;
    }
    pass.commit();
    pass.keepState(state);
    if (reached < piece.rawEnd) {
        state.raw = reached;
        resume_ = state;
        return;
    }
    resume_.reset();
    // Only Hide Character Codes and Show Telnet Commands frame telnet commands; a piece shown
    // without them leaves none under way.
    if (piece.kind != Literal)
        telnetAfter_[indexOf(piece.source)] = state.telnet;
    if (!continued && length_ == piece.displayStart) {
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
        checkpoints_[state.firstCheckpoint].lines =
            state.startLines + (state.startPendingCr && !state.firstIsLf ? 1 : 0);
    piece.endsClean = endsClean;
}

} // namespace quay
