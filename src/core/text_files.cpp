// SPDX-License-Identifier: MIT
#include "core/text_files.h"

#include "core/failure.h"
#include "core/trim_spaces.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quay {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Why a device or a pipe is not written: it holds nothing.
constexpr const char *kNotRegular = "Not a regular file";

// Small pieces are gathered into writes of this size; larger ones go to the file directly.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

// The disk is set to work on what has been written each time this much more is there, so that
// the sync at the end finds little left to write (the system itself waits for far more).
constexpr off_t kWritebackStep = off_t{8} << 20;

// As many symbolic links as the system itself follows in one path.
constexpr int kMostLinksFollowed = 40;

// A path with a NUL byte would silently name a different, shorter path.
bool isUsablePath(const std::string &path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

std::string systemReason(int error) { return std::generic_category().message(error); }

std::function<int(int)> &folderSyncForTesting() {
    static std::function<int(int)> sync;
    return sync;
}

// 0 once the folder's entries are on the disk, else the error number. A file system that cannot
// sync a folder (EINVAL) keeps its entries in order without it.
int syncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (folderSyncForTesting())
        error = folderSyncForTesting()(fd);
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    return error == EINVAL ? 0 : error;
}

// Writes to one open file. Each step records the first failure and its reason; later steps of a
// failed write do nothing.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) {
        if (fd_ < 0)
            fail(systemReason(errno));
    }

    ~FileWriter() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    bool ok() const { return reason_.empty(); }
    const std::string &reason() const { return reason_; }
    int fd() const { return fd_; }

    void fail(std::string reason) {
        if (ok())
            reason_ = reason.empty() ? std::string("Unknown failure") : std::move(reason);
    }

    // Fails unless the open file is a regular one (a device or pipe holds nothing).
    void checkIsRegular() {
        struct stat status {};
        if (!ok())
            return;
        if (::fstat(fd_, &status) != 0)
            fail(systemReason(errno));
        else if (!S_ISREG(status.st_mode))
            fail(kNotRegular);
    }

    // Fails, with the system's own reason, when the open file takes no bytes at all: a file of
    // the system's may open for writing and still refuse every write (/proc/self/status, even
    // for root). A write of nothing asks without changing anything.
    void checkTakesWrites() {
        if (ok() && ::write(fd_, "", 0) < 0)
            fail(systemReason(errno));
    }

    // Makes sure that size bytes fit into the file from its start before any is written: within
    // the process's file size limit, and with the disk's room for them taken, changing none of
    // the file's bytes (nor its length, where the file system can reserve past the end).
    // Nothing is written past what was reserved.
    void reserve(off_t size) {
        struct rlimit limit {};
        reserved_ = size;
        if (!ok() || size == 0)
            return;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && static_cast<rlim_t>(size) > limit.rlim_cur) {
            fail(systemReason(EFBIG));
            return;
        }
        int error = retried([&] { return ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, size); });
        if (error != EOPNOTSUPP && error != ENOSYS) {
            if (error != 0)
                fail(systemReason(error));
            return;
        }
        // The system's stand-in writes zero bytes into holes and past the end: a file that then
        // has no room gets its old length back.
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            fail(systemReason(errno));
            return;
        }
        error = ::posix_fallocate(fd_, 0, size);
        if (error != 0) {
            if (size > status.st_size) {
                [[maybe_unused]] const int restored = ::ftruncate(fd_, status.st_size);
            }
            fail(systemReason(error));
        }
    }

    // Whether any byte of the file may have changed.
    bool touched() const { return touched_; }

    bool write(std::string_view bytes) {
        if (!ok())
            return false;
        handed_ += static_cast<off_t>(bytes.size());
        if (reserved_ && handed_ > *reserved_) {
            fail("The content grew while it was written");
            return false;
        }
        if (buffer_.size() + bytes.size() > kWriteBufferSize && !flush())
            return false;
        if (bytes.size() >= kWriteBufferSize)
            return writeAll(bytes);
        buffer_.append(bytes);
        return true;
    }

    // The content from the producer, then the ending. A producer that throws fails the write.
    void writeContent(const TextProducer &content, std::string_view ending) {
        if (!ok())
            return;
        const std::optional<CaughtFailure> failure =
            catchFailure([&] { content([this](std::string_view piece) { return write(piece); }); });
        if (failure)
            fail(failure->description);
        write(ending);
    }

    // The last bytes go out and reach the disk; when wholeFile, the file must then hold exactly
    // the bytes written, and what lay past them is cut off.
    void sync(bool wholeFile) {
        flush();
        if (ok() && wholeFile) {
            touched_ = true;
            if (::ftruncate(fd_, written_) != 0)
                fail(systemReason(errno));
        }
        if (ok() && ::fsync(fd_) != 0 && errno != EINVAL)
            fail(systemReason(errno));
        if (ok() && wholeFile) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0)
                fail(systemReason(errno));
            else if (status.st_size != written_)
                fail("The file holds " + std::to_string(status.st_size) + " bytes instead of " +
                     std::to_string(written_));
        }
    }

    bool close() {
        if (fd_ >= 0) {
            const int closed = ::close(fd_);
            fd_ = -1;
            // Linux closes the descriptor even when close() is interrupted.
            if (closed != 0 && errno != EINTR)
                fail(systemReason(errno));
        }
        return ok();
    }

