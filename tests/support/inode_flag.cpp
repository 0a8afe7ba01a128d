// SPDX-License-Identifier: MIT
#include "support/inode_flag.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quay::test {

// Changes inode flags by reading the whole set, altering the given bits and writing it back,
// through a read-only descriptor because an append-only file refuses a plain open for writing.
int setInodeFlag(const std::string &path, int flag, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int flags = 0;
    int error = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        // Saved now, since close may overwrite errno.
        error = errno;
    } else {
        flags = on ? (flags | flag) : (flags & ~flag);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

} // namespace quay::test
