// SPDX-License-Identifier: MIT
#include "jobs/sliced_save.h"

#include "core/failure.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace quay {

namespace {

// Saves text with two threads: the window's thread makes pieces of it in short timer slices, and a
// writer thread puts them into the file. start sets the writer going, and it waits until setSource
// supplies the text; makePiece then fills ready_ and produce empties it, posting wake whenever
// there is room again. mutex_ guards what both threads touch, and changed_ rouses the writer.
// cancel and fail only leave a mark, which produce turns into an exception; the job ends in
// writerDone, back on the window's thread.
std::function<void()> &pieceWrittenForTesting() {
    static std::function<void()> written;
    return written;
}

} // namespace

// Appends the next range, cut at the end: with length_ 2500, at_ 2000 and most 1000 it reads 2000
// to 2500. Positions count bytes, so a reader that delivers fewer than asked for shows in the
// piece's growth.
void RangeSaveSource::next(std::string &piece, std::int64_t most) {
    const std::int64_t to = std::min(length_, at_ + most);
    const std::size_t before = piece.size();
    read_(at_, to, [&piece](std::string_view part) {
        piece.append(part);
        return true;
    });
    if (static_cast<std::int64_t>(piece.size() - before) != to - at_)
        throw Failure("The window was cleared while the file was being written");
    at_ = to;
}

// Hands out a view into bytes_ instead of a copy, so those bytes must stay put until the writer is
// through with the piece. substr shortens the last part by itself, and at_ never passes the end.
std::optional<std::string_view> HeldSaveSource::nextInPlace(std::int64_t most) {
    check_();
    const std::string_view part = bytes_.substr(at_, static_cast<std::size_t>(most));
    at_ += part.size();
    return part;
}

SlicedSave::SlicedSave(std::string path, LineEnd lineEnd, QObject *parent)
    : Job(parent), path_(std::move(path)), lineEnd_(lineEnd) {
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &SlicedSave::makeSlice);
}

// The writer uses this object's members, so it must be joined before they go. Marking the save
// cancelled first wakes a writer waiting for pieces, which would otherwise keep the join waiting
// for ever.
SlicedSave::~SlicedSave() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

void SlicedSave::setPieceWrittenForTesting(std::function<void()> written) {
    // The writer thread calls this after each piece, without holding the mutex.
    pieceWrittenForTesting() = std::move(written);
}

void SlicedSave::start() {
    writer_ = std::thread([this] {
        const WriteResult result = writeTextFile(
            path_, [this](const TextSink &sink) { produce(sink); }, WriteMode::Overwrite,
            lineEnd_);
        {
            const std::lock_guard lock(mutex_);
            writerResult_ = result;
            written_ = true;
        }
        changed_.notify_all();
        // Queued, because writerDone joins this very thread and so has to run on the object's own.
        QMetaObject::invokeMethod(this, &SlicedSave::writerDone, Qt::QueuedConnection);
    });
}

void SlicedSave::writerDone() {
    slices_.stop();
    if (writer_.joinable())
        writer_.join();
    bool cancelled = false;
    {
        const std::lock_guard lock(mutex_);
        result_ = writerResult_;
        cancelled = cancelled_;
    }
    // The file's state decides before the cancel mark does: a cancel that comes after the file was
    // written still ends as Done.
    if (result_.written)
        finish(Outcome::Done);
    else if (cancelled)
        finish(Outcome::Cancelled);
    else
        finish(Outcome::Failed, QString::fromStdString(result_.failureReason));
}

void SlicedSave::setSource(std::shared_ptr<SaveSource> source) {
    // Only the window's thread uses source_; the writer learns of it through sourceSet_.
    source_ = std::move(source);
    {
        const std::lock_guard lock(mutex_);
        size_ = source_->size();
        sourceSet_ = true;
    }
    changed_.notify_all();
    slices_.start();
}

