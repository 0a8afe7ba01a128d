// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay::test {

// Sets or clears one of a file's inode flags (FS_APPEND_FL, FS_IMMUTABLE_FL, ... of <linux/fs.h>),
// leaving the others as they are. Returns the system's error number, 0 on success.
int setInodeFlag(const std::string &path, int flag, bool on);

} // namespace quay::test
