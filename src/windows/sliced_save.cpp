// SPDX-License-Identifier: MIT
#include "windows/sliced_save.h"

#include "core/failure.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace quay {

namespace {

// One hook shared by all saves. The writer reads it without a lock, so it has to be set while no
// save is running.
std::function<void()> &pieceWrittenForTesting() {
    static std::function<void()> written;
    return written;
}

} // namespace

SlicedSave::SlicedSave(std::string path, LineEnd lineEnd, QObject *parent)
    : QObject(parent), path_(std::move(path)), lineEnd_(lineEnd) {
    // With an interval of 0 the timer fires on each turn of the event loop, which lets input and
    // painting run between slices.
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &SlicedSave::makeSlice);
}

SlicedSave::~SlicedSave() {
    cancel();
    // The cancel wakes a writer waiting for a piece, so the join can end. Destroying a std::thread
    // that is still joinable would terminate the program; one not started, or joined in wait(), is
    // skipped.
    if (writer_.joinable())
        writer_.join();
}

void SlicedSave::setPieceWrittenForTesting(std::function<void()> written) {
    pieceWrittenForTesting() = std::move(written);
}

void SlicedSave::start() {
    writer_ = std::thread([this] {
        const WriteResult result = writeTextFile(
            path_, [this](const TextSink &sink) { produce(sink); }, WriteMode::Overwrite,
            lineEnd_);
        {
            const std::lock_guard lock(mutex_);
            result_ = result;
            finished_ = true;
        }
        changed_.notify_all();
        // Queued to the window's thread, where the timer lives and has to be stopped. isFinished()
        // can therefore be true a little before finished is emitted.
        QMetaObject::invokeMethod(
            this,
            [this] {
                slices_.stop();
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void SlicedSave::setSource(std::int64_t length, ReadRange read) {
    // Needs no lock, since only the window's thread uses read_. The length and the flag are what
    // the writer waits for; a length of 0 lets its run end without a piece.
    read_ = std::move(read);
    {
        const std::lock_guard lock(mutex_);
        length_ = length;
        sourceSet_ = true;
    }
    changed_.notify_all();
    slices_.start();
}

void SlicedSave::fail(const std::string &reason) {
    {
        const std::lock_guard lock(mutex_);
        // The first reason is kept; later ones are dropped.
        if (!failure_)
            failure_ = reason;
    }
    changed_.notify_all();
}

void SlicedSave::cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

bool SlicedSave::isFinished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

bool SlicedSave::isCancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

WriteResult SlicedSave::wait() {
    // Joined before the lock is taken: the writer needs the mutex to store its result, so the
    // other order would deadlock.
    if (writer_.joinable())
        writer_.join();
    const std::lock_guard lock(mutex_);
    return result_;
}

std::int64_t SlicedSave::length() const {
    const std::lock_guard lock(mutex_);
    return length_;
}

std::int64_t SlicedSave::handed() const {
    const std::lock_guard lock(mutex_);
    return handed_;
}

// Each run takes the text's pieces in order until it has them all. A cancel or a source that can
// no longer be read throws, which fails the write and leaves the old file as it was.
void SlicedSave::produce(const TextSink &sink) {
    std::unique_lock lock(mutex_);
    if (++runsStarted_ > 1) {
        // From the start again: what was made for the run before is of no use.
        ++run_;
        handed_ = 0;
        for (std::string &piece : ready_)
            spare_.push_back(std::move(piece));
        ready_.clear();
        postWake();
    }
    std::int64_t taken = 0;
    for (;;) {
        changed_.wait(lock, [&] {
            return cancelled_ || failure_ || (sourceSet_ && (taken == length_ || !ready_.empty()));
        });
        // Tested before the end of the text, so a cancel that comes after the last piece, but
        // before the run returns, still fails the write.
        if (cancelled_)
            throw Failure("The save was cancelled");
        if (failure_)
            throw Failure(*failure_);
        if (taken == length_)
            return;
        std::string piece = std::move(ready_.front());
        ready_.pop_front();
        // The lock is released while the sink writes, so a slow disk does not hold up the window's
        // thread in makeSlice().
        lock.unlock();
        postWake(); // there is room for another piece
        const bool written = sink(piece);
        if (pieceWrittenForTesting())
            pieceWrittenForTesting()();
        lock.lock();
        taken += static_cast<std::int64_t>(piece.size());
        handed_ = taken;
        spare_.push_back(std::move(piece));
        // A sink that wants no more ends the run without an exception; how the write then ends is
        // left to writeTextFile.
        if (!written)
            return;
    }
}

void SlicedSave::postWake() {
    QMetaObject::invokeMethod(this, &SlicedSave::wake, Qt::QueuedConnection);
}

void SlicedSave::wake() {
    // A wake may arrive before setSource() or after the writer has ended; neither should start the
    // timer.
    if (read_ && !isFinished())
        slices_.start();
}

// Makes pieces until the time is up, the queue is full or the text ends. The lock is held for the
// bookkeeping but not for the reading, so the writer can go on taking pieces meanwhile.
void SlicedSave::makeSlice() {
    QElapsedTimer slice;
    slice.start();
    do {
        std::string piece;
        std::int64_t from = 0;
        std::int64_t to = 0;
        {
            const std::lock_guard lock(mutex_);
            if (run_ != madeRun_) {
                madeRun_ = run_;
                made_ = 0;
            }
            // The writer wakes the slices again when it has taken a piece or starts over.
            if (stoppedLocked() || made_ == length_ || ready_.size() >= kPiecesAhead) {
                // Stopping keeps an idle timer from spinning the event loop. A wake posted just
                // after the lock is released is not lost: it is queued to this thread and so runs
                // after this stop.
                slices_.stop();
                return;
            }
            if (!spare_.empty()) {
                piece = std::move(spare_.back());
                spare_.pop_back();
            }
            from = made_;
            // A text of 2,500,000 characters gives pieces ending at 1,048,576, 2,097,152 and
            // 2,500,000.
            to = std::min(length_, from + kPieceSize);
        }
        piece.clear();
        piece.reserve(static_cast<std::size_t>(kPieceSize));
        const std::optional<CaughtFailure> failure = catchFailure([&] {
            read_(from, to, [&piece](std::string_view part) {
                piece.append(part);
                return true;
            });
            // A short piece must not be queued: made_ would reach length_ while the writer's count
            // stayed below it, and the writer would wait forever.
            if (static_cast<std::int64_t>(piece.size()) != to - from)
                throw Failure("The window was cleared while the file was being written");
        });
        if (failure) {
            fail(failure->description);
            slices_.stop();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            // The writer may have begun a new run during the read, which makes this piece stale.
            // Its buffer is kept, and continue goes on to the time test, so the slice stays
            // bounded.
            if (run_ != madeRun_) {
                spare_.push_back(std::move(piece));
                continue;
            }
            ready_.push_back(std::move(piece));
            made_ = to;
        }
        changed_.notify_all();
    } while (slice.nsecsElapsed() < kSliceNanoseconds);
}

} // namespace quay
