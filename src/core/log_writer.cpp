// SPDX-License-Identifier: MIT
#include "core/log_writer.h"

#include "core/failure.h"
#include "core/trim_spaces.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quay {

namespace {

// What is made is written once this much has gathered, and at the end of each batch.
constexpr std::size_t kWriteBytes = 1024 * 1024;
// The system cuts a write that a kill interrupts short only at a page of the file.
constexpr std::uint64_t kPage = 4096;
// Parts made and waiting to be written, at most.
constexpr std::size_t kWaitingParts = 16;

int openLog(const std::string &path) {
    const std::string name = trimSpaces(path);
    // Emptied by the making thread: freeing a large file's old content takes a while.
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        throw Failure(name + ": " + std::strerror(errno));
    return file;
}

} // namespace

LogWriter::LogWriter(const std::string &path, LogForm form, Failed failed)
    : file_(openLog(path)), format_(LogFormat::make(form)), onFailure_(std::move(failed)) {
    try {
        maker_ = std::thread([this] { make(); });
        writer_ = std::thread([this] { write(); });
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (maker_.joinable())
            maker_.join();
        ::close(file_);
        throw;
    }
}

LogWriter::~LogWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    maker_.join();
    writer_.join();
    ::close(file_);
}

void LogWriter::add(LogPiece piece) {
    {
        const std::lock_guard lock(mutex_);
        if (failed_)
            return;
        queue_.push_back(std::move(piece));
    }
    changed_.notify_all();
}

void LogWriter::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        return failed_ ? reported_ : queue_.empty() && !making_ && made_.empty() && !writing_;
    });
}

bool LogWriter::hasFailed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

void LogWriter::fail(const std::string &why) {
    {
        const std::lock_guard lock(mutex_);
        if (failed_)
            return;
        failed_ = true;
        queue_.clear();
        made_.clear();
    }
    changed_.notify_all();
    onFailure_(why);
    {
        const std::lock_guard lock(mutex_);
        reported_ = true;
    }
    changed_.notify_all();
}

// Takes every piece waiting at once, so that a flood is made and written in large parts; the
// pieces' bytes go as soon as they are made.
void LogWriter::make() {
    if (::ftruncate(file_, 0) != 0 && errno != EINVAL) // a device holds no content to drop
        fail(std::strerror(errno));
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || failed_ || !queue_.empty(); });
        if (failed_ || queue_.empty())
            break;
        std::deque<LogPiece> batch;
        batch.swap(queue_);
        making_ = true;
        lock.unlock();
        try {
            format_->write(batch, [this](std::string_view bytes) {
                out_.append(bytes);
                if (out_.size() >= kWriteBytes)
                    handOver(false);
            });
            handOver(true);
        } catch (const std::exception &failure) {
            fail(failure.what());
        }
        batch.clear();
        lock.lock();
        making_ = false;
        changed_.notify_all();
    }
    madeAll_ = true;
    changed_.notify_all();
}

// Within a batch only up to a page of the file, so that every write ends where the bytes are
// whole (a batch's end) or where the system could cut it anyway (a page). The making waits
// while a few mebibytes wait to be written, so that a slow disk holds the pieces, not copies.
void LogWriter::handOver(bool whole) {
    std::size_t length = out_.size();
    if (!whole)
        length -= static_cast<std::size_t>((handedOver_ + length) % kPage);
    if (length == 0)
        return;
    // The made bytes go as they are; only the rest past the page is copied, into a buffer the
    // writing thread is done with, so that buffers are reused rather than made afresh.
    std::unique_lock lock(mutex_);
    std::string rest;
    if (!spare_.empty()) {
        rest = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    rest.assign(out_, length);
    out_.resize(length);
    std::string bytes = std::move(out_);
    out_ = std::move(rest);
    handedOver_ += length;
    lock.lock();
    changed_.wait(lock, [this] { return failed_ || made_.size() < kWaitingParts; });
    if (failed_)
        return;
    made_.push_back(std::move(bytes));
    lock.unlock();
    changed_.notify_all();
}

void LogWriter::write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return failed_ || madeAll_ || !made_.empty(); });
        if (failed_ || made_.empty())
            return;
        std::string bytes = std::move(made_.front());
        made_.pop_front();
        writing_ = true;
        lock.unlock();
        changed_.notify_all();
        std::string why;
        const bool written = writeOut(bytes, why);
        if (!written)
            fail(why);
        bytes.clear();
        lock.lock();
        if (spare_.size() < kWaitingParts)
            spare_.push_back(std::move(bytes));
        writing_ = false;
        changed_.notify_all();
    }
}

bool LogWriter::writeOut(std::string_view bytes, std::string &why) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(file_, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

} // namespace quay
