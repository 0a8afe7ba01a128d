// SPDX-License-Identifier: MIT
#include "core/traffic_text.h"

#include "core/byte_rules.h"
#include "core/byte_runs.h"
#include "core/telnet_names.h"
#include "core/traffic_text_walker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace quay {

namespace {

// Counts line ends character by character: CR LF, a lone CR and a lone LF each end a line, the
// end falling after its last character.
struct LineCounter {
    // Ends already settled; a CR still waiting in pendingCr is not in this number yet.
    std::int64_t lines = 0;
    // Set after a CR until the next character tells whether it is a lone end or the first half of
    // CR LF. Whoever walks must settle it on that character, or after the walk when the text runs
    // out.
    bool pendingCr = false;
};

} // namespace

TrafficText::TrafficText() = default;

// Supplies the piece's own bounds to the shared rule, so a sequence is judged against the last
// letter of this piece alone. The index i is advanced past a sequence's "[", so a caller that
// still needs the byte's own offset must keep it beforehand.
bool TrafficText::Piece::ansiRemoves(const unsigned char *bytes, std::int64_t &i,
                                     bool &inSequence) const {
    return quay::ansiRemoves(bytes, i, rawEnd, lastLetter, inSequence);
}

// The view covers the whole source, not just the piece, because rawStart, rawEnd and every
// checkpoint's raw are offsets into the whole source.
std::string_view TrafficText::sourceOf(const Piece &piece) const {
    return piece.kind == Literal ? std::string_view(literal_) : sources_[indexOf(piece.source)]->view();
}

// Pieces store only where they start; the text has no gaps, so the next piece's start is this
// one's end, and the last piece ends with the text.
std::int64_t TrafficText::displayEnd(std::size_t piece) const {
    return piece + 1 < pieces_.size() ? pieces_[piece + 1].displayStart : length_;
}

std::int64_t TrafficText::memoryUse() const {
    return static_cast<std::int64_t>(sizeof *this + pieces_.size() * sizeof(Piece)
                                     + checkpoints_.size() * sizeof(Checkpoint) + literal_.size());
}

// The open last line has no entry in longestClosed_, so it is measured here. While a CR is
// pending, lastLineStart_ still belongs to the line that CR ends: for "abc" and a CR the
// difference would be 4 and count the CR, so the new, empty line counts as 0 instead.
std::int64_t TrafficText::longestLine() const {
    return std::max(longestClosed_, pendingCr_ ? 0 : length_ - lastLineStart_);
}

// Brings back the empty state but keeps the source pointers, so the owner need not set them again.
// An index pass still under way is dropped with its piece.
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
    telnetAfter_ = {};
    resume_.reset();
}

