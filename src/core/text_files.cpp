#include "core/text_files.h"

#include "core/failure.h"
#include "core/trim_spaces.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quay {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Small pieces are gathered into writes of this size; larger ones go to the file directly.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

// A path with a NUL byte would silently name a different, shorter path.
bool IsUsablePath(const std::string &path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

std::string SystemReason(int error) { return std::generic_category().message(error); }

// One open file of a write. Each step records the first failure and its reason; later steps of a
// failed write do nothing but clean up.
class OpenFile {
public:
    OpenFile(const std::string &path, bool append) : append_(append) {
        // Non-blocking, so that a named pipe without a reader fails at once instead of hanging the
        // program; regular files ignore the flag.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
        fd_ = ::open(path.c_str(), flags, 0666);
        if (fd_ < 0) {
            fail(SystemReason(errno));
            return;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            fail(SystemReason(errno));
        else if (!S_ISREG(status.st_mode))
            fail("Not a regular file");
        else if (!append && status.st_size != 0)
            fail("The file could not be emptied");
    }

    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool ok() const { return reason_.empty(); }
    const std::string &reason() const { return reason_; }

    bool write(std::string_view bytes) {
        if (!ok())
            return false;
        if (buffer_.size() + bytes.size() > kWriteBufferSize && !flush())
            return false;
        if (bytes.size() >= kWriteBufferSize)
            return writeAll(bytes);
        buffer_.append(bytes);
        return true;
    }

    // Ends the write: the last bytes go out, reach the disk and the file is closed. An overwrite
    // must leave the file holding exactly what was written; a failed one leaves it empty.
    bool finish() {
        flush();
        if (ok() && ::fsync(fd_) != 0 && errno != EINVAL)
            fail(SystemReason(errno));
        if (ok() && !append_) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0)
                fail(SystemReason(errno));
            else if (status.st_size != written_)
                fail("The file holds " + std::to_string(status.st_size) + " bytes instead of " +
                     std::to_string(written_));
        }
        if (!ok() && !append_ && fd_ >= 0) {
            // The write has failed already, and its first reason is the one reported.
            [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
        }
        if (fd_ >= 0) {
            const int closed = ::close(fd_);
            fd_ = -1;
            // Linux closes the descriptor even when close() is interrupted.
            if (closed != 0 && errno != EINTR)
                fail(SystemReason(errno));
        }
        return ok();
    }

    void fail(std::string reason) {
        if (ok())
            reason_ = reason.empty() ? std::string("Unknown failure") : std::move(reason);
    }

private:
    bool flush() {
        const std::string_view pending = buffer_;
        const bool flushed = pending.empty() || writeAll(pending);
        buffer_.clear();
        return flushed;
    }

    bool writeAll(std::string_view bytes) {
        while (ok() && !bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0) {
                if (errno != EINTR)
                    fail(SystemReason(errno));
                continue;
            }
            if (count == 0) {
                fail("Nothing more could be written");
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
            written_ += count;
        }
        return ok();
    }

    bool append_;
    int fd_ = -1;
    std::string buffer_;
    off_t written_ = 0;
    std::string reason_;
};

// The one write every routine here goes through: open, empty unless appending, write the content
// and then the ending, close.
bool WriteFile(const std::string &trimmedPath, bool append, const TextProducer &content,
               std::string_view ending, std::string &failureReason) {
    failureReason.clear();
    if (!IsUsablePath(trimmedPath))
        return false;
    OpenFile file(trimmedPath, append);
    if (file.ok()) {
        const std::optional<CaughtFailure> failure = CatchFailure(
            [&] { content([&file](std::string_view piece) { return file.write(piece); }); });
        if (failure)
            file.fail(failure->description);
        file.write(ending);
    }
    if (!file.finish()) {
        failureReason = file.reason();
        return false;
    }
    return true;
}

TextProducer WholeText(const std::string &text) {
    return [&text](const TextSink &sink) { sink(text); };
}

} // namespace

bool WriteNewFile(const std::string &path, const std::string &text) {
    try {
        std::string failureReason;
        return WriteFile(TrimSpaces(path), false, WholeText(text),
                         text.empty() ? std::string_view() : kLineEnd, failureReason);
    } catch (...) {
        return false;
    }
}

// Both modes write the same bytes, one per character: there is no line-end translation. A binary
// overwrite empties the file in the same open that writes it, so that a file that cannot be
// emptied (append-only) fails instead of receiving the text after its old content.
bool WriteTextFile(const std::string &path, const TextProducer &content, bool noLineEnd,
                   bool append, [[maybe_unused]] bool binaryMode, std::string &failureReason) {
    try {
        return WriteFile(TrimSpaces(path), append, content, noLineEnd ? std::string_view() : kLineEnd,
                         failureReason);
    } catch (...) {
        return false;
    }
}

bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode, std::string &failureReason) {
    return WriteTextFile(path, WholeText(text), noLineEnd, append, binaryMode, failureReason);
}

bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode) {
    std::string failureReason;
    return WriteTextFile(path, text, noLineEnd, append, binaryMode, failureReason);
}

} // namespace quay
