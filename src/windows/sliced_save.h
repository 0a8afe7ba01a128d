// SPDX-License-Identifier: MIT
#pragma once

#include "core/text_files.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quay {

// A save whose text is made on the window's thread, in slices between turns of the event loop,
// and written by writeTextFile on a thread of its own. The pieces pass through a small queue, so
// that making and writing overlap and the text is never held whole. Only the window's thread
// reads the source (the view, the received bytes); the writer sees nothing but the pieces.
//
// writeTextFile may run its producer more than once (an in-place write measures first): each run
// asks for the text from its start again.
class SlicedSave : public QObject {
    Q_OBJECT

public:
    // Reads the characters [from, to) of the saved text into sink, on the window's thread;
    // throws Failure when they can no longer be read.
    using ReadRange =
        std::function<void(std::int64_t from, std::int64_t to, const TextSink &sink)>;

    // The characters of a piece, and the most pieces made ahead of the writer.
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
    // What is saved: length characters, read through read.
    void setSource(std::int64_t length, ReadRange read);
    // The text can no longer be read: the write fails with this reason.
    void fail(const std::string &reason);
    // Stops the write: a file it replaces stays as it was.
    void cancel();

    bool isFinished() const;
    bool isCancelled() const;
    // Waits for the writer (cancel first to make that quick) and gives what the write came to.
    WriteResult wait();
    // The characters of the text and how many the writer has taken in its present run over it.
    std::int64_t length() const;
    std::int64_t handed() const;

    // Tests hold the writer here: called on the writer's thread after each piece it has written.
    static void setPieceWrittenForTesting(std::function<void()> written);

signals:
    void finished();

private:
    void produce(const TextSink &sink); // on the writer's thread
    void makeSlice();                   // on the window's thread
    void wake();                        // the writer took a piece or starts a run over again
    void postWake();
    bool stoppedLocked() const { return cancelled_ || failure_.has_value() || finished_; }

    const std::string path_;
    const LineEnd lineEnd_;
    QTimer slices_;
    ReadRange read_;
    // The window's thread's own: the run over the text it makes pieces for, and how far it is.
    int madeRun_ = 1;
    std::int64_t made_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool sourceSet_ = false;
    std::int64_t length_ = 0;
    int run_ = 1;                  // the producer's run over the text
    int runsStarted_ = 0;
    std::int64_t handed_ = 0;
    std::deque<std::string> ready_; // pieces of the present run, in order
    std::vector<std::string> spare_; // written pieces, for their room to be used again
    bool cancelled_ = false;
    std::optional<std::string> failure_;
    bool finished_ = false;
    WriteResult result_;
    std::thread writer_;
};

} // namespace quay