private:
    bool flush() {
        const std::string_view pending = buffer_;
        const bool flushed = pending.empty() || writeAll(pending);
        buffer_.clear();
        return flushed;
    }

    bool writeAll(std::string_view bytes) {
        touched_ = touched_ || !bytes.empty();
        while (ok() && !bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0) {
                if (errno != EINTR)
                    fail(systemReason(errno));
                continue;
            }
            if (count == 0) {
                fail("Nothing more could be written");
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
            written_ += count;
        }
        if (written_ - writtenBack_ >= kWritebackStep) {
            // Only a start: a failure to write shows in the sync at the end.
            [[maybe_unused]] const int started = ::sync_file_range(
                fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
            writtenBack_ = written_;
        }
        return ok();
    }

    // 0, or the error number of a call that returns -1 and sets errno; retried when interrupted.
    template <typename Call>
    static int retried(Call call) {
        while (call() != 0) {
            if (errno != EINTR)
                return errno;
        }
        return 0;
    }

    int fd_;
    std::string buffer_;
    off_t written_ = 0;
    off_t writtenBack_ = 0;           // bytes the disk was set to write
    off_t handed_ = 0;                // bytes given to write(), written or still in the buffer
    std::optional<off_t> reserved_;   // the most that may be handed, once reserved
    bool touched_ = false;
    std::string reason_;
};

// The number of bytes a producer hands over, found by letting it run once; nothing when it fails,
// with failure saying why.
std::optional<off_t> measure(const TextProducer &content, std::string_view ending,
                             std::string &failure) {
    off_t size = static_cast<off_t>(ending.size());
    const std::optional<CaughtFailure> caught = catchFailure([&] {
        content([&size](std::string_view piece) {
            size += static_cast<off_t>(piece.size());
            return true;
        });
    });
    if (caught) {
        failure = caught->description.empty() ? std::string("Unknown failure")
                                              : caught->description;
        return std::nullopt;
    }
    return size;
}

// One open of the named file itself: appending after its end, or writing over it from the start.
// An overwrite first makes sure the whole content fits (its size found by a first run of the
// producer, then reserved), so that a full disk, a file size limit or a producer that fails leave
// the old file exactly as it was. A failure after its bytes began to change (a disk that fails)
// leaves it empty rather than holding a mix of old and new.
bool writeInPlace(const std::string &path, bool append, const TextProducer &content,
                  std::string_view ending, std::string &failureReason) {
    // A pipe or a device is named for what it is before it is opened: opening one may fail for
    // a reason of its own (a pipe without a reader: "No such device or address") or act on it.
    // A folder is left to the open, which says so.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        failureReason = kNotRegular;
        return false;
    }
    // Non-blocking, so that a named pipe without a reader fails at once instead of hanging the
    // program; regular files ignore the flag.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0);
    FileWriter file(::open(path.c_str(), flags, 0666));
    file.checkIsRegular();
    file.checkTakesWrites();
    if (!append && file.ok()) {
        std::string failure;
        if (const std::optional<off_t> size = measure(content, ending, failure))
            file.reserve(*size);
        else
            file.fail(failure);
    }
    file.writeContent(content, ending);
    file.sync(!append);
    if (!file.ok() && !append && file.touched()) {
        // The write has failed already, and its first reason is the one reported.
        [[maybe_unused]] const int truncated = ::ftruncate(file.fd(), 0);
    }
    if (!file.close()) {
        failureReason = file.reason();
        return false;
    }
    return true;
}

// The folder part of a path ("." for a bare name) and the name in it.
std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links followed to their end, which need not exist yet.
// Nothing when the chain cannot be followed; the system then says why when the path is opened.
std::optional<std::string> finalTarget(std::string path) {
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 2);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return std::nullopt; // unreadable, or changed while it was read
        const std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + '/' + next;
    }
    return std::nullopt;
}

// The permission bits a new file gets: 0666 less the process's umask. Read from the system where
// it tells, since setting the umask to learn it would change it for every thread for a moment.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A file made under a name nobody else can foresee, removed again unless it was kept.
class TemporaryFile {
public:
    TemporaryFile(const std::string &folder, const std::string &besideName) {
        // Hidden, and short enough for any folder, whatever the length of the name beside it.
        path_ = folder + "/." + besideName.substr(0, 200) + ".XXXXXX";
        // Made with O_CREAT | O_EXCL and mode 0600: nobody else can open it while it is written.
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    }