// With the slice as long as the whole range, the first slice already reaches the piece's end and
// nothing is left for indexMore.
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
    // Only the last piece can be half indexed, so its index is always the right one. At least one
    // byte is taken even for a zero or negative slice, which keeps loops that wait for resume_ to
    // clear from spinning.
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
    const ByteStore *bytes = sources_[indexOf(source)];
    // A range that is empty, negative or past the bytes the source holds adds nothing and is not
    // noted as appended.
    if (bytes == nullptr || rawLength <= 0 || rawStart < 0
        || rawStart + rawLength > static_cast<std::int64_t>(bytes->size()))
        return 0;
    // Noted once the bytes are in, shown or not (a failure below leaves everything as it was).
    auto noteAppended = [&] {
        // Kept as one covering range per source, lowest start to highest end. sourceRanges uses it
        // to hand out hidden bytes before a source's first character and after its last.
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
    // Hide Character Codes drops telnet commands altogether, so it wins when both options are on.
    piece.showTelnet = filters.showTelnet && !filters.hideCharCodes;
    // The framing is kept per source, so a command split across two received arrivals goes on
    // correctly even when sent bytes were appended between them.
    if (piece.framesTelnet())
        piece.telnetStart = telnetAfter_[indexOf(source)];
    piece.textColor = textColor;
    piece.markerColor = markerColor;
    // Found over the whole range before any slicing: whether an ESC "[" is removed depends on a
    // letter that may lie in a later slice.
    if (hideAnsi)
        piece.lastLetter = lastLetterIn(reinterpret_cast<const unsigned char *>(bytes->data()),
                                        rawStart, piece.rawEnd);
    const std::int64_t before = length_;
    // Bytes that show exactly as they would in a piece of their own continue the last piece:
    // a flood of small arrivals then costs no more than one large one.
    if (!pieces_.empty() && continues(pieces_.back(), piece)) {
        Piece &last = pieces_.back();
        // A copy to go back to, since both rawEnd and lastLetter are changed before the indexing
        // that can throw.
        const Piece old = last;
        last.rawEnd = piece.rawEnd;
        // An arrival without a letter must not wipe out the earlier one. If the piece's last
        // letter is at 40 and bytes 50 to 59 hold none, it stays 40.
        if (piece.lastLetter >= 0)
            last.lastLetter = piece.lastLetter;
        try {
            // Starts at the old end, so only the new bytes are walked: adding 10 bytes to a piece
            // of a million costs 10 bytes of indexing.
            indexSlice(pieces_.size() - 1, old.rawEnd, std::min(piece.rawEnd, old.rawEnd + sliceBytes));
        } catch (...) {
            last = old;
            throw;
        }
        noteAppended();
        return length_ - before;
    }
    // The piece has to be in the row first, because the index pass addresses it by its place
    // there.
    pieces_.push_back(piece);
    indexSlice(pieces_.size() - 1, piece.rawStart, std::min(piece.rawEnd, piece.rawStart + sliceBytes));
    noteAppended();
    return length_ - before;
}

// Whether next, right after last in the same source's bytes, shows the same joined to last as on
// its own: the same filters and colours, and nothing of last's carrying over (see
// Piece::endsClean).
bool TrafficText::continues(const Piece &last, const Piece &next) const {
    // The two fields that may differ are lastLetter, which the caller merges, and telnetStart,
    // which matters only at a piece's first byte. Literal pieces are left out because their
    // offsets point into literal_.
    return last.kind == next.kind && last.kind != Literal && last.source == next.source
        && last.hideAnsi == next.hideAnsi && last.showTelnet == next.showTelnet
        && last.textColor == next.textColor && last.markerColor == next.markerColor
        && last.rawEnd == next.rawStart && last.endsClean;
}


