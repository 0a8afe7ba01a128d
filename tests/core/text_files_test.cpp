// SPDX-License-Identifier: MIT
#include "core/text_files.h"

#include "support/append_only_file.h"
#include "support/files.h"
#include "support/inode_flag.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quay {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own empty working folder, so relative names are private to it.
using test::createFile;
using test::readFile;

bool folderIsEmpty() {
    return fs::is_empty(fs::current_path());
}

std::string allByteValues() {
    std::string text;
    for (int code = 0; code < 256; ++code)
        text += static_cast<char>(static_cast<unsigned char>(code));
    return text;
}

TEST(WriteTextFileTest, EachModeWritesWhereItShould) {
    struct Case {
        const char *name;
        std::optional<std::string> before; // nullopt: no file yet
        std::string text;
        WriteMode mode;
        LineEnd lineEnd;
        std::string after;
    };
    using enum WriteMode;
    using enum LineEnd;
    const std::string longer = "old content, longer than the new text\r\n";
    const Case cases[] = {
        {"overwrite, existing", longer, "new", Overwrite, Add, "new\r\n"},
        {"overwrite, missing", std::nullopt, "new", Overwrite, Add, "new\r\n"},
        {"overwrite, no line end", longer, "new", Overwrite, Omit, "new"},
        {"append, existing", "old\r\n", "new", Append, Add, "old\r\nnew\r\n"},
        {"append after a last line without its end", "old", "new", Append, Add, "oldnew\r\n"},
        {"append, missing", std::nullopt, "new", Append, Add, "new\r\n"},
        {"append, no line end", "old", "new", Append, Omit, "oldnew"},
        {"empty text, line end", longer, "", Overwrite, Add, "\r\n"},
        {"empty text, overwrite, no line end", longer, "", Overwrite, Omit, ""},
        {"empty text, append, no line end, missing", std::nullopt, "", Append, Omit, ""},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "file" + std::to_string(index++) + ".txt";
        if (c.before)
            createFile(path, *c.before);
        EXPECT_TRUE(writeTextFile(path, c.text, c.mode, c.lineEnd).written);
        EXPECT_EQ(readFile(path), c.after);
    }
}

TEST(WriteTextFileTest, WritesEveryByteValueAsOneByte) {
    const std::string text = allByteValues();
    ASSERT_TRUE(writeTextFile("bytes.bin", text, WriteMode::Overwrite, LineEnd::Add).written);
    EXPECT_EQ(readFile("bytes.bin"), text + "\r\n");
}

TEST(WriteTextFileTest, BlankPathFailsAndCreatesNothing) {
    for (const std::string path : {"", " ", "    "}) {
        for (const WriteMode mode : {WriteMode::Overwrite, WriteMode::Append}) {
            SCOPED_TRACE(testing::Message() << "path \"" << path << "\" mode "
                                            << static_cast<int>(mode));
            EXPECT_FALSE(writeTextFile(path, "text", mode, LineEnd::Add).written);
        }
        EXPECT_FALSE(writeNewFile(path, "text"));
        EXPECT_FALSE(writeNewFile(path, ""));
    }
    EXPECT_TRUE(folderIsEmpty());
}

TEST(WriteTextFileTest, PathIsTrimmedOfSpacesOnly) {
    EXPECT_TRUE(writeTextFile("  out.txt  ", "x", WriteMode::Overwrite, LineEnd::Add).written);
    EXPECT_EQ(readFile("out.txt"), "x\r\n");
    EXPECT_TRUE(writeNewFile(" new.txt ", "y"));
    EXPECT_EQ(readFile("new.txt"), "y\r\n");
    EXPECT_FALSE(fs::exists("  out.txt  "));
}

