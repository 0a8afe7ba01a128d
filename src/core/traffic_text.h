// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_rules.h"
#include "core/byte_store.h"
#include "core/display_filters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// The traffic view's text and colours, kept as the bytes they are made from.
//
// The text is a row of pieces. A piece of bytes names a range of one of two sources, the
// received bytes or the sent bytes (buffers their owner holds and only appends to between
// clears), and the filters it is shown with; its
// characters and colours are made from those bytes whenever they are asked for, never stored,
// by the rules of core/byte_rules.h:
//  - Hide ANSI Codes removes each ESC "[" ... letter sequence (one with no letter after it in the
//    piece stays, and so does the rest of the piece);
//  - then Hide Character Codes keeps 10, 13, 32..127 and 129..254 and drops each telnet command
//    by its own length (telnetData), a command split across arrivals of a source as one; without it every byte outside 32..126 shows as its CHR marker, a line feed's
//    marker followed by CR LF;
//  - under Show Telnet Commands, without Hide Character Codes, each telnet command shows as one
//    marker naming it (core/telnet_names.h), a byte's part of it at a time;
//  - a character's colour is its byte's: the characters of a byte's marker take the marker
//    colour, everything else (a line feed's CR LF too) the text colour. Text the bytes merely
//    spell, such as a peer's own "CHR(13)", is text, and no marker's colour depends on the bytes
//    around it or on how they were split into arrivals.
// Both sources go through the same rules and indexes; only the colours a piece is given tell
// them apart. The filters work on each arrival by itself, as its bytes arrived together (only
// the telnet framing goes on from the source's piece before); an
// arrival that shows the same joined to the piece before it (same source, the bytes right after
// its) continues that piece, so that small arrivals cost no piece of their own. A literal piece
// holds text of its own in one colour (text set directly, time stamps).
//
// Indexes: each piece, plus checkpoints every few kilobytes of bytes or hundred-odd lines
// whatever the bytes are, give the position, line and filter state at that byte, so that
// any range of characters is made by reading at most kCheckpointSpan bytes before it. CR LF, a
// lone CR and a lone LF each end a line; a line's end characters belong to the line they end.
// Positions are 64-bit throughout.
// Where the bytes of a piece come from.
enum class ByteSource : std::uint8_t { Received, Sent };

// A stretch [from, to) of one source's bytes.
struct SourceRange {
    ByteSource source = ByteSource::Received;
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const SourceRange &) const = default;
};

class TrafficText {
public:
    TrafficText();

    // The buffers pieces of bytes read from; each must stay alive, and must only grow until the
    // next clear().
    void setReceivedBytes(const ByteStore *bytes) { sources_[0] = bytes; }
    void setSentBytes(const ByteStore *bytes) { sources_[1] = bytes; }

    // No read walks more than this many bytes, from the checkpoint it starts at to the first
    // character it returns, whatever the bytes and the options they are shown with.
    static constexpr std::int64_t kCheckpointSpan = 5 * 1024;

    std::int64_t length() const { return length_; }
    std::int64_t lineCount() const { return ends_ + (pendingCr_ ? 1 : 0) + 1; }
    std::int64_t longestLine() const; // in characters, line ends not counted
    // Whether what is appended next starts a line: the text is empty or ends with a line end.
    bool endsAtLineStart() const { return length_ == 0 || pendingCr_ || lastLineStart_ == length_; }

    void clear();
    // Appends received bytes [rawStart, rawStart + rawLength) as one piece; returns its number
    // of characters (a piece without any is not kept). Leaves the text unchanged on failure.
    std::int64_t appendReceived(std::int64_t rawStart, std::int64_t rawLength,
                                DisplayFilters filters, std::uint8_t textColor,
                                std::uint8_t markerColor) {
        return appendBytes(ByteSource::Received, rawStart, rawLength, filters, textColor, markerColor);
    }
    // The same for bytes of either source.
    std::int64_t appendBytes(ByteSource source, std::int64_t rawStart, std::int64_t rawLength,
                             DisplayFilters filters, std::uint8_t textColor,
                             std::uint8_t markerColor);
    // Appends text of the model's own (not made from bytes) in one colour.
    void appendLiteral(std::string_view text, std::uint8_t color);

