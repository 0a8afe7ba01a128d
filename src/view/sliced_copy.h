// SPDX-License-Identifier: MIT
#pragma once

#include "jobs/job.h"
#include "core/byte_rules.h"
#include "view/clipboard_text.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quay {

// The clipboard text of a copy, made as a job: Copy's characters with LF line ends (LfText), or
// Copy as Tags' send-line text of the bytes behind the selection (bytesAsTags). A small copy is
// made at once; a large one a slice at a time between turns of the event loop, so that the window
// answers meanwhile. What it reads is a sequence of characters or bytes that read hands over a
// range at a time; the sequence must stay the same while the copy is made (whoever changes it
// cancels the copy first). Copy as Tags counts its text before making it, so that a text over the
// limit is refused without being made.
//
// It finishes Done once the text is whole (take() gives it), Failed when the text would be over
// the limit (state() TooLarge) or there is no memory for it (OutOfMemory), Cancelled by cancel().
class SlicedCopy : public Job {
    Q_OBJECT

public:
    // Hands [from, to) of the sequence to visit in pieces.
    using Read = std::function<void(std::int64_t from, std::int64_t to,
                                    const std::function<bool(std::string_view)> &visit)>;
    using Clock = std::chrono::steady_clock;
    enum class Kind { Characters, Tags };
    enum class State { Working, Done, TooLarge, OutOfMemory, Cancelled };

    // A copy of the count characters or bytes read gives; limit is the most characters its
    // text may have.
    SlicedCopy(Kind kind, std::int64_t count, Read read, std::int64_t limit,
               QObject *parent = nullptr);

    // Copy as Tags of bytes shown under Show Telnet Commands: their commands' bytes as the
    // markers name them (bytesAsTags with a frame), framed from `first` on, where the framing
    // stands before the first byte. Set before the text is made.
    void nameTelnetCommands(TelnetFrame first) {
        namesTelnet_ = true;
        first_ = telnet_ = first;
    }

    // Makes the whole text now; it has finished when this returns.
    void makeAtOnce();
    // Makes the text in slices of about sliceTime, the first one now.
    void startInSlices(Clock::duration sliceTime);
    void cancel() override;

    State state() const { return state_; }
    // The text, once Done.
    QString take();

private:
    // Makes more of the text, a piece at a time, until deadline has passed (one piece at least),
    // and finishes the job when the text is whole or cannot be.
    void makeUntil(Clock::time_point deadline);
    void stepCharacters();
    void stepTags();
    std::int64_t nextPieceEnd() const;
    void end(State state);

    Kind kind_;
    std::int64_t count_;
    Read read_;
    std::int64_t limit_;
    State state_ = State::Working;
    bool prepared_ = false;      // the room for the text is taken
    std::int64_t at_ = 0;        // of the sequence: what is made (or counted) so far
    bool counting_ = true;       // Copy as Tags: its text is counted first
    std::int64_t tagLength_ = 0; // the characters counted so far
    std::string piece_;          // Copy as Tags: the bytes of a piece and the one after it
    bool namesTelnet_ = false;
    TelnetFrame first_ = TelnetFrame::Data;  // where the framing stands before the first byte
    TelnetFrame telnet_ = TelnetFrame::Data; // and at at_
    std::optional<LfText> characters_;
    QString tags_;
    QTimer slices_;
    Clock::duration sliceTime_{};
};

} // namespace quay