TEST(WriteTextFileTest, UnwritablePathsFailWithoutThrowing) {
    fs::create_directory("folder");
    const std::string paths[] = {"folder", "missing/file.txt", std::string("a\0b", 3)};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        for (const WriteMode mode : {WriteMode::Overwrite, WriteMode::Append})
            EXPECT_FALSE(writeTextFile(path, "text", mode, LineEnd::Add).written);
        EXPECT_FALSE(writeNewFile(path, "text"));
    }
    EXPECT_FALSE(fs::exists("a")) << "a path with a NUL byte must not write a shorter name";
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST(WriteTextFileTest, ContentInPiecesIsWrittenInOrder) {
    // Small pieces are gathered, large ones written through; both kinds and empty ones mixed.
    const std::string large(200 * 1024, 'L');
    const std::vector<std::string> pieces = {"a", "", std::string(70 * 1024, 's'), large, "z",
                                             large};
    std::string whole;
    for (const std::string &piece : pieces)
        whole += piece;
    for (const WriteMode mode : {WriteMode::Overwrite, WriteMode::Append}) {
        const bool append = mode == WriteMode::Append;
        SCOPED_TRACE(append ? "append" : "overwrite");
        createFile("pieces.txt", "old");
        const WriteResult result = writeTextFile(
            "pieces.txt",
            [&](const TextSink &sink) {
                for (const std::string &piece : pieces)
                    sink(piece);
            },
            mode, LineEnd::Add);
        EXPECT_TRUE(result.written);
        EXPECT_EQ(result.failureReason, "");
        EXPECT_EQ(readFile("pieces.txt"), (append ? "old" : "") + whole + "\r\n");
    }
}

// Everything below a folder that is not a folder itself (files, links, pipes), by relative path.
std::set<std::string> entriesBelow(const fs::path &folder) {
    std::set<std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory() || entry.is_symlink())
            entries.insert(entry.path().lexically_relative(folder).string());
    return entries;
}

struct stat statusOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Runs each case of a table in an empty folder of its own, made the working folder for it. A case
// whose prepare() says why it cannot run here is told of and passed over; tidy() follows every case.
void runEachInItsOwnFolder(const auto &cases, const auto &run, const auto &tidy) {
    const fs::path top = fs::current_path();
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("case" + std::to_string(++number));
        fs::create_directory(folder);
        fs::current_path(folder);
        if (const std::string why = c.prepare(); !why.empty()) {
            // Not in gtest's words for a skipped test, which would make ctest hide the others.
            std::cout << "case \"" << c.name << "\" not run: " << why << "\n";
        } else {
            run(c, folder);
        }
        tidy();
        fs::current_path(top);
    }
}

// Sets an inode attribute (immutable, for one) on a file or folder, and takes it off again.
// Needs the CAP_LINUX_IMMUTABLE capability (root) and a filesystem that keeps the attribute.
class InodeAttribute {
public:
    InodeAttribute(const std::string &path, int attribute) : path_(path), attribute_(attribute) {
        const int error = change(true);
        if (error != 0)
            whyNot_ = "cannot set the attribute on " + path + ": " +
                      std::generic_category().message(error);
    }
    ~InodeAttribute() {
        if (whyNot_.empty())
            change(false);
    }
    InodeAttribute(const InodeAttribute &) = delete;
    InodeAttribute &operator=(const InodeAttribute &) = delete;

    const std::string &whyNot() const { return whyNot_; }

private:
    int change(bool on) { return test::setInodeFlag(path_, attribute_, on); }

    std::string path_;
    int attribute_;
    std::string whyNot_;
};

// A folder in which this process cannot create files, though it can write those already there:
// read-only for an ordinary user, immutable for root, whom permission bits do not stop.
class FolderTakingNoNewFiles {
public:
    explicit FolderTakingNoNewFiles(const std::string &folder) : folder_(folder) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        if (::geteuid() == 0)
            immutable_.emplace(folder_, FS_IMMUTABLE_FL);
        const std::string probe = folder_ + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            whyNot_ = "this process can create files in every folder it makes"
                      + (immutable_ ? " (" + immutable_->whyNot() + ")" : std::string());
        }
    }
    ~FolderTakingNoNewFiles() {
        immutable_.reset();
        fs::permissions(folder_, fs::perms::owner_all);
    }
    FolderTakingNoNewFiles(const FolderTakingNoNewFiles &) = delete;
    FolderTakingNoNewFiles &operator=(const FolderTakingNoNewFiles &) = delete;

    const std::string &whyNot() const { return whyNot_; }

private:
    std::string folder_;
    std::optional<InodeAttribute> immutable_;
    std::string whyNot_;
};

// The file size limit of the process, as on a full disk: write() fails with EFBIG once a file
// would grow past it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = previous_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit previous_ {};
    void (*previousSignal_)(int) = SIG_DFL;
};