void SlicedSave::fail(const std::string &reason) {
    {
        const std::lock_guard lock(mutex_);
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

// Each run takes the text's pieces in order until the window's thread has made them all. A
// cancel or a source that can no longer be read throws, which fails the write and leaves the old
// file as it was.
void SlicedSave::produce(const TextSink &sink) {
    std::unique_lock lock(mutex_);
    if (++runsStarted_ > 1) {
        // From the start again: what was made for the run before is of no use.
        ++run_;
        handedUnits_ = 0;
        for (Piece &piece : ready_)
            keepRoom(std::move(piece.made));
        ready_.clear();
        postWake();
    }
    const int run = run_;
    for (;;) {
        changed_.wait(lock, [&] {
            return cancelled_ || failure_ || (sourceSet_ && (!ready_.empty() || runMadeWhole_ == run));
        });
        if (cancelled_)
            throw Failure("The save was cancelled");
        if (failure_)
            throw Failure(*failure_);
        // After the wait, an empty queue can only mean that this run was made whole. Pieces still
        // queued at that point are written first.
        if (ready_.empty())
            return;
        Piece piece = std::move(ready_.front());
        ready_.pop_front();
        // Unlocked while the sink writes, so a slow disk does not hold up the window's thread at
        // the mutex.
        lock.unlock();
        postWake(); // there is room for another piece
        const bool written = sink(piece.bytes());
        if (pieceWrittenForTesting())
            pieceWrittenForTesting()();
        lock.lock();
        handedUnits_ = piece.madeUnits;
        keepRoom(std::move(piece.made));
        if (!written)
            return;
    }
}

void SlicedSave::keepRoom(std::string &&bytes) {
    // Only full-sized buffers are worth keeping; a piece handed over in place has none and adds
    // nothing.
    if (bytes.capacity() >= static_cast<std::size_t>(kPieceSize))
        spare_.push_back(std::move(bytes));
}

void SlicedSave::postWake() {
    QMetaObject::invokeMethod(this, &SlicedSave::wake, Qt::QueuedConnection);
}

void SlicedSave::wake() {
    if (!source_ || isFinished())
        return;
    std::int64_t handed = 0;
    std::int64_t size = 0;
    {
        const std::lock_guard lock(mutex_);
        handed = handedUnits_;
        size = size_;
    }
    if (size > 0)
        emit progressed(handed, size);
    slices_.start();
}

void SlicedSave::makeSlice() {
    QElapsedTimer slice;
    slice.start();
    // At least one piece is made in each slice, even if it alone takes longer than the time
    // allowed.
    do {
        // The writer wakes the slices again when it has taken a piece or starts over.
        if (!makePiece()) {
            slices_.stop();
            return;
        }
    } while (slice.nsecsElapsed() < kSliceNanoseconds);
}

bool SlicedSave::makePiece() {
    Piece piece;
    int run = 0;
    {
        const std::lock_guard lock(mutex_);
        if (run_ != madeRun_) {
            madeRun_ = run_;
            source_->rewind();
        }
        run = madeRun_;
        if (stoppedLocked() || runMadeWhole_ == run || ready_.size() >= kPiecesAhead)
            return false;
        // The end is recorded under the lock and without a piece, so an empty text ends its run
        // with nothing queued.
        if (source_->atEnd())
            runMadeWhole_ = run;
        else if (!spare_.empty()) {
            piece.made = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (runMadeWhole_ == run) {
        changed_.notify_all();
        return false;
    }
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        if (const std::optional<std::string_view> inPlace = source_->nextInPlace(kPieceSize)) {
            piece.inPlace = *inPlace;
            return;
        }
        // Room that was written once costs the system nothing more when it is written again.
        piece.made.clear();
        piece.made.reserve(static_cast<std::size_t>(kPieceSize));
        source_->next(piece.made, kPieceSize);
    });
    if (failure) {
        fail(failure->description);
        return false;
    }
    piece.madeUnits = source_->made();
    {
        const std::lock_guard lock(mutex_);
        // The lock was free while the piece was made. Queued now, it would put text of the old run
        // into the new one; returning true lets the slice go on and rewind.
        if (run_ != run) { // the writer started over meanwhile: the next piece starts it anew
            keepRoom(std::move(piece.made));
            return true;
        }
        ready_.push_back(std::move(piece));
    }
    changed_.notify_all();
    return true;
}

} // namespace quay
