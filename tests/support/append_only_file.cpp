// SPDX-License-Identifier: MIT
#include "support/append_only_file.h"

#include "support/inode_flag.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include <linux/fs.h>
#include <unistd.h>

namespace quay::test {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSpareFolderPrefix = "append-only-";

// Sets or clears the append-only attribute; returns the system's error number, 0 on success.
int setAppendOnly(const std::string &path, bool on) {
    return setInodeFlag(path, FS_APPEND_FL, on);
}

// Removes a folder that may hold files left append-only by a test that crashed.
void removeFolder(const fs::path &folder) {
    std::error_code ignored;
    if (!fs::exists(folder, ignored))
        return;
    for (const auto &entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file(ignored))
            setAppendOnly(entry.path().string(), false);
    fs::remove_all(folder, ignored);
}

fs::path testProgramFolder() {
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (length <= 0)
        return fs::current_path();
    return fs::path(std::string(target, static_cast<std::size_t>(length))).parent_path();
}

// Folders of test programs that ended before they could clean up.
void removeLeftFolders(const fs::path &parent) {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(parent, ignored)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kSpareFolderPrefix))
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + kSpareFolderPrefix.size()));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            removeFolder(entry.path());
    }
}

constexpr char kNoCapability[] =
    "setting the append-only attribute needs the CAP_LINUX_IMMUTABLE capability (root)";

// Makes the file with the content and the attribute; returns why not on failure.
std::string make(const std::string &path, const std::string &content) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            return "cannot write " + path;
    }
    const int error = setAppendOnly(path, true);
    if (error == 0)
        return {};
    fs::remove(path);
    if (error == EPERM)
        return kNoCapability;
    return "the filesystem of " + path + " keeps no append-only attribute (" +
           std::generic_category().message(error) + ")";
}

} // namespace

AppendOnlyFile::AppendOnlyFile(const std::string &name, const std::string &content) {
    path_ = (fs::current_path() / name).string();
    whyNot_ = make(path_, content);
    if (made() || whyNot_ == kNoCapability)
        return; // without the capability, no other folder helps
    // The working folder's filesystem (tmpfs before Linux 6.0, for one) has no such attribute.
    removeLeftFolders(testProgramFolder());
    const fs::path spare =
        testProgramFolder() / (std::string(kSpareFolderPrefix) + std::to_string(::getpid()));
    removeFolder(spare);
    std::error_code error;
    fs::create_directories(spare, error);
    spareFolder_ = spare.string();
    const std::string first = whyNot_;
    path_ = (spare / name).string();
    whyNot_ = make(path_, content);
    if (!made() && whyNot_ != kNoCapability)
        whyNot_ = first + "; " + whyNot_;
}

AppendOnlyFile::~AppendOnlyFile() {
    if (made()) {
        setAppendOnly(path_, false);
        fs::remove(path_);
    }
    if (!spareFolder_.empty())
        removeFolder(spareFolder_);
}

} // namespace quay::test