// An overwrite that succeeds: the file the name finally leads to holds exactly the new bytes, and
// everything else about it and around it is as before: links stay links, a replaced file keeps
// its permission bits and owner, a file with more names is written in place, and no other file
// appears in the folder. A folder that cannot be synced after the rename leaves a written file,
// and the result says that its new name may not be on the disk yet.
TEST(WriteTextFileTest, OverwriteChangesOnlyTheContentOfTheFileNamed) {
    const mode_t previousMask = ::umask(027);
    const std::string text = "new";
    const std::string written = "new\r\n";
    const std::string old = "old content, longer than the new text\r\n";
    std::optional<FolderTakingNoNewFiles> locked;
    struct Case {
        const char *name;
        std::function<std::string()> prepare; // in the case's empty folder; "" or why not here
        std::string path;                     // the name written to
        std::string file;                     // the file that must take the new content
        mode_t mode;                          // its permission bits afterwards
        bool inPlace;                         // whether it must be the same file as before
        std::set<std::string> entries;        // everything in the folder afterwards
        std::vector<std::pair<std::string, std::string>> links = {}; // link, target afterwards
        std::string folderSyncFailure = {};
    };
    const auto existing = [&](const std::string &path, mode_t mode) {
        createFile(path, old);
        fs::permissions(path, static_cast<fs::perms>(mode));
    };
    const Case cases[] = {
        {"plain file keeps its permission bits",
         [&] { existing("t.txt", 0604); return ""; },
         "t.txt", "t.txt", 0604, false, {"t.txt"}},
        {"private file stays private",
         [&] { existing("t.txt", 0600); return ""; },
         "t.txt", "t.txt", 0600, false, {"t.txt"}},
        {"new file takes 0666 less the umask",
         [] { return ""; },
         "new.txt", "new.txt", 0640, false, {"new.txt"}},
        {"symbolic link: its target is replaced, the link stays",
         [&] {
             fs::create_directory("real");
             existing("real/t.txt", 0600);
             fs::create_symlink("real/t.txt", "link.txt");
             return "";
         },
         "link.txt", "real/t.txt", 0600, false, {"link.txt", "real/t.txt"},
         {{"link.txt", "real/t.txt"}}},
        {"chain of relative links through other folders",
         [&] {
             fs::create_directory("a");
             fs::create_directory("b");
             existing("b/t.txt", 0644);
             fs::create_symlink("../b/t.txt", "a/hop");
             fs::create_symlink("a/hop", "link.txt");
             return "";
         },
         "link.txt", "b/t.txt", 0644, false, {"a/hop", "b/t.txt", "link.txt"},
         {{"link.txt", "a/hop"}, {"a/hop", "../b/t.txt"}}},
        {"link to a file not made yet",
         [] {
             fs::create_symlink("later.txt", "link.txt");
             return "";
         },
         "link.txt", "later.txt", 0640, false, {"later.txt", "link.txt"},
         {{"link.txt", "later.txt"}}},
        {"file with a second hard link: written in place, both names see it",
         [&] {
             existing("t.txt", 0644);
             fs::create_hard_link("t.txt", "other.txt");
             return "";
         },
         "t.txt", "other.txt", 0644, true, {"other.txt", "t.txt"}},
        {"file of another owner keeps its owner",
         [&] {
             existing("t.txt", 0666);
             if (::chown("t.txt", 65534, 65534) != 0)
                 return "cannot give a file to another owner: "
                        + std::generic_category().message(errno);
             return std::string();
         },
         "t.txt", "t.txt", 0666, false, {"t.txt"}},
        {"folder that takes no new files: the file is written in place",
         [&] {
             fs::create_directory("locked");
             existing("locked/t.txt", 0644);
             locked.emplace("locked");
             return locked->whyNot();
         },
         "locked/t.txt", "locked/t.txt", 0644, true, {"locked/t.txt"}},
        {"folder that cannot be synced after the rename: written, and said so",
         [&] {
             existing("t.txt", 0604);
             setFolderSyncForTesting([](int) { return EIO; });
             return "";
         },
         "t.txt", "t.txt", 0604, false, {"t.txt"}, {}, "Input/output error"},
    };

    runEachInItsOwnFolder(
        cases,
        [&](const Case &c, const fs::path &folder) {
            const bool existed = fs::exists(c.file);
            const struct stat before = existed ? statusOf(c.file) : (struct stat){};

            const WriteResult result =
                writeTextFile(c.path, text, WriteMode::Overwrite, LineEnd::Add);
            EXPECT_TRUE(result.written) << result.failureReason;
            EXPECT_EQ(result.folderSyncFailure, c.folderSyncFailure);

            EXPECT_EQ(readFile(c.file), written);
            EXPECT_EQ(readFile(c.path), written);
            const struct stat after = statusOf(c.file);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            if (existed) {
                EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
                EXPECT_EQ(after.st_nlink, before.st_nlink);
            }
            for (const auto &[link, target] : c.links) {
                EXPECT_TRUE(fs::is_symlink(link)) << link;
                EXPECT_EQ(fs::read_symlink(link).string(), target);
            }
            EXPECT_EQ(entriesBelow(folder), c.entries);
        },
        [&] {
            locked.reset();
            setFolderSyncForTesting({});
        });
    ::umask(previousMask);
}