    // A piece of bytes appended in slices, so that a large one costs its owner no long stall:
    // appendBytesInSlices appends it as appendBytes does, with everything that depends on the
    // piece's end worked out first, but indexes only about sliceBytes of its bytes; indexMore
    // goes on by as many. Once indexing() is false the text is exactly what appendBytes makes.
    // Meanwhile the text reads as the part indexed so far, and nothing else may be appended.
    // Both return the characters the text gained.
    std::int64_t appendBytesInSlices(ByteSource source, std::int64_t rawStart,
                                     std::int64_t rawLength, DisplayFilters filters,
                                     std::uint8_t textColor, std::uint8_t markerColor,
                                     std::int64_t sliceBytes);
    std::int64_t indexMore(std::int64_t sliceBytes);
    bool indexing() const { return resume_.has_value(); }

    std::uint8_t colorAt(std::int64_t position) const; // position inside the text
    // The bytes behind the characters [from, to), in the order of the text, adjacent stretches
    // of one source joined; literal text has none. Bytes a filter hid go with the character
    // after them: those before a piece's first character with it, those after the last
    // character of a source with a range that reaches the end of the text. Between two pieces
    // of one source, what the first held goes with it and what no piece shows with the second.
    // Costs a walk of at most a checkpoint span at each end per source, and a step per piece.
    std::vector<SourceRange> sourceRanges(std::int64_t from, std::int64_t to) const;
    std::int64_t lineStart(std::int64_t line) const;   // line clipped to 0 .. lineCount() - 1
    std::int64_t lineAt(std::int64_t position) const;  // position clipped to 0 .. length()

    // The characters of [from, to) (clipped to the text), with their colours when asked.
    void read(std::int64_t from, std::int64_t to, std::string &chars,
              std::vector<std::uint8_t> *colors = nullptr) const;
    // Hands [from, to) over in pieces of at most about a mebibyte; stops when visit returns false.
    void readInPieces(std::int64_t from, std::int64_t to,
                      const std::function<bool(std::string_view)> &visit) const;
    // Calls visit(color, start, count) for each maximal run of one colour in [from, to).
    void forEachRun(std::int64_t from, std::int64_t to,
                    const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit) const;
    // Calls visit(start, count) for each marker in [from, to), clipped to it: the "CHR(n)" of
    // each byte shown as its marker, and under Show Telnet Commands the one marker of each
    // command (of a command's part in a piece, should a piece of other text come between its
    // bytes), whatever the colours are; two markers that touch are two.
    // Literal text, pieces shown under Hide Character Codes and text that merely reads like a
    // marker have none. Costs what reading the range costs.
    void forEachMarker(std::int64_t from, std::int64_t to,
                       const std::function<void(std::int64_t, std::int64_t)> &visit) const;

    // Where the telnet framing stands just before the byte that makes the character at position
    // (inside the text), when its piece is shown under Show Telnet Commands; nothing otherwise.
    std::optional<TelnetFrame> telnetFrameAt(std::int64_t position) const;

    // Bytes the last read() walked before its first character: what kCheckpointSpan bounds.
    std::int64_t lastReadWalk() const { return lastReadWalk_; }
    // Bytes the model's pieces, checkpoints and literal text fill (the bytes are their
    // owner's).
    std::int64_t memoryUse() const;

private:
    // A checkpoint at least every kCheckpointBytes bytes, and every kCheckpointLines line ends
    // once kCheckpointLineBytes bytes have passed (a checkpoint for each short line would cost
    // more than the line).
    static constexpr std::int64_t kCheckpointBytes = 4096;
    static constexpr std::int64_t kCheckpointLines = 128;
    static constexpr std::int64_t kCheckpointLineBytes = 1024;
    // What a piece's stretch of plain bytes may run past a due checkpoint.
    static_assert(kCheckpointSpan >= kCheckpointBytes + kCheckpointBytes / 4);

    enum Kind : std::uint8_t { Literal, Converted, LowCharsStripped };

