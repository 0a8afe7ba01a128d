// SPDX-License-Identifier: MIT
// The walk through the text's characters that reads share (traffic_text.cpp's own; not for other
// parts of the program).
#pragma once

#include "core/byte_rules.h"
#include "core/traffic_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quay {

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
            const bool closes = c == kMarkerClose;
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

} // namespace quay