const TrafficText::Checkpoint &TrafficText::checkpointBefore(std::int64_t position) const {
    // A binary search for the last checkpoint at or before position. With checkpoints at 0, 4000
    // and 8000, position 5000 gives the one at 4000, and so does 4000 itself. When several share
    // one position because the bytes between them were hidden, the furthest is taken. There must
    // be at least one checkpoint, so callers rule out empty text first.
    const auto after = std::partition_point(checkpoints_.begin(), checkpoints_.end(),
        [position](const Checkpoint &checkpoint) { return checkpoint.display <= position; });
    return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

const TrafficText::Checkpoint &TrafficText::checkpointBeforeLine(std::int64_t line) const {
    const auto after = std::partition_point(checkpoints_.begin(), checkpoints_.end(),
        [line](const Checkpoint &checkpoint) { return checkpoint.lines < line; });
    return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

// The checkpoint before position, moved on through a converted piece to the byte whose text
// holds position: a walk can start after any byte. Finding it costs a sum over the bytes, much
// less than walking their characters.
TrafficText::Checkpoint TrafficText::closestCheckpoint(std::int64_t position) const {
    const Checkpoint &from = checkpointBefore(position);
    const Piece &piece = pieces_[from.piece];
    // Only converted pieces can be summed by byte length here; the others start from the stored
    // checkpoint.
    if (piece.kind != Converted)
        return from;
    const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
    // Moved on only after a byte that shows. Bytes being removed leave it where it was, which is
    // why it can be stored as outside any sequence.
    Checkpoint best = from;
    std::int64_t display = from.display, lines = from.lines;
    bool inSequence = from.inSequence;
    TelnetFrame telnet = from.telnet;
    for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
        const unsigned char c = bytes[raw];
        if (piece.hideAnsi && piece.ansiRemoves(bytes, raw, inSequence))
            continue;
        // Asked before convertedLength moves the framing on, since it is about the state this byte
        // is met in.
        const bool named = piece.showTelnet && inTelnetMarker(c, telnet); // shows no line end
        TelnetFrame after = telnet;
        const std::int64_t length = convertedLength(c, piece.showTelnet, after);
        // This byte's text reaches past position, so the walk has to start before it. With lengths
        // 1, 7 and 1 and position 3, the sums are 1 and then 8, so the result stays after the
        // first byte, at display 1.
        if (display + length > position)
            break;
        display += length;
        lines += c == '\n' && !named ? 1 : 0;
        telnet = after;
        best = {display, lines, raw + 1, from.piece, false, telnet};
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
        // The byte sum works only where each byte's text is fixed and a line ends exactly at a
        // line feed byte. Filters and telnet markers break that, so such pieces, and those not
        // converted, go to the character walk below.
        if (piece.kind != Converted || piece.hideAnsi || piece.showTelnet)
            break;
        const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
        std::int64_t display = from.display, lines = from.lines;
        for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
            // Added before the line feed test, so that display already stands after the line
            // feed's own CR LF, where the next line begins.
            display += kByteRules[bytes[raw]].shown.length;
            if (bytes[raw] == '\n' && ++lines == line)
                return display;
        }
        if (from.piece + 1 >= pieces_.size())
            return length_;
        // The next piece's checkpoint brings its own line count and filter state, so nothing of
        // this piece's sums is carried over.
        from = checkpointBefore(pieces_[from.piece + 1].displayStart);
    }
    std::int64_t result = length_; // a CR at the very end: its line starts at the end
    // Starts from the checkpoint's pending CR too, as a pair may be split between the checkpoint
    // and its next character.
    LineCounter counter{from.lines, from.pendingCr};
    // Counts one line end and tells whether the line beginning at start is the wanted one.
    auto found = [&](std::int64_t start) {
        if (++counter.lines != line)
            return false;
        result = start;
        return true;
    };
    Walker(*this).run(from, [&](std::int64_t position, char c, std::uint8_t) {
        if (counter.pendingCr) {
            counter.pendingCr = false;
            // The waiting CR is settled here. In "a CR LF b" the LF at 2 puts the next line at 3;
            // in "a CR b" the b at 2 starts the line itself.
            if (found(c == '\n' ? position + 1 : position))
                return false;
            // This LF was counted with its CR; falling through would count it twice. A character
            // after a lone CR does fall through, as it may be a line end itself.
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
    // Starts as near as possible, so few characters are walked one by one.
    const Checkpoint from = closestCheckpoint(position);
    LineCounter counter{from.lines, from.pendingCr};
    Walker(*this).run(from, [&](std::int64_t at, char c, std::uint8_t) {
        if (counter.pendingCr) {
            counter.pendingCr = false;
            if (c == '\n') { // the pair ends after the LF
                // The LF of a pair belongs to the line it ends, so asking for its position gives
                // that line, and the end is not counted.
                if (at >= position)
                    return false;
                ++counter.lines;
                return true;
            }
            ++counter.lines; // a lone CR's line ended at `at`
        }
        // Tested after a lone CR is counted but before this character is, so a line end at
        // position itself still belongs to the line it closes.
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
    // Reset first, so a read of an empty range reports 0 rather than the figure of an earlier
    // read.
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
    // The bytes closestCheckpoint summed over count as walked too; without them lastReadWalk_
    // would hide part of the cost that kCheckpointSpan bounds.
    const std::int64_t skipped = start.raw - checkpointBefore(from).raw;
    bool first = true;
    Walker walker(*this);
    walker.run(start,
        [&](std::int64_t position, char c, std::uint8_t color) {
            if (position >= to)
                return false;
            // The walk starts at a byte, whose text may begin before from, as when a range starts
            // inside a marker; those characters are made but not kept.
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
    // The size is checked after each block, so the buffer can pass kPieceSize by up to one full
    // block; reserving for that avoids growing it on the way.
    buffer.reserve(kPieceSize + kBlockBytes * sizeof(ConvertedByte::text));
    // Carries visit's answer out of take, so that every loop below stops once it is false.
    bool going = true;
    // Takes the characters of [at, at + count) that fall in [from, to).
    auto take = [&](std::int64_t at, const char *chars, std::int64_t count) {
        // With the range [10, 100) and 30 characters at 0, a is 10 and b is 30, so 20 characters
        // are taken from offset 10 of the block.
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
        // Only the first piece may be entered in the middle, at the checkpoint; later ones start
        // at their first byte.
        const bool first = index == start.piece;
        if (piece.kind == Converted && !piece.hideAnsi && !piece.showTelnet) {
            // The common case converted in bulk, as convertData does it.
            const auto *bytes = reinterpret_cast<const unsigned char *>(sourceOf(piece).data());
            std::int64_t position = first ? start.display : piece.displayStart;
            for (std::int64_t raw = first ? start.raw : piece.rawStart;
                 going && raw < piece.rawEnd && position < to;) {
                const std::int64_t end = std::min(piece.rawEnd, raw + kBlockBytes);
                char *write = block.get();
                for (; raw < end; ++raw) {
                    const ConvertedByte &shown = kByteRules[bytes[raw]].shown;
                    // Copies the full fixed-size array whatever the length, and the next byte's
                    // text overwrites the excess. The block has room for a full array per byte, so
                    // even the last copy fits.
                    std::memcpy(write, shown.text, sizeof shown.text);
                    write += shown.length;
                }
                const std::int64_t count = write - block.get();
                take(position, block.get(), count);
                position += count;
            }
            continue;
        }
        // A walk goes on into the pieces after this one, so it is stopped at this piece's end; the
        // outer loop then picks the bulk path again for the next piece if it can.
        const std::int64_t pieceEnd = displayEnd(index);
        // The line count is left at 0 because this walk uses positions only, but the telnet
        // framing has to be the piece's own for its characters to come out right.
        const Checkpoint pieceStart{piece.displayStart, 0, piece.rawStart,
                                    static_cast<std::uint32_t>(index), false, piece.telnetStart};
        Walker(*this).run(first ? start : pieceStart,
            [&](std::int64_t position, char c, std::uint8_t) {
                if (position >= pieceEnd || position >= to)
                    return false;
                take(position, &c, 1);
                return going;
            });
    }
    // The last, shorter piece. After a refusal nothing more is handed over.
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
    Walker(*this).run(checkpointBefore(from),
        [&](std::int64_t position, char, std::uint8_t color) {
            if (position >= to)
                return false;
            if (position < from)
                return true;
            // Runs are joined by colour alone, across bytes and pieces, so two neighbouring pieces
            // of one colour give a single run.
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
    // A run is reported when the colour changes, which never happens for the last one.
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
    Walker walker(*this);
    walker.run(checkpointBefore(from), [&](std::int64_t position, char, std::uint8_t) {
        if (position >= to)
            return false;
        if (position < from)
            return true;
        // A marker is told apart by where it starts, so two that touch are split even in one
        // colour. For one at [5, 12) and a range from 8, the start compared is still 5, but what
        // is visited is 8 with a count of 4.
        if (walker.markerStart() != marker) {
            if (marker >= 0)
                visit(start, end - start);
            // Becomes -1 in plain text, so the stretch up to the next marker is gathered but not
            // reported.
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
    TelnetFrame before = TelnetFrame::Data;
    return sourceOffset(position, before);
}

std::optional<TelnetFrame> TrafficText::telnetFrameAt(std::int64_t position) const {
    TelnetFrame before = TelnetFrame::Data;
    // The order matters: sourceOffset turns away positions outside the text and literal
    // characters, so the checkpoint search is reached only when there is a checkpoint to find.
    if (sourceOffset(position, before) < 0 || !pieces_[checkpointBefore(position).piece].showTelnet)
        return std::nullopt;
    return before;
}

std::int64_t TrafficText::sourceOffset(std::int64_t position, TelnetFrame &before) const {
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
    TelnetFrame telnet = from.telnet;
    for (std::int64_t raw = from.raw; raw < piece.rawEnd; ++raw) {
        // Kept apart from raw, which the ANSI test may move.
        const std::int64_t at = raw;
        if (piece.hideAnsi && piece.ansiRemoves(bytes, raw, inSequence))
            continue;
        // Noted before the call below steps the framing over this byte, so that the caller gets
        // the state in front of it.
        before = telnet;
        const std::int64_t shown = piece.kind == Converted ? convertedLength(bytes[at], piece.showTelnet, telnet)
                                   : lowCharDropped(bytes[at], telnet) ? 0 : 1;
        // A hidden byte adds 0 and so can never be the answer; the first byte that takes the sum
        // past position made the character there.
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
    // Finds where the range stops in the row of pieces and, for each source, its last piece in the
    // range. Only that piece may take the source's trailing hidden bytes.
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
            // If byte 10 makes the character before from, 11 to 13 are hidden and 14 makes the one
            // at from, the range starts at 11. If both characters come from one byte, from lies
            // inside its marker and that whole byte is taken.
            const std::int64_t before = sourceOffset(from - 1), at = sourceOffset(from);
            rawFrom = at != before ? before + 1 : at;
        } else {
            // After the last character of the piece of this source before, or from the first
            // byte appended.
            rawFrom = appendedFrom_[source];
            // Looks back past literal pieces and the other source's, so that bytes hidden between
            // two pieces of this source go with the later one.
            for (std::size_t back = index; back-- > 0;) {
                if (pieces_[back].kind != Literal && pieces_[back].source == piece.source) {
                    rawFrom = sourceOffset(displayEnd(back) - 1) + 1;
                    break;
                }
            }
        }
        std::int64_t rawTo;
        // The range ends inside this piece, so bytes hidden after its last character are left to
        // the character that follows. A partly covered marker still brings its whole byte.
        if (to < pieceEnd)
            rawTo = sourceOffset(to - 1) + 1;
        else if (index != lastOfSource[source])
            rawTo = piece.rawEnd;
        else if (to == length_)
            rawTo = appendedTo_[source];
        else
            rawTo = sourceOffset(pieceEnd - 1) + 1;
        // Keeps the stretch from turning negative; an empty one is then not added to the result.
        rawTo = std::max(rawFrom, rawTo);
        taken[source] = rawTo;
        // Neighbouring stretches of one source merge, even with literal text between them:
        // received [0, 5) and [5, 9) become [0, 9). Bytes of the other source in between keep them
        // apart, as the order of the text must show.
        if (!ranges.empty() && ranges.back().source == piece.source && ranges.back().to == rawFrom)
            ranges.back().to = rawTo;
        else if (rawTo > rawFrom)
            ranges.push_back({piece.source, rawFrom, rawTo});
    }
    return ranges;
}

// A position outside the text reads nothing and gives colour 0.
std::uint8_t TrafficText::colorAt(std::int64_t position) const {
    std::string chars;
    std::vector<std::uint8_t> colors;
    read(position, position + 1, chars, &colors);
    return colors.empty() ? 0 : colors.front();
}

void TrafficText::appendLiteral(std::string_view text, std::uint8_t color) {
    if (text.empty())
        return;
    // Only the last piece can be resumed, so a piece still being indexed has to be finished before
    // another goes after it.
    while (resume_)
        indexMore(pieces_.back().rawEnd);
    const auto literalStart = static_cast<std::int64_t>(literal_.size());
    literal_.append(text);
    // The kind stays at its default, Literal, which makes the raw offsets count in literal_.
    Piece piece;
    piece.rawStart = literalStart;
    piece.rawEnd = static_cast<std::int64_t>(literal_.size());
    piece.displayStart = length_;
    piece.textColor = color;
    pieces_.push_back(piece);
    try {
        indexPiece(pieces_.size() - 1, piece.rawStart);
    } catch (...) {
        // Cuts the added characters off again, so that the next literal starts at the offset this
        // one would have had.
        literal_.resize(static_cast<std::size_t>(literalStart));
        throw;
    }
}

} // namespace quay