    struct Piece {
        std::int64_t rawStart = 0; // in its source's bytes, or in literal_
        std::int64_t rawEnd = 0;
        std::int64_t displayStart = 0;
        std::int64_t lastLetter = -1; // raw offset of the last ASCII letter (Hide ANSI Codes)
        Kind kind = Literal;
        ByteSource source = ByteSource::Received; // of a piece of bytes
        bool hideAnsi = false;
        // Show Telnet Commands, in a converted piece: each command as one marker naming it.
        bool showTelnet = false;
        // Under Hide Character Codes or Show Telnet Commands: the telnet framing before its
        // first byte, where the source's piece before it left it.
        TelnetFrame telnetStart = TelnetFrame::Data;
        std::uint8_t textColor = 0;
        std::uint8_t markerColor = 0;
        // Nothing carries over from its end into bytes that would be joined to it: no ANSI
        // sequence that could start or end in them (the telnet framing goes on in any case). The next arrival, shown
        // the same way, then continues this piece.
        bool endsClean = false;

        // Hide ANSI Codes on byte i: whether it is removed (i then moves past a sequence's "[").
        bool ansiRemoves(const unsigned char *bytes, std::int64_t &i, bool &inSequence) const;
        // Whether its bytes are walked through their telnet commands.
        bool framesTelnet() const { return kind == LowCharsStripped || showTelnet; }
    };

    // The state of the walk through a piece just before the byte at `raw`.
    struct Checkpoint {
        std::int64_t display = 0;
        std::int64_t lines = 0; // line ends at or before `display`
        std::int64_t raw = 0;
        std::uint32_t piece = 0;
        bool inSequence = false;  // inside an ANSI sequence being removed
        TelnetFrame telnet = TelnetFrame::Data; // where the telnet framing stands
        bool pendingCr = false;   // a CR just before `display` waits for its LF, not counted yet
    };

    class Walker;
    class IndexPass;

    // The index pass of the last piece, stopped before the piece's end: the walk's state there,
    // and what the piece's first slice found and its last slice needs.
    struct IndexResume {
        std::int64_t raw = 0;      // the next byte to index
        std::int64_t firstRaw = 0; // where the pass began
        std::size_t firstCheckpoint = 0;
        std::int64_t startLength = 0;
        std::int64_t startLines = 0;
        bool startPendingCr = false;
        std::int64_t startLineStart = 0;
        std::int64_t startLongest = 0;
        bool inSequence = false;
        TelnetFrame telnet = TelnetFrame::Data;
        bool first = true;
        bool firstIsLf = false;
    };

    std::string_view sourceOf(const Piece &piece) const;
    // The offset in its source of the byte that makes the character at position (inside the
    // text); -1 when it is a character of literal text.
    std::int64_t sourceOffset(std::int64_t position) const;
    // The same, with the telnet framing just before that byte.
    std::int64_t sourceOffset(std::int64_t position, TelnetFrame &before) const;
    std::int64_t displayEnd(std::size_t piece) const;
    const Checkpoint &checkpointBefore(std::int64_t position) const;
    const Checkpoint &checkpointBeforeLine(std::int64_t line) const;
    Checkpoint closestCheckpoint(std::int64_t position) const;
    bool continues(const Piece &last, const Piece &next) const;
    void indexPiece(std::size_t pieceIndex, std::int64_t from);
    // The index pass over bytes [from, until) of the last piece (until at most its end),
    // resuming resume_ when it is set; leaves resume_ set while the piece has bytes left.
    void indexSlice(std::size_t pieceIndex, std::int64_t from, std::int64_t until);

    static std::size_t indexOf(ByteSource source) { return static_cast<std::size_t>(source); }

    std::array<const ByteStore *, 2> sources_{}; // received, sent
    // The bytes of each source appended since the last clear, shown or not (-1: none yet).
    std::array<std::int64_t, 2> appendedFrom_{-1, -1};
    std::array<std::int64_t, 2> appendedTo_{};
    // Where each source's telnet framing stands after its last piece indexed to its end.
    std::array<TelnetFrame, 2> telnetAfter_{};
    std::string literal_; // the characters of literal pieces
    std::vector<Piece> pieces_;
    std::vector<Checkpoint> checkpoints_;
    std::int64_t length_ = 0;
    std::int64_t ends_ = 0;          // line ends counted so far
    bool pendingCr_ = false;         // the text ends with a CR that a later LF may join
    std::int64_t lastLineStart_ = 0; // where the line after the last counted end begins
    std::int64_t longestClosed_ = 0; // longest line that has its end
    mutable std::int64_t lastReadWalk_ = 0;
    std::optional<IndexResume> resume_;
};

} // namespace quay