// An overwrite that fails says why and leaves what was there as it was: the old file with its
// bytes, or no file where there was none, and nothing else in the folder. A file written in place
// (more than one hard link) is checked for room before its bytes change; only a failure after
// that leaves it empty.
TEST(WriteTextFileTest, FailedOverwriteSaysWhyAndLeavesTheOldFileAsItWas) {
    const std::string old = "old content\r\n";
    const std::string big(300 * 1024, 'b');
    std::optional<InodeAttribute> immutable;
    struct Case {
        const char *name;
        std::function<std::string()> prepare; // in the case's empty folder; "" or why not here
        std::string path;
        TextProducer content;
        bool sizeLimited; // the process may not make a file larger than 100 KiB
        std::string reason;
        std::map<std::string, std::string> files; // every file in the folder afterwards
        std::vector<std::pair<std::string, std::string>> links = {}; // link, target afterwards
    };
    const auto text = [](const std::string &bytes) {
        return [bytes](const TextSink &sink) { sink(bytes); };
    };
    const auto none = [] { return std::string(); };
    const Case cases[] = {
        {"folder", [] { fs::create_directory("folder"); return ""; }, "folder", text("text"),
         false, "Is a directory", {}},
        {"missing folder", none, "missing/file.txt", text("text"), false,
         "No such file or directory", {}},
        {"device", none, "/dev/full", text("text"), false, "Not a regular file", {}},
        // No reader: fails at once instead of waiting for one, naming it for what it is.
        {"pipe", [] { ::mkfifo("pipe", 0666); return ""; }, "pipe", text("text"), false,
         "Not a regular file", {{"pipe", ""}}},
        {"producer that fails part way",
         [&] { createFile("t.txt", old); return ""; }, "t.txt",
         [](const TextSink &sink) {
             sink(std::string(100 * 1024, 'x'));
             throw std::runtime_error("The view could not be read");
         },
         false, "The view could not be read", {{"t.txt", old}}},
        {"refused half way",
         [&] { createFile("t.txt", old); return ""; }, "t.txt", text(big), true,
         "File too large", {{"t.txt", old}}},
        {"refused half way, new file", none, "new.txt", text(big), true, "File too large", {}},
        {"refused half way through a symbolic link",
         [&] {
             createFile("t.txt", old);
             fs::create_symlink("t.txt", "link.txt");
             return "";
         },
         "link.txt", text(big), true, "File too large", {{"link.txt", old}, {"t.txt", old}},
         {{"link.txt", "t.txt"}}},
        {"too large, file with a second hard link: refused before a byte is written in place",
         [&] {
             createFile("t.txt", old);
             fs::create_hard_link("t.txt", "other.txt");
             return "";
         },
         "t.txt", text(big), true, "File too large", {{"other.txt", old}, {"t.txt", old}}},
        {"producer that fails, file with a second hard link: refused before a byte is written",
         [&] {
             createFile("t.txt", old);
             fs::create_hard_link("t.txt", "other.txt");
             return "";
         },
         "t.txt",
         [](const TextSink &sink) {
             sink(std::string(100 * 1024, 'x'));
             throw std::runtime_error("The view could not be read");
         },
         false, "The view could not be read", {{"other.txt", old}, {"t.txt", old}}},
        // Once its bytes began to change, the old content is gone: left empty, not half new.
        {"content that grows while written in place: left empty",
         [&] {
             createFile("t.txt", old);
             fs::create_hard_link("t.txt", "other.txt");
             return "";
         },
         "t.txt",
         [runs = std::make_shared<int>(0)](const TextSink &sink) {
             sink(std::string(200 * 1024, 'x'));
             if (++*runs > 1)
                 sink("more than the first time");
         },
         false, "The content grew while it was written", {{"other.txt", ""}, {"t.txt", ""}}},
        {"immutable file",
         [&] {
             createFile("t.txt", old);
             immutable.emplace("t.txt", FS_IMMUTABLE_FL);
             return immutable->whyNot();
         },
         "t.txt", text("new"), false, "Operation not permitted", {{"t.txt", old}}},
        {"read-only file",
         [&] {
             createFile("t.txt", old);
             fs::permissions("t.txt", fs::perms::owner_read);
             return ::geteuid() == 0 ? "root may write any file" : "";
         },
         "t.txt", text("new"), false, "Permission denied", {{"t.txt", old}}},
        // A file of the system's that exists but cannot be written is named with the system's
        // own reason, not as a file that is missing (no file can be made beside it either).
        {"system file the user may not write",
         [] { return ::geteuid() == 0 ? "root may open any file for writing" : ""; },
         "/proc/self/status", text("new"), false, "Permission denied", {}},
        {"system file that takes no writes",
         [] { return ::geteuid() != 0 ? "only root may open it for writing" : ""; },
         "/proc/self/status", text("new"), false, "Invalid argument", {}},
    };

    runEachInItsOwnFolder(
        cases,
        [&](const Case &c, const fs::path &folder) {
            WriteResult result;
            {
                std::optional<FileSizeLimit> limit;
                if (c.sizeLimited)
                    limit.emplace(100 * 1024);
                result = writeTextFile(c.path, c.content, WriteMode::Overwrite, LineEnd::Add);
            }
            EXPECT_FALSE(result.written);
            EXPECT_EQ(result.failureReason, c.reason);
            immutable.reset();
            std::set<std::string> expected;
            for (const auto &[name, bytes] : c.files) {
                expected.insert(name);
                if (fs::is_regular_file(name)) {
                    EXPECT_EQ(readFile(name), bytes) << name;
                }
            }
            for (const auto &[link, target] : c.links) {
                EXPECT_TRUE(fs::is_symlink(link)) << link;
                EXPECT_EQ(fs::read_symlink(link).string(), target);
            }
            EXPECT_EQ(entriesBelow(folder), expected);
        },
        [&] { immutable.reset(); });
}

