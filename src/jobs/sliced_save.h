// SPDX-License-Identifier: MIT
#pragma once

#include "core/text_files.h"
#include "jobs/job.h"

#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quay {

// What a save writes, made a piece at a time on the window's thread. A source counts its work in
// units of its own (characters of a text, bytes of a record), which the progress shows.
class SaveSource {
public:
    virtual ~SaveSource() = default;
    // The units of the whole.
    virtual std::int64_t size() const = 0;
    // The units made since the last rewind.
    virtual std::int64_t made() const = 0;
    virtual bool atEnd() const = 0;
    // Back to the start: the writer asks for the text from its start again.
    virtual void rewind() = 0;
    // Appends the next part of the text to piece, about most bytes of it. Throws Failure when
    // the text can no longer be made.
    virtual void next(std::string &piece, std::int64_t most) = 0;
    // The next part of the text where it already lies, about most bytes of it, which stays there
    // until the source goes: written from there, with no copy. Nothing for a source that makes
    // its text (next() then). Throws as next() does.
    virtual std::optional<std::string_view> nextInPlace(std::int64_t /*most*/) {
        return std::nullopt;
    }
};

// The characters [0, length) of a text that read hands over a range at a time.
class RangeSaveSource : public SaveSource {
public:
    // Reads the characters [from, to) of the saved text into sink, on the window's thread;
    // throws Failure when they can no longer be read.
    using ReadRange =
        std::function<void(std::int64_t from, std::int64_t to, const TextSink &sink)>;

    RangeSaveSource(std::int64_t length, ReadRange read)
        : length_(length), read_(std::move(read)) {}

    std::int64_t size() const override { return length_; }
    std::int64_t made() const override { return at_; }
    bool atEnd() const override { return at_ == length_; }
    void rewind() override { at_ = 0; }
    // Throws Failure when the range gives fewer characters than it covers: the text it was
    // made from was cleared.
    void next(std::string &piece, std::int64_t most) override;

private:
    std::int64_t length_;
    ReadRange read_;
    std::int64_t at_ = 0;
};

// The bytes of a range of memory that a lease keeps where they are for as long as the source
// lives, handed over in place. check throws Failure, on the window's thread before each part,
// once they are no longer what is saved (the window was cleared).
class HeldSaveSource : public SaveSource {
public:
    HeldSaveSource(std::string_view bytes, std::shared_ptr<const void> lease,
                   std::function<void()> check)
        : bytes_(bytes), lease_(std::move(lease)), check_(std::move(check)) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t made() const override { return static_cast<std::int64_t>(at_); }
    bool atEnd() const override { return at_ == bytes_.size(); }
    void rewind() override { at_ = 0; }
    void next(std::string &piece, std::int64_t most) override { piece.append(*nextInPlace(most)); }
    std::optional<std::string_view> nextInPlace(std::int64_t most) override;

private:
    std::string_view bytes_;
    std::shared_ptr<const void> lease_;
    std::function<void()> check_;
    std::size_t at_ = 0;
};

// A save as a job: its text is made on the window's thread, in slices between turns of the event
// loop, and written by writeTextFile on a thread of its own. The pieces pass through a small
// queue, so that making and writing overlap and the text is never held whole. Only the window's
// thread reads the source (the view, the received bytes); the writer sees nothing but the pieces.
// It finishes from the event loop once the writer is done: Done when the file holds the text,
// Cancelled when cancel() stopped it (a file it would replace is as it was), Failed otherwise;
// result() then says what the write came to.
//
// writeTextFile may run its producer more than once (an in-place write measures first): each run
// asks for the text from its start again.
class SlicedSave : public Job {
    Q_OBJECT

public:
    // The bytes of a piece, made or in place, and the most pieces made ahead of the writer.
    // Writes of a mebibyte keep pace with the disk; writes of 4 or 16 were measured to take
    // three times as long on the whole.
    static constexpr std::int64_t kPieceSize = std::int64_t{1} << 20;
    static constexpr std::size_t kPiecesAhead = 4;
    // The time a slice may take before the event loop turns; a slice makes at least one piece.
    static constexpr std::int64_t kSliceNanoseconds = 4'000'000;

    SlicedSave(std::string path, LineEnd lineEnd, QObject *parent = nullptr);
    // A write still under way is cancelled and waited for.
    ~SlicedSave() override;
    SlicedSave(const SlicedSave &) = delete;
    SlicedSave &operator=(const SlicedSave &) = delete;

    // Starts the writer: it opens the file, and writes once the source is set.
    void start();
    // What is saved.
    void setSource(std::shared_ptr<SaveSource> source);
    // The text can no longer be made: the write fails with this reason.
    void fail(const std::string &reason);
    // Stops the write: a file it replaces stays as it was.
    void cancel() override;

    // What the write came to, once finished.
    const WriteResult &result() const { return result_; }

    // Tests hold the writer here: called on the writer's thread after each piece it has written.
    static void setPieceWrittenForTesting(std::function<void()> written);

private:
    struct Piece {
        std::string made;           // the bytes made for it, unless it lies in place
        std::string_view inPlace;   // the bytes where the source keeps them
        std::int64_t madeUnits = 0; // the source's units made with this piece
        std::string_view bytes() const {
            return inPlace.data() != nullptr ? inPlace : std::string_view(made);
        }
    };

    void produce(const TextSink &sink); // on the writer's thread
    void makeSlice();                   // on the window's thread
    bool makePiece();                   // on the window's thread; false when the slices stop
    void wake();                        // the writer took a piece or starts a run over again
    void postWake();
    void keepRoom(std::string &&bytes); // a piece's room, for the next one made; mutex_ held
    void writerDone();
    bool stoppedLocked() const { return cancelled_ || failure_.has_value() || written_; }

    const std::string path_;
    const LineEnd lineEnd_;
    QTimer slices_;
    std::shared_ptr<SaveSource> source_;
    // The window's thread's own: the run over the text it makes pieces for.
    int madeRun_ = 1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool sourceSet_ = false;
    std::int64_t size_ = 0;
    int run_ = 1;                   // the producer's run over the text
    int runsStarted_ = 0;
    int runMadeWhole_ = 0;          // the latest run whose every piece has been made
    std::int64_t handedUnits_ = 0;  // of the present run, in the pieces the writer took
    std::deque<Piece> ready_;       // pieces of the present run, in order
    std::vector<std::string> spare_; // the room of written pieces, to be used again
    bool cancelled_ = false;
    std::optional<std::string> failure_;
    bool written_ = false;          // the writer is done
    WriteResult writerResult_;
    WriteResult result_;            // the window's thread's copy, once finished
    std::thread writer_;
};

} // namespace quay