    ~TemporaryFile() {
        if (!kept_ && fd_ >= 0)
            ::unlink(path_.c_str());
    }

    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

enum class Replaced { Yes, Failed, WriteInPlace };

// A failed save must leave the old file as it was: the content goes into a new file in the same
// folder, which takes the old one's place by rename() only once it holds every byte on the disk.
// Where a replacement would change more than the content, the file is written in place instead:
// a file with more hard links (a rename would split them), one whose owner cannot be kept, one in
// a folder that takes no new files. The in-place write also gets, and refuses, what may not be
// replaced: a file the user may not write, and anything that is not a regular file.
// The new file in place but the folder's sync failed is a save all the same: result says so.
Replaced replace(const std::string &path, const TextProducer &content, std::string_view ending,
                 WriteResult &result) {
    const std::optional<std::string> target = finalTarget(path);
    if (!target)
        return Replaced::WriteInPlace;
    const std::string folder = folderOf(*target);
    const std::string name = nameOf(*target);
    if (name.empty() || name == "." || name == "..")
        return Replaced::WriteInPlace;

    struct stat old {};
    bool exists = false;
    if (::lstat(target->c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) || old.st_nlink > 1)
            return Replaced::WriteInPlace;
        // A file the user may not write (read-only, append-only, immutable) is refused as the
        // in-place write refuses it, although a rename could replace it.
        const int probe = ::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (probe < 0 || ::fstat(probe, &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink > 1) {
            if (probe >= 0)
                ::close(probe);
            return Replaced::WriteInPlace;
        }
        ::close(probe);
        exists = true;
    } else if (errno != ENOENT) {
        return Replaced::WriteInPlace;
    }

    // A folder that takes no new file beside the old one (read-only, or one of the system's,
    // such as /proc/self): the file itself is written in place, and whatever refuses that is the
    // reason told, the file's own, not the missing file beside it.
    TemporaryFile temporary(folder, name);
    if (temporary.fd() < 0)
        return Replaced::WriteInPlace;
    // The descriptor now belongs to the writer, which closes it.
    FileWriter file(temporary.fd());
    if (exists) {
        struct stat made {};
        if (::fstat(file.fd(), &made) != 0)
            file.fail(systemReason(errno));
        else if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
                 && ::fchown(file.fd(), old.st_uid, old.st_gid) != 0)
            return Replaced::WriteInPlace;
    }
    file.writeContent(content, ending);
    const mode_t mode = exists ? (old.st_mode & 07777) : newFileMode();
    if (file.ok() && ::fchmod(file.fd(), mode) != 0)
        file.fail(systemReason(errno));
    file.sync(true);
    if (file.close() && ::rename(temporary.path().c_str(), target->c_str()) != 0)
        file.fail(systemReason(errno));
    if (!file.ok()) {
        result.failureReason = file.reason();
        return Replaced::Failed;
    }
    temporary.keep();

    // The new name must reach the disk too.
    if (const int error = syncFolder(folder); error != 0)
        result.folderSyncFailure = systemReason(error);
    return Replaced::Yes;
}

// The one write every routine here goes through.
WriteResult writeFile(const std::string &trimmedPath, bool append, const TextProducer &content,
                      std::string_view ending) {
    WriteResult result;
    if (!isUsablePath(trimmedPath))
        return result;
    if (!append) {
        switch (replace(trimmedPath, content, ending, result)) {
        case Replaced::Yes:
            result.written = true;
            return result;
        case Replaced::Failed:
            return result;
        case Replaced::WriteInPlace:
            break;
        }
    }
    result.written = writeInPlace(trimmedPath, append, content, ending, result.failureReason);
    return result;
}

TextProducer wholeText(const std::string &text) {
    return [&text](const TextSink &sink) { sink(text); };
}

} // namespace

bool writeNewFile(const std::string &path, const std::string &text) {
    try {
        return writeFile(trimSpaces(path), false, wholeText(text),
                         text.empty() ? std::string_view() : kLineEnd)
            .written;
    } catch (...) {
        return false;
    }
}

// The bytes are written as they are, one per character: there is no line-end translation. An
// overwrite replaces the file in one step rather than emptying it first, so that a file that
// cannot be emptied (append-only) fails instead of receiving the text after its old content.
WriteResult writeTextFile(const std::string &path, const TextProducer &content, WriteMode mode,
                          LineEnd lineEnd) {
    WriteResult result;
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        result = writeFile(trimSpaces(path), mode == WriteMode::Append, content,
                           lineEnd == LineEnd::Omit ? std::string_view() : kLineEnd);
    });
    if (failure) {
        result = WriteResult();
        result.failureReason = failure->description;
    }
    return result;
}

WriteResult writeTextFile(const std::string &path, const std::string &text, WriteMode mode,
                          LineEnd lineEnd) {
    return writeTextFile(path, wholeText(text), mode, lineEnd);
}

void setFolderSyncForTesting(std::function<int(int folder)> sync) {
    folderSyncForTesting() = std::move(sync);
}

} // namespace quay