// A small file system of its own (a tmpfs of 64 KiB), mounted at a folder and filled up to its
// last page once the files of a case are in it. Needs root, and the right to mount.
class FullDisk {
public:
    explicit FullDisk(const std::string &folder) : folder_(folder) {
        fs::create_directory(folder_);
        if (::geteuid() != 0) {
            whyNot_ = "mounting a small file system needs root";
        } else if (::mount("quay-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=64k,mode=0755")
                   != 0) {
            whyNot_ = "a tmpfs cannot be mounted here: " + std::generic_category().message(errno);
        }
        mounted_ = whyNot_.empty();
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    const std::string &whyNot() const { return whyNot_; }

    // Takes every free page with one more file; its name.
    std::string fill() {
        const std::string filler = folder_ + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string page(4096, 'f');
        const auto whole = static_cast<ssize_t>(page.size());
        while (fd >= 0 && ::write(fd, page.data(), page.size()) == whole) {
        }
        if (fd >= 0)
            ::close(fd);
        struct statvfs room {};
        EXPECT_EQ(::statvfs(folder_.c_str(), &room), 0);
        EXPECT_EQ(room.f_bavail, 0U) << "the disk is not full";
        return filler;
    }

private:
    std::string folder_;
    std::string whyNot_;
    bool mounted_ = false;
};

// On a full disk, an overwrite in place (a file with a second hard link, one in a folder that
// takes no new files) makes sure the new text fits before it changes a byte: a text that needs
// more room than the disk has is refused with the old file as it was; one that fits in the old
// file's own room is written. A file that can be replaced is replaced only when the new one is
// complete. Nothing but the case's own files and the filler is left on the disk.
TEST(WriteTextFileTest, OverwriteOnAFullDiskChangesNothingUnlessTheNewTextFits) {
    const std::string old(8192, 'o');
    const std::string larger(40 * 1024, 'L');
    const std::string smaller = "fits in the old file's room";
    std::optional<FullDisk> disk;
    std::optional<FolderTakingNoNewFiles> locked;
    struct Case {
        const char *name;
        std::function<std::string()> prepare; // "" or why not here
        std::string path;
        std::string text;
        bool written;
        std::string reason;
        std::map<std::string, std::string> files; // every file on the disk but the filler
    };
    // A disk at "disk" holding the file and, unless "", a second name for it.
    const auto onFullDisk = [&](const std::string &file, const std::string &secondName) {
        disk.emplace("disk");
        if (!disk->whyNot().empty())
            return disk->whyNot();
        fs::create_directories(fs::path(file).parent_path());
        createFile(file, old);
        if (!secondName.empty())
            fs::create_hard_link(file, secondName);
        disk->fill();
        return std::string();
    };
    const Case cases[] = {
        {"second hard link, text larger than the room left: refused, the old file kept",
         [&] { return onFullDisk("disk/t.txt", "disk/other.txt"); }, "disk/t.txt", larger,
         false, "No space left on device", {{"disk/t.txt", old}, {"disk/other.txt", old}}},
        {"second hard link, text that fits in the old file's room: written in place",
         [&] { return onFullDisk("disk/t.txt", "disk/other.txt"); }, "disk/t.txt", smaller,
         true, "", {{"disk/t.txt", smaller + "\r\n"}, {"disk/other.txt", smaller + "\r\n"}}},
        {"folder that takes no new files, text larger than the room left: refused, kept",
         [&] {
             if (const std::string why = onFullDisk("disk/locked/t.txt", ""); !why.empty())
                 return why;
             locked.emplace("disk/locked");
             return locked->whyNot();
         },
         "disk/locked/t.txt", larger, false, "No space left on device",
         {{"disk/locked/t.txt", old}}},
        {"plain file, text larger than the room left: not replaced",
         [&] { return onFullDisk("disk/t.txt", ""); }, "disk/t.txt", larger, false,
         "No space left on device", {{"disk/t.txt", old}}},
    };

    runEachInItsOwnFolder(
        cases,
        [&](const Case &c, const fs::path &folder) {
            const WriteResult result =
                writeTextFile(c.path, c.text, WriteMode::Overwrite, LineEnd::Add);
            EXPECT_EQ(result.written, c.written);
            EXPECT_EQ(result.failureReason, c.reason);
            locked.reset();
            std::set<std::string> expected = {"disk/filler"};
            for (const auto &[name, bytes] : c.files) {
                expected.insert(name);
                EXPECT_EQ(readFile(name), bytes) << name;
            }
            EXPECT_EQ(entriesBelow(folder), expected);
        },
        [&] {
            locked.reset();
            disk.reset();
        });
}

TEST(WriteTextFileTest, AppendOnlyFileCannotBeOverwrittenButTakesAppendedLines) {
    test::AppendOnlyFile file("append-only.txt", "old\r\n");
    if (!file.made())
        GTEST_SKIP() << file.whyNot();
    const WriteResult result =
        writeTextFile(file.path(), "new", WriteMode::Overwrite, LineEnd::Add);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.failureReason, "Operation not permitted");
    EXPECT_FALSE(writeNewFile(file.path(), "new"));
    EXPECT_EQ(readFile(file.path()), "old\r\n");
    EXPECT_EQ(entriesBelow(fs::path(file.path()).parent_path()),
              std::set<std::string>{"append-only.txt"});

    EXPECT_TRUE(writeTextFile(file.path(), "more", WriteMode::Append, LineEnd::Add).written);
    EXPECT_EQ(readFile(file.path()), "old\r\nmore\r\n");
}

TEST(WriteNewFileTest, CreatesOrEmptiesTheFile) {
    EXPECT_TRUE(writeNewFile("a.txt", "abc"));
    EXPECT_EQ(readFile("a.txt"), "abc\r\n");

    createFile("b.txt", "old content");
    EXPECT_TRUE(writeNewFile("b.txt", ""));
    EXPECT_EQ(readFile("b.txt"), "");

    EXPECT_TRUE(writeNewFile("c.txt", ""));
    EXPECT_EQ(readFile("c.txt"), "");

    EXPECT_TRUE(writeNewFile("d.bin", allByteValues()));
    EXPECT_EQ(readFile("d.bin"), allByteValues() + "\r\n");
}

} // namespace
} // namespace quay
