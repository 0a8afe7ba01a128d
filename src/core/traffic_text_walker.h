// SPDX-License-Identifier: MIT
// The walk through the text's characters that reads share (traffic_text.cpp's own; not for other
// parts of the program).
#pragma once

#include "core/byte_rules.h"
#include "core/telnet_names.h"
#include "core/traffic_text.h"

#include <cstdint>

namespace quay {

// Walks the characters of the text from a checkpoint, handing each to visit(position, char,
// colour) until visit returns false or the text ends. A character's colour is that of the byte it
// is made from: the marker colour for the characters of a marker, the piece's text colour else.
class TrafficText::Walker {
public:
    explicit Walker(const TrafficText &text) : text_(text) {}

    template <typename Visit>
    void run(const Checkpoint &from, Visit &&visit) {
        bool inSequence = from.inSequence;
        TelnetFrame telnet = from.telnet;
        std::int64_t raw = from.raw;
        for (std::size_t index = from.piece; index < text_.pieces_.size(); ++index) {
            const Piece &piece = text_.pieces_[index];
            if (index != from.piece) {
                raw = piece.rawStart;
                inSequence = false;
                telnet = piece.telnetStart;
            }
            position_ = index == from.piece ? from.display : piece.displayStart;
            command_ = -1;
            pieceFrom_ = at_ = raw;
            if (!walkPiece(piece, raw, inSequence, telnet, visit))
                return;
            done_ += piece.rawEnd - raw;
        }
    }

    // The bytes walked before the one whose characters are being visited.
    std::int64_t bytesWalked() const { return done_ + at_ - pieceFrom_; }
    // Where the marker that the character being visited belongs to begins; -1 outside a marker.
    std::int64_t markerStart() const { return marker_; }

private:
    template <typename Visit>
    bool walkPiece(const Piece &piece, std::int64_t raw, bool inSequence, TelnetFrame telnet,
                   Visit &visit) {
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
        for (std::int64_t i = raw; i < piece.rawEnd; ++i) {
            at_ = i;
            const unsigned char c = bytes[i];
            if (piece.hideAnsi && piece.ansiRemoves(bytes, i, inSequence))
                continue;
            if (!converted) {
                if (!lowCharDropped(c, telnet) && !visit(position_++, static_cast<char>(c), piece.textColor))
                    return false;
                continue;
            }
            if (piece.showTelnet && inTelnetMarker(c, telnet)) {
                if (!visitTelnetByte(piece, c, telnet, visit))
                    return false;
                continue;
            }
            const ByteRule &rule = kByteRules[c];
            if (rule.markerLength == 0) {
                if (!visit(position_++, static_cast<char>(c), piece.textColor))
                    return false;
                continue;
            }
            marker_ = position_;
            for (unsigned k = 0; k < rule.shown.length; ++k) {
                const bool inMarker = k < rule.markerLength;
                if (!inMarker)
                    marker_ = -1;
                if (!visit(position_++, rule.shown.text[k], inMarker ? piece.markerColor : piece.textColor)) {
                    marker_ = -1;
                    return false;
                }
            }
            marker_ = -1;
        }
        return true;
    }

    // A byte of a telnet command under Show Telnet Commands: its part of the command's one marker.
    template <typename Visit>
    bool visitTelnetByte(const Piece &piece, unsigned char c, TelnetFrame &telnet, Visit &visit) {
        if (command_ < 0)
            command_ = position_;
        marker_ = command_;
        for (const char ch : telnetText(c, telnet)) {
            if (!visit(position_++, ch, piece.markerColor)) {
                marker_ = -1;
                return false;
            }
        }
        marker_ = -1;
        telnetData(c, telnet);
        if (telnet == TelnetFrame::Data)
            command_ = -1;
        return true;
    }

    const TrafficText &text_;
    std::int64_t position_ = 0;
    std::int64_t command_ = -1;  // where the telnet command being visited begins, -1 outside one
    std::int64_t marker_ = -1;   // where the marker being visited begins, -1 outside one
    std::int64_t pieceFrom_ = 0; // where the walk through the current piece began
    std::int64_t at_ = 0;        // the byte being walked
    std::int64_t done_ = 0;      // bytes walked in the pieces before
};

} // namespace quay
